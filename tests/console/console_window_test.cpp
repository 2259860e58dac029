/*
 * Drives the console window with simulated mouse clicks and checks what comes out: flags in the
 * shared player state, lines in the program log, and what the window shows. Each test gets a fresh
 * window after the player state and program folder are set up. One test replaces that window
 * itself, because the start-minimised setting has to be in place before the window is built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "app/forms.h"
#include "app/player_state.h"
#include "console/console_window.h"
#include "platform/caption_panel.h"
#include "support/core_fixture.h"

namespace {

class ConsoleWindowTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        form = new TForm1;
        form->show();
    }
    void TearDown() override {
        delete form;
        CoreTest::TearDown();
    }
    TForm1* form = nullptr;
};

}  // namespace

TEST_F(ConsoleWindowTest, ReloadButtonsRaiseTheFlagsAndLog) {
    QTest::mouseClick(form->ReloadSlidesBtn, Qt::LeftButton);
    EXPECT_EQ(ps.reloadSlides, 1);
    EXPECT_EQ(programLogTexts().back(), "Manual Reload Of Slides Requested");
    QTest::mouseClick(form->ReloadVideosBtn, Qt::LeftButton);
    EXPECT_EQ(ps.reloadVideos, 1);
    EXPECT_EQ(programLogTexts().back(), "Manual Reload Of Videos Requested");
}

TEST_F(ConsoleWindowTest, HiddenEosButtonAppearsOnDoubleClickAndSetsTheFlag) {
    EXPECT_FALSE(form->EosBtn->isVisible());
    QTest::mouseDClick(form->iLabel1, Qt::LeftButton);
    EXPECT_TRUE(form->EosBtn->isVisible());
    // Cleared first, so that the 1 checked below can come from this click alone.
    ps.eosFlag = 0;
    QTest::mouseClick(form->EosBtn, Qt::LeftButton);
    EXPECT_EQ(ps.eosFlag, 1);
}

TEST_F(ConsoleWindowTest, SystemStatusLines) {
    // A videoShow of -1 brings a second log line with the codecs, while 0 gives the status line
    // alone.
    struct Case {
        int videoShow;
        std::vector<std::string> lines;
    } cases[] = {
        {-1, {"Plyr 0, EOS 1, VS -1, XT 0", "Audio Codec=, Video Codec="}},
        {0, {"Plyr 0, EOS 1, VS 0, XT 0"}},
    };
    for (const Case& c : cases) {
        // Each case starts without a log, so its lines are not mixed with those of the case
        // before. The first entry of the new log is skipped in the comparison.
        std::remove(ps.programLogPath);
        ps.VIDEO_SHOW = c.videoShow;
        QTest::mouseClick(form->SysStatusBtn, Qt::LeftButton);
        std::vector<std::string> log = programLogTexts();
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.lines);
        EXPECT_EQ(form->iLabel1->caption().toStdString(), c.lines[0]);
    }
}

TEST_F(ConsoleWindowTest, StartsMinimisedAfterItsFirstTick) {
    for (int startMinimized : {0, 1}) {
        // The window from SetUp, or from the previous round, is replaced here; TearDown deletes
        // the last one.
        delete form;
        ps.START_MINIMIZED = startMinimized;
        form = new TForm1;
        form->show();
        // The window state is checked once Timer1 has stopped, with the event loop running for up
        // to 3 seconds until then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Timer1->isActive(); }, 3000));
        EXPECT_EQ(form->isMinimized(), startMinimized == 1);
    }
}
