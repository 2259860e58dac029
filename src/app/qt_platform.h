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

// Puts the Qt message box and main-thread hand-over into `seams`.
void useQtPlatform(Seams& seams);
void showExceptionBox(const char* message);
