// New content reaching the real binary from a real FTP server on port 21 of
// a loopback address, published by the real publish tool, on a clock running
// ten times as fast: the show changes between two slides, the show log names
// no item of a set after the next set came, and the screen is never black at
// a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/sha256.h"
#include "content_program_fixture.h"
#include "support/item_changes.h"
#include "support/pixel_watch.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

TEST_F(ContentProgramTest, EachVersionTakesOverBetweenTwoSlidesWithoutBlack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    picture(folder + "/Slides/start.jpg", "red");
    publish("v1", {"y1.jpg", "y2.jpg"}, "yellow");
    const std::unique_ptr<ProgramRun> run = startPlayer({});
    ASSERT_NE(run, nullptr);
    ProgramRun& player = *run;
    ASSERT_TRUE(waitFor(60000, [&] { return shown("start.jpg"); })) << "the show never began";
    PixelWatch watch(kX, kY);
    ASSERT_EQ(watch.error(), "");

    // The first look comes at the site's own second of the first five
    // minutes of the player's clock (29 s for this site); the set takes over
    // at the next slide.
    ASSERT_TRUE(waitFor(30000, [&] { return shown("y1.jpg") || shown("y2.jpg"); }))
        << readFile(folder + "/Logs/Tovashel.Log");
    // Published while a slide of v1 shows: the next look, within five
    // minutes of the player's clock, brings it.
    publish("v2", {"b1.jpg", "b2.jpg"}, "blue");
    const bool second = waitFor(60000, [&] { return shown("b1.jpg") || shown("b2.jpg"); });
    // One more slide of v2, so that the change is seen whole on the screen.
    const size_t items = showLog().size();
    waitFor(10000, [&] { return showLog().size() > items; });
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    ASSERT_TRUE(second) << readFile(folder + "/Logs/Tovashel.Log");

    // The show log: the site's own slide, then v1's, then v2's, never mixed.
    std::string order;
    for (const std::string& name : showLog()) {
        const char set = name == "start.jpg" ? 's' : name[0] == 'y' ? '1' : name[0] == 'b' ? '2' : '?';
        if (order.empty() || order.back() != set) order += set;
    }
    EXPECT_EQ(order, "s12");
    const std::string log = readFile(folder + "/Logs/Tovashel.Log");
    EXPECT_NE(log.find("Content Sync Switched To Version v1"), std::string::npos) << log;
    EXPECT_NE(log.find("Content Sync Switched To Version v2"), std::string::npos) << log;
    EXPECT_EQ(log.find("Content Sync Failed"), std::string::npos) << log;

    // The screen: red to yellow to blue, never through black.
    const std::vector<PixelSample> samples = watch.changes();
    std::vector<std::string> seen;
    for (const Change& change : itemChanges(samples)) {
        seen.push_back(change.from + " to " + change.to);
        EXPECT_LT(change.blackMs, 0) << change.from << " to " << change.to << " at " << change.at
                                     << " s passed through black for " << change.blackMs << " ms";
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"red video to yellow slide", "yellow slide to blue video"}))
        << describe(samples);
}

