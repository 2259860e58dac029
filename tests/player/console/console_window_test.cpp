/*
 * Drives the console by mouse, keys and close requests and checks what reaches the shared ps
 * state, the program log and the saved audio file. One fixture opens a console without an audio
 * surface; a second, built on it, adds a recording surface and a save query that a timer answers
 * while the close is under way. The second has to set the audio pointer before it calls the first
 * one's SetUp, because the console takes it in its constructor. Tests that close several times
 * build a new console for each round.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "player/base/player_state.h"
#include "player/console/console_window.h"
#include "player/console/save_query_window.h"
#include "player/widgets/caption_panel.h"
#include "player/widgets/range_track_bar.h"
#include "support/core_fixture.h"
#include "support/recording_audio_surface.h"

namespace {

class ConsoleWindowTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        // audio is null here unless a derived fixture has set it, so the plain tests also show a
        // console working with no surface.
        form = new ConsoleWindow(audio);
        form->show();
    }
    void TearDown() override {
        delete form;
        CoreTest::TearDown();
    }
    ConsoleWindow* form = nullptr;
    AudioSurface* audio = nullptr;  // what a new console drives
};

}  // namespace

TEST_F(ConsoleWindowTest, ReloadButtonsRaiseTheFlagsAndLog) {
    QTest::mouseClick(form->reloadSlidesButton, Qt::LeftButton);
    EXPECT_EQ(ps.reloadSlides, 1);
    EXPECT_EQ(programLogTexts().back(), "Manual Reload Of Slides Requested");
    QTest::mouseClick(form->reloadVideosButton, Qt::LeftButton);
    EXPECT_EQ(ps.reloadVideos, 1);
    EXPECT_EQ(programLogTexts().back(), "Manual Reload Of Videos Requested");
}

TEST_F(ConsoleWindowTest, HiddenEosButtonAppearsOnDoubleClickAndSetsTheFlag) {
    EXPECT_FALSE(form->videoEndButton->isVisible());
    QTest::mouseDClick(form->transferStatusLine, Qt::LeftButton);
    EXPECT_TRUE(form->videoEndButton->isVisible());
    // Cleared first, so that the 1 below can only come from the click.
    ps.videoFinished = 0;
    QTest::mouseClick(form->videoEndButton, Qt::LeftButton);
    EXPECT_EQ(ps.videoFinished, 1);
}

TEST_F(ConsoleWindowTest, SystemStatusLines) {
    struct Case {
        int videoShow;
        std::vector<std::string> lines;
    } cases[] = {
        {-1, {"Plyr 0, EOS 1, VS -1, XT 0", "Audio Codec=, Video Codec="}},
        {0, {"Plyr 0, EOS 1, VS 0, XT 0"}},
    };
    for (const Case& c : cases) {
        std::remove(ps.programLogPath);
        ps.VIDEO_SHOW = c.videoShow;
        QTest::mouseClick(form->systemStatusButton, Qt::LeftButton);
        std::vector<std::string> log = programLogTexts();
        // The first entry is skipped and all the rest compared, so the codec line must be absent
        // when VIDEO_SHOW is 0. The status line shows only the first of them in either case.
        EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), c.lines);
        EXPECT_EQ(form->transferStatusLine->caption().toStdString(), c.lines[0]);
    }
}

TEST_F(ConsoleWindowTest, StartsMinimisedAfterItsFirstTick) {
    for (int startMinimized : {0, 1}) {
        delete form;
        ps.START_MINIMIZED = startMinimized;
        // The setting is changed before the console is built. The timer is waited for with 0 as
        // well, so a console that wrongly minimised on its tick would be caught.
        form = new ConsoleWindow(nullptr);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->startMinimizedTimer->isActive(); }, 3000));
        EXPECT_EQ(form->isMinimized(), startMinimized == 1);
    }
}

namespace {

enum class Answer { None, Save, Cancel, Countdown };

class ConsoleCloseTest : public ConsoleWindowTest {
protected:
    void SetUp() override {
        audio = &surface;
        ConsoleWindowTest::SetUp();
        useConsole();
    }
    // The close query runs once per console: each close needs a new one.
    void freshConsole() {
        // Deleting the console takes its query along, so useConsole has to give saveQuery a new
        // one before it is used again.
        delete form;
        form = new ConsoleWindow(audio);
        form->show();
        useConsole();
    }
    void useConsole() {
        saveQuery = new SaveQueryWindow(form);
        form->setDialogs(nullptr, nullptr, saveQuery);
    }

    SaveQueryWindow* saveQuery = nullptr;  // owned by the console

    // Closes the console as `close` does and answers the save query if it
    // comes; true when it came.
    bool closeAnswering(Answer answer, const std::function<void()>& close) {
        bool asked = false;
        // The query holds up close() until it is answered, so the answer has to come from a timer
        // that fires in the meantime.
        QTimer answerer;
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (!saveQuery->isVisible()) return;
            answerer.stop();
            asked = true;
            switch (answer) {
                case Answer::Save: QTest::mouseClick(saveQuery->saveButton, Qt::LeftButton); break;
                case Answer::Cancel: QTest::mouseClick(saveQuery->cancelButton, Qt::LeftButton); break;
                // None ends here too: an unexpected query then runs out instead of blocking the
                // test, and asked reports it.
                default:
                    // The seconds are played here instead of waited for.
                    saveQuery->countdownTimer->stop();
                    for (int second = 0; second < 10; ++second) saveQuery->countDown();
            }
        });
        answerer.start();
        close();
        return asked;
    }

    RecordingAudioSurface surface;
};

}  // namespace

TEST_F(ConsoleCloseTest, UnsavedAudioChoicesAreOfferedForSavingUnlessMinimised) {
    struct Case {
        const char* name;
        bool minimised, unsaved;
        Answer answer;
        bool asked, written;
    } cases[] = {
        {"saved", false, false, Answer::None, false, false},
        {"unsaved, Save", false, true, Answer::Save, true, true},
        {"unsaved, Cancel", false, true, Answer::Cancel, true, false},
        {"unsaved, no answer", false, true, Answer::Countdown, true, true},
        {"unsaved, minimised", true, true, Answer::None, false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(ps.avFilePath);
        ps.stopRequested = 0;
        freshConsole();
        if (c.unsaved) {
            QTest::keyClick(form->inputVolumeBar, Qt::Key_PageUp);
        } else {
            // setupAudioDevices is not run in this fixture, so the marker is cleared by hand.
            form->markAvSettingsSaved();
        }
        if (c.minimised) form->showMinimized();
        bool asked = closeAnswering(c.answer, [&] { form->close(); });
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(std::filesystem::exists(ps.avFilePath), c.written) << c.name;
        // Cancel turns down the save, not the close: the stop is requested in every round.
        EXPECT_EQ(ps.stopRequested, 1) << c.name;
        EXPECT_FALSE(form->isMinimized()) << c.name << ": the console is restored before it closes";
    }
}

TEST_F(ConsoleCloseTest, CloseButtonLogsAndAsksLikeTheTitleBar) {
    QTest::keyClick(form->outputVolumeBar, Qt::Key_PageUp);
    bool asked = closeAnswering(Answer::Save, [&] { QTest::mouseClick(form->closeButton, Qt::LeftButton); });
    EXPECT_TRUE(asked);
    std::vector<std::string> log = programLogTexts();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Manual Close"), 1);
    EXPECT_FALSE(form->isVisible());
    std::string record = readFile(ps.avFilePath);
    ASSERT_EQ(record.size(), 32u);
    // Offset 24 is the seventh 4-byte field. The sum 17408 is 0x4400, stored low byte first as 00
    // 44 00 00; the explicit length keeps the zero bytes in the expected string.
    EXPECT_EQ(record.substr(24, 4), std::string("\x00\x44\x00\x00", 4)) << "output volume 16384 + 1024";
}
