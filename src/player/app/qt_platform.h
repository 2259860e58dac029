// Qt implementations of the core's seams: the message box and the hand-over
// of a worker's step to the main thread.
#pragma once

#include <QApplication>
#include <atomic>
#include <cstdint>

struct Seams;

// The application object; it also turns an exception escaping an event
// handler into the error box and an orderly end of the message loop.
class PlayerApplication : public QApplication {
public:
    PlayerApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // An exception escaped an event handler: the player ends as failed.
    static std::atomic<int32_t> failed;
};

// While the show runs, an error box is shown without waiting for its answer
// and closes itself after this long.
constexpr int kUnansweredBoxCloseMs = 60000;

// Puts the Qt message box and main-thread hand-over into `seams`.
void useQtPlatform(Seams& seams);
// The error box of an exception that ended the show; it closes itself after
// kUnansweredBoxCloseMs.
void showExceptionBox(const char* message);
