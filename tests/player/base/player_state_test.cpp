#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "player/base/player_state.h"
#include "player/base/seams.h"

// The state must hold its load-time values before main runs; a fresh process
// shows them, since no test below changes anything before the first check.
TEST(PlayerState, SettingsHoldTheirNotSetMarkersAtLoad) {
    struct Case {
        const char* name;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {"AUTO_TRANSFER_MODE", ps.AUTO_TRANSFER_MODE, -1},
        {"START_MINIMIZED", ps.START_MINIMIZED, -1},
        {"DEBUG_LOGGING", ps.DEBUG_LOGGING, -1},
        {"STARTUP_DELAY", ps.STARTUP_DELAY, -1},
        {"SLIDE_SHOW", ps.SLIDE_SHOW, -1},
        {"VIDEO_SHOW", ps.VIDEO_SHOW, -10},
        {"DISPLAY_ON_MONITOR", ps.DISPLAY_ON_MONITOR, -1},
        {"DISPLAY_TOP_SHIFT", ps.DISPLAY_TOP_SHIFT, 0},
        {"DISPLAY_LEFT_SHIFT", ps.DISPLAY_LEFT_SHIFT, 0},
        {"DISPLAY_BORDER_TOP_BOTTOM", ps.DISPLAY_BORDER_TOP_BOTTOM, -1},
        {"DISPLAY_BORDER_LEFT_RIGHT", ps.DISPLAY_BORDER_LEFT_RIGHT, -1},
        {"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", ps.USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS, -1},
        {"FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE", ps.FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE, -1},
        {"ALTERNATE_SHOW_START_HOUR", ps.ALTERNATE_SHOW_START_HOUR, -10},
        {"ALTERNATE_SHOW_END_HOUR", ps.ALTERNATE_SHOW_END_HOUR, -10},
        {"ENABLE_SHOW_LOGGING", ps.ENABLE_SHOW_LOGGING, -1},
        {"USE_STANDARD_VIDEO_PLAYLIST", ps.USE_STANDARD_VIDEO_PLAYLIST, -1},
        {"USE_ALTERNATE_VIDEO_PLAYLIST", ps.USE_ALTERNATE_VIDEO_PLAYLIST, -1},
        {"USE_STANDARD_SLIDE_PLAYLIST", ps.USE_STANDARD_SLIDE_PLAYLIST, -1},
        {"USE_ALTERNATE_SLIDE_PLAYLIST", ps.USE_ALTERNATE_SLIDE_PLAYLIST, -1},
        {"MAX_MOVIE_TIME", ps.MAX_MOVIE_TIME, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_STREQ(ps.SITE_ID_STRING, "");
    EXPECT_STREQ(ps.FTP_USER_NAME, "quilsales");
    EXPECT_STREQ(ps.FTP_PASSWORD, "WyRomb7");
    EXPECT_STRNE(ps.FTP_HOST, "");
}

TEST(PlayerState, RunStateStartsIdle) {
    struct Case {
        const char* name;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {"eosFlag", ps.videoFinished, 1},
        {"lastHour", ps.lastHour, -2},
        {"lastMinute", ps.lastMinute, -1},
        {"lastSecond", ps.lastSecond, -1},
        {"lockFile", ps.lockFile, -1},
        {"logReady", ps.logReady, 0},
        {"stopRequested", ps.stopRequested, 0},
        {"windowsCreated", ps.windowsCreated, 0},
        {"shutdownStarted", ps.shutdownStarted, 0},
        {"splashOpen", ps.splashOpen, 0},
        {"programLogFailing", ps.programLogFailing, 0},
        {"showLogFailing", ps.showLogFailing, 0},
        {"programLogLost", ps.programLogLost, 0},
        {"showLogLost", ps.showLogLost, 0},
        {"stdVideoListFailing", ps.stdVideoListFailing, 0},
        {"altVideoListFailing", ps.altVideoListFailing, 0},
        {"stdSlideListFailing", ps.stdSlideListFailing, 0},
        {"altSlideListFailing", ps.altSlideListFailing, 0},
        {"timeThreadRunning", ps.timeThreadRunning, 0},
        {"slideCountdown", ps.slideCountdown, 0},
        {"videoCountdown", ps.videoCountdown, 0},
        {"alternateActive", ps.alternateActive, 0},
        {"reloadSlides", ps.reloadSlides, 0},
        {"reloadVideos", ps.reloadVideos, 0},
        {"slideFailStreak", ps.slideFailStreak, 0},
        {"videoFailStreak", ps.videoFailStreak, 0},
        {"slideRetryWait", ps.slideRetryWait, 0},
        {"videoRetryWait", ps.videoRetryWait, 0},
        {"displayTop", ps.displayTop, 0},
        {"displayLeft", ps.displayLeft, 0},
        {"placementPending", ps.placementPending, 0},
        {"firstShowDone", ps.firstShowDone, 0},
        {"xferRequested", ps.transferRequested, 0},
        {"xferThreadRunning", ps.transferThreadRunning, 0},
        {"ftpConnected", ps.ftpConnected, 0},
        {"ftpTransferActive", ps.ftpTransferActive, 0},
        {"saveQueryAnswer", ps.saveQueryAnswer, 0},
        {"autoSaveCountdown", ps.autoSaveCountdown, 0},
        {"slideCount", ps.slideCount, 0},
        {"videoCount", ps.videoCount, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(ps.videoDeadline.load(), 0.0);
    EXPECT_EQ(ps.programLogFailingSince.load(), 0.0);
    EXPECT_EQ(ps.showLogFailingSince.load(), 0.0);
    EXPECT_EQ(ps.timeThread, nullptr);
    EXPECT_EQ(ps.transferThread, nullptr);
    EXPECT_TRUE(ps.savedSlideCaption.empty());
    for (const char* text : {ps.versionText, ps.programFolder, ps.lockFilePath, ps.settingsFilePath,
                             ps.programLogPath, ps.showLogPath, ps.avFilePath, ps.stdVideoListPath,
                             ps.altVideoListPath, ps.stdSlideListPath, ps.altSlideListPath,
                             ps.slidesFolder, ps.videosFolder, ps.altSlidesFolder,
                             ps.altVideosFolder, ps.pendingProgramLogPath, ps.pendingProgramLogName,
                             ps.pendingShowLogPath, ps.pendingShowLogName}) {
        EXPECT_STREQ(text, "");
    }
}

TEST(PlayerState, ContentListsAreZeroWithFixedCapacity) {
    static_assert(sizeof(ps.slideList) / sizeof(ps.slideList[0]) == 500);
    static_assert(sizeof(ps.videoList) / sizeof(ps.videoList[0]) == 500);
    static_assert(sizeof(ContentEntry::path) == 261 && sizeof(ContentEntry::name) == 261);
    static_assert(std::is_same_v<decltype(ps.stopRequested), std::atomic<int32_t>>);
    static_assert(std::is_same_v<decltype(ps.videoDeadline), std::atomic<double>>);
    ContentEntry zero{};
    for (const ContentEntry* list : {ps.slideList, ps.videoList}) {
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(std::memcmp(&list[i], &zero, sizeof zero), 0) << "entry " << i;
        }
    }
}

TEST(PlayerState, ResetRestoresLoadValues) {
    ps.videoFinished = 0;
    ps.SLIDE_SHOW = 10;
    copyText(ps.FTP_PASSWORD, "changed");
    ps.videoList[3].played = 1;
    resetPlayerState();
    EXPECT_EQ(ps.videoFinished, 1);
    EXPECT_EQ(ps.SLIDE_SHOW, -1);
    EXPECT_STREQ(ps.FTP_PASSWORD, "WyRomb7");
    EXPECT_EQ(ps.videoList[3].played, 0);
}

TEST(CopyText, RefusesTextThatDoesNotFit) {
    char buffer[5];
    EXPECT_TRUE(copyText(buffer, "abcd"));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_FALSE(copyText(buffer, "abcde"));
    EXPECT_STREQ(buffer, "");
}

// The time thread's wait ends when an item ends, so the next one follows at
// once. Each wait here is bounded by a few seconds and must end well before
// its bound: a wake that does nothing fails the test within seconds instead of
// only making it wait out a minute.
TEST(TimeThreadWake, AWakeEndsTheWaitBetweenPassesAndIsUsedUp) {
    installSeams({});
    constexpr int kBoundMs = 3000;
    constexpr auto kWokenWithin = std::chrono::milliseconds(kBoundMs / 2);
    auto timedWait = [](int milliseconds) {
        const auto start = std::chrono::steady_clock::now();
        sleepUntilWoken(milliseconds);
        return std::chrono::steady_clock::now() - start;
    };

    std::atomic<bool> waiting{false};
    std::chrono::steady_clock::duration waited{};
    std::thread waiter([&] {
        waiting = true;
        waited = timedWait(kBoundMs);
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into its wait
    wakeTimeThread();
    waiter.join();  // within the bound, woken or not
    EXPECT_LT(waited, kWokenWithin) << "the wake did not end the wait";

    // A wake given before the wait is not lost, and is used up by it.
    wakeTimeThread();
    EXPECT_LT(timedWait(kBoundMs), kWokenWithin) << "the wake given before the wait was lost";
    EXPECT_GE(timedWait(50), std::chrono::milliseconds(50)) << "no wake was left";
}
