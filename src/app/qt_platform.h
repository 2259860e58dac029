// Qt implementations of the core's seams: the message box and the hand-over
// of a worker's step to the main thread.
#pragma once

#include <QApplication>

struct Seams;

// The application object; it also turns an exception escaping an event
// handler into the error box and an orderly end of the message loop.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// While the show runs, an error box is shown without waiting for its answer
// and closes itself after this long.
constexpr int kUnansweredBoxCloseMs = 60000;

// Puts the Qt message box and main-thread hand-over into `seams`.
void useQtPlatform(Seams& seams);
void showExceptionBox(const char* message);
