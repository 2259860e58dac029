#include "player/app/qt_platform.h"

#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "player/base/player_state.h"
#include "player/base/seams.h"

namespace {

bool onMainThread() { return QCoreApplication::instance() == nullptr ||
                             QThread::currentThread() == QCoreApplication::instance()->thread(); }

// One queued step. The worker abandons it while it is still waiting in the
// queue once shutdown begins, because the main thread then sleeps in its
// bounded waits and would never serve it.
struct HandOver {
    enum State { Queued, Running, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = Queued;
    std::function<void()> step;
};

int queueOnMainThread(const std::function<void()>& step) {
    if (onMainThread()) {
        step();
        return 0;
    }
    if (ps.stopRequested) return 1;
    auto job = std::make_shared<HandOver>();
    job->step = step;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [job] {
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                if (job->state == HandOver::Abandoned) return;
                job->state = HandOver::Running;
            }
            // The worker is let go also when the step throws: the exception
            // goes on to the application's handler, which ends the player,
            // and a worker left waiting would hold up the shutdown.
            struct LetGo {
                HandOver& job;
                ~LetGo() {
                    std::lock_guard<std::mutex> lock(job.mutex);
                    job.state = HandOver::Done;
                    job.changed.notify_all();
                }
            } letGo{*job};
            job->step();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(job->mutex);
    while (job->state != HandOver::Done) {
        if (job->state == HandOver::Queued && ps.stopRequested) {
            job->state = HandOver::Abandoned;
            return 1;
        }
        job->changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    return 0;
}

QMessageBox::Icon iconOf(int kind) {
    return kind == kBoxError         ? QMessageBox::Critical
           : kind == kBoxInformation ? QMessageBox::Information
                                     : QMessageBox::NoIcon;
}

// Once the show runs nobody may be there to answer: a box that waited would
// freeze the picture, and one left open would cover the public screen.
void showWithoutWaiting(int kind, const std::string& text) {
    auto* box = new QMessageBox(iconOf(kind), "Video Player", QString::fromUtf8(text.c_str()), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(kUnansweredBoxCloseMs, box, &QWidget::close);
    box->open();
}

int qtMessageBox(int kind, const std::string& text) {
    // The program is ending by a signal: nobody is to be asked anything.
    if (ps.terminationRequested) return 0;
    if (ps.timeThreadRunning == 1) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [kind, text] { showWithoutWaiting(kind, text); }, Qt::QueuedConnection);
        return 0;
    }
    int answer = 0;
    auto show = [&] {
        QMessageBox box(iconOf(kind), "Video Player", QString::fromUtf8(text.c_str()), QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        answer = box.exec();
    };
    queueOnMainThread(show);
    return answer;
}

}  // namespace

PlayerApplication::PlayerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

std::atomic<int32_t> PlayerApplication::failed{0};

bool PlayerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        failed = 1;
        showExceptionBox(e.what());
    } catch (...) {
        failed = 1;
        showExceptionBox("");
    }
    // The entry point then runs the shutdown sequence and ends the player
    // with a failure, so that a service manager starts it again.
    QCoreApplication::exit(1);
    return false;
}

void showExceptionBox(const char* message) {
    // The show goes on under the box; should the same fault strike again
    // meanwhile, one box says it all.
    static bool showing = false;
    if (showing || ps.terminationRequested) return;
    showing = true;
    QMessageBox box(QMessageBox::Critical, "Video Player", QString::fromUtf8(message), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Nobody may be there to answer: the player must end all the same, and
    // be started again, rather than wait in front of the public.
    QTimer::singleShot(kUnansweredBoxCloseMs, &box, &QDialog::reject);
    box.exec();
    showing = false;
}

void useQtPlatform(Seams& seams) {
    seams.messageBox = qtMessageBox;
    seams.mainThread = queueOnMainThread;
}
