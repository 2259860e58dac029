// The Qt message box as the core meets it: before the show a box waits for
// its answer; once the show runs, a worker's box must not stop the worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "player/app/qt_platform.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "support/core_fixture.h"

namespace {

class QtBoxTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        Seams seams;
        useQtPlatform(seams);
        installSeams(std::move(seams));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        CoreTest::TearDown();
    }
    static QMessageBox* openBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }
};

}  // namespace

TEST_F(QtBoxTest, WorkersBoxWaitsForItsAnswerOnlyBeforeTheShow) {
    struct Case {
        int timeThreadRunning;
        bool workerWaits;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeThreadRunning);
        ps.timeThreadRunning = c.timeThreadRunning;
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            showMessageBox(kBoxError, "Logs/Tovashel.Log");
            returned = true;
        });
        // A waiting box runs its own event loop: it is looked at and answered
        // from inside that loop, 200 ms after it appeared.
        QString text;
        int ticks = 0;
        bool returnedBeforeAnswer = false;
        bool answered = false;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QMessageBox* box = openBox();
            if (!box) return;
            text = box->text();
            EXPECT_EQ(box->windowTitle(), "Video Player");
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            if (++ticks < 10) return;
            returnedBeforeAnswer = returned;
            answerer.stop();
            box->accept();
            answered = true;
        });
        answerer.start(20);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered && returned; }, 10000));
        worker.join();
        EXPECT_EQ(text, "Logs/Tovashel.Log");
        EXPECT_EQ(returnedBeforeAnswer, !c.workerWaits);
    }
}