// A new screen whose first content comes by sync: no box, a black screen
// until the first set, then its show.
TEST_F(ContentProgramTest, NewScreenStartsEmptyAndItsShowBeginsWithTheFirstSet) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    publish("v1", {"y1.jpg", "y2.jpg"}, "yellow");
    const std::unique_ptr<ProgramRun> run = startPlayer({});
    ASSERT_NE(run, nullptr);
    ProgramRun& player = *run;
    const bool shownFirst = waitFor(60000, [&] { return shown("y1.jpg") || shown("y2.jpg"); });
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    const std::string log = readFile(folder + "/Logs/Tovashel.Log");
    ASSERT_TRUE(shownFirst) << log;
    // Every box of the player is in its log too.
    EXPECT_EQ(log.find("Slide Show Active and No"), std::string::npos) << log;
    EXPECT_EQ(log.find("Files Found"), std::string::npos) << log;
    EXPECT_NE(log.find("Content Sync, No Slides Or Videos Yet, The Show Begins With The First Set"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Content Sync Switched To Version v1"), std::string::npos) << log;
}

// What the head office gets wrong never darkens a screen: a version without
// the slides the site shows is refused before any fetch, a manifest read
// half-written is read again, and the old slide plays on until a good
// version comes.
TEST_F(ContentProgramTest, VersionWithoutSlidesAndAHalfWrittenManifestLeaveTheOldSlidePlaying) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    picture(folder + "/Slides/start.jpg", "red");
    fs::create_directories(folder + "/head-office/videos-only/Videos");
    writeFile(folder + "/head-office/videos-only/Videos/clip.mp4", "not a slide");
    publish("videos-only", {}, "");
    const std::unique_ptr<ProgramRun> run = startPlayer({});
    ASSERT_NE(run, nullptr);
    ProgramRun& player = *run;
    const std::string logPath = folder + "/Logs/Tovashel.Log";
    const bool refused = waitFor(60000, [&] {
        return readFile(logPath).find("Content Sync Refused Version videos-only, no slides for SLIDE_SHOW") !=
               std::string::npos;
    });
    // The good version, its manifest first served half-written.
    publish("v2", {"y1.jpg"}, "yellow");
    const std::string manifestPath = folder + "/server/content/Tovashel-Content.txt";
    const std::string whole = readFile(manifestPath);
    writeFile(manifestPath, whole.substr(0, whole.size() / 2));
    const bool half = waitFor(60000, [&] {
        return readFile(logPath).find("Content Sync Refused Version v2, not whole") != std::string::npos;
    });
    writeFile(manifestPath, whole);
    const bool taken = waitFor(60000, [&] { return shown("y1.jpg"); });
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    const std::string log = readFile(logPath);
    EXPECT_TRUE(refused) << log;
    EXPECT_TRUE(half) << log;
    ASSERT_TRUE(taken) << log;
    std::vector<std::string> before;
    for (const std::string& name : showLog()) {
        if (name == "y1.jpg") break;
        before.push_back(name);
    }
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const std::string& n) { return n == "start.jpg"; }))
        << "the old slide until the good version";
    const std::vector<std::string> commands = server.commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& c) {
        return c.find("RETR content/pool/" + sha256Hex("not a slide")) != std::string::npos;
    })) << "nothing of the refused version was fetched";
}

// A long fetch at a cap over midnight: the status runs keep their period
// and carry the fetch's progress, and the night's upload arrives while the
// files still come. Once, the look held the connection to its last file.
TEST_F(ContentProgramTest, StatusKeepsItsPeriodAndTheNightArrivesDuringALongFetch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime must be loaded before any preloaded library";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "a server on port 21 needs root";
    picture(folder + "/Slides/start.jpg", "red");
    std::string big(5u << 20, '\0');
    std::mt19937 random(7);
    for (char& c : big) c = static_cast<char>(random());
    fs::create_directories(folder + "/head-office/v1/Videos");
    writeFile(folder + "/head-office/v1/Videos/big.bin", big);
    publish("v1", {"y1.jpg"}, "yellow");
    // Ten times the real speed: a status interval of five minutes is 30 s.
    const std::unique_ptr<ProgramRun> run =
        startPlayer({"AUTO_TRANSFER_MODE=1", "STATUS_UPLOAD_MINUTES=5", "CONTENT_SYNC_KBPS=40"}, {"--command-times"},
                    "2026-12-14 23:56:00");
    ASSERT_NE(run, nullptr);
    ProgramRun& player = *run;
    bool progressSent = false;
    const bool taken = waitFor(300000, [&] {
        progressSent |= readFile(folder + "/server/Content Test/Tovashel-Status.txt").find("content_state=fetching") !=
                        std::string::npos;
        return shown("y1.jpg");
    });
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait(30), 0);
    const std::string log = readFile(folder + "/Logs/Tovashel.Log");
    ASSERT_TRUE(taken) << log;
    EXPECT_TRUE(progressSent) << "a status during the fetch names its progress";

    // The command log's real seconds: status arrivals, the big file's
    // requests, the night's copy.
    std::vector<double> statusAt, bigAt;
    double nightAt = -1;
    const std::string bigPath = "RETR content/pool/" + sha256Hex(big);
    for (const std::string& line : server.commands()) {
        const double at = std::atof(line.c_str());
        const std::string command = line.substr(line.find(' ') + 1);
        if (command.rfind("RNFR Content Test/Tovashel-Status.txt", 0) == 0) statusAt.push_back(at);
        if (command.rfind(bigPath, 0) == 0) bigAt.push_back(at);
        if (nightAt < 0 && command.find("Content Test/VidShows-20261214.Log") != std::string::npos) nightAt = at;
    }
    ASSERT_GE(bigAt.size(), 2u) << "the fetch gave the connection up and went on";
    ASSERT_GE(statusAt.size(), 3u);
    for (size_t i = 1; i < statusAt.size(); ++i) {
        EXPECT_LE(statusAt[i] - statusAt[i - 1], 36.0) << "within its period of 30 s and a minute of 6 s";
    }
    EXPECT_GT(nightAt, bigAt.front()) << log;
    EXPECT_LT(nightAt, bigAt.back()) << "the night's copy came while the files still did";
}

}  // namespace
