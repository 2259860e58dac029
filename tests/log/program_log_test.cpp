/*
 * Runs the writers of the program log and the show log, and their midnight rotation, against a
 * clock the tests set, then reads the files back. Paths, the show logging switch and the names of
 * pending copies live in the shared ps, so a test steers the writers by changing it and reads the
 * outcome of a rotation there. A rotation moves a log to a copy dated the day before, and the next
 * write starts a new file with its header. The last tests cover the time stamp and dates held as
 * day numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/player_state.h"
#include "log/program_log.h"
#include "support/core_fixture.h"

namespace fs = std::filesystem;

namespace {

class LogTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        copyText(ps.SITE_ID_STRING, "Main Street");
        // With this at 0 writeShowLog drops its lines and rotateShowLog leaves the file alone, so
        // the show log tests need it on.
        ps.ENABLE_SHOW_LOGGING = 1;
    }
    std::string logs() const { return folder + "/Logs/"; }
};

}  // namespace

TEST_F(LogTest, FirstLineStartsTheFileWithItsHeader) {
    clock.set(2011, 1, 4, 9, 5, 7);
    writeProgramLog("BOJ  v1.0.0.1");
    clock.set(2011, 12, 31, 23, 59, 59);
    writeProgramLog("second");
    EXPECT_EQ(readFile(ps.programLogPath),
              "Video Player Log\r\n01/04/11 09:05:07 BOJ  v1.0.0.1\r\n12/31/11 23:59:59 second\r\n");

    writeShowLog("slide1.jpg");
    EXPECT_EQ(readFile(ps.showLogPath), "Video Player Log For Site Main Street\r\n12/31/11 23:59:59 slide1.jpg\r\n");
}

// The text is not used as a format, so its percent signs survive. CR and LF each become one blank,
// which is why "\r\n" leaves two.
TEST_F(LogTest, TextIsWrittenAsGivenButNeverSplitsTheLine) {
    writeProgramLog("50% done %s %d %n");
    writeShowLog("evil\r\nname\n.jpg");
    EXPECT_EQ(programLogTexts().back(), "50% done %s %d %n");
    EXPECT_EQ(readLines(ps.showLogPath).size(), 2u);
    EXPECT_EQ(withoutStamp(readLines(ps.showLogPath)[1]), "evil  name .jpg");
}

TEST_F(LogTest, DeletedFileIsStartedAgainWithItsHeader) {
    writeProgramLog("one");
    fs::remove(ps.programLogPath);
    writeProgramLog("two");
    // No clock is set in this test: the stamp is the time the fixture starts with.
    EXPECT_EQ(readLines(ps.programLogPath), (std::vector<std::string>{"Video Player Log", "01/04/11 12:30:45 two"}));
}

TEST_F(LogTest, WritersDropLinesWithoutPathsOrShowLogging) {
    ps.programLogPath[0] = '\0';
    writeProgramLog("lost");
    ps.ENABLE_SHOW_LOGGING = 0;
    writeShowLog("lost");
    rotateShowLog();
    EXPECT_TRUE(fs::is_empty(logs()));
    EXPECT_TRUE(boxes.empty());
}

// The header and the line fail separately, so a single call gives two boxes.
TEST_F(LogTest, UnwritableLogShowsItsPathForTheHeaderAndTheLine) {
    fs::remove_all(logs());
    writeProgramLog("line");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, 0);
    EXPECT_EQ(boxes[0].text, ps.programLogPath);
    EXPECT_EQ(boxes[1].text, ps.programLogPath);
}

// The cases cross a month's start, a year's end and a leap day: 1 March 2012 gives 20120229.
TEST_F(LogTest, MidnightRotationMakesDatedCopiesOfTheDayBefore) {
    struct Case {
        LocalTime now;
        const char* day;
    } cases[] = {
        {{2011, 1, 4, 0, 0, 0, 0}, "20110103"},
        {{2011, 1, 1, 0, 0, 1, 0}, "20101231"},
        {{2012, 3, 1, 0, 0, 0, 0}, "20120229"},
    };
    for (const Case& c : cases) {
        fs::remove_all(logs());
        fs::create_directories(logs());
        writeProgramLog("day line");
        writeShowLog("slide.jpg");
        // The copy's date comes from the clock at rotation, not from the stamps inside: the lines
        // above were written before the clock moved.
        clock.time = c.now;
        rotateProgramLog();
        rotateShowLog();
        std::string programCopy = logs() + "Tovashel-" + c.day + ".Log";
        std::string showCopy = logs() + "VidShows-" + c.day + ".Log";
        EXPECT_TRUE(fs::exists(programCopy)) << programCopy;
        EXPECT_TRUE(fs::exists(showCopy)) << showCopy;
        EXPECT_FALSE(fs::exists(ps.programLogPath));
        EXPECT_FALSE(fs::exists(ps.showLogPath));
        EXPECT_EQ(ps.pendingProgramLogPath, programCopy);
        EXPECT_EQ(ps.pendingProgramLogName, std::string("Tovashel-") + c.day + ".Log");
        EXPECT_EQ(ps.pendingShowLogPath, showCopy);
        EXPECT_EQ(ps.pendingShowLogName, std::string("VidShows-") + c.day + ".Log");
        EXPECT_EQ(withoutStamp(readLines(programCopy).back()), "day line");

        writeProgramLog("next day");
        EXPECT_EQ(readLines(ps.programLogPath)[0], "Video Player Log");
    }
    EXPECT_TRUE(boxes.empty());
}

// When the dated name is taken, the log stays in place, gains a line saying so, and nothing is
// left pending for it.
TEST_F(LogTest, ExistingDatedCopyIsNeverReplaced) {
    writeFile(logs() + "Tovashel-20110103.Log", "yesterday's upload\r\n");
    writeProgramLog("today");
    writeShowLog("slide.jpg");
    clock.set(2011, 1, 4, 0, 0, 0);
    rotateProgramLog();
    rotateShowLog();
    EXPECT_EQ(readFile(logs() + "Tovashel-20110103.Log"), "yesterday's upload\r\n");
    EXPECT_EQ(programLogTexts(), (std::vector<std::string>{"Video Player Log", "today",
                                                           "backup file still exist " + logs() +
                                                               "Tovashel-20110103.Log"}));
    EXPECT_STREQ(ps.pendingProgramLogPath, "");
    EXPECT_STREQ(ps.pendingProgramLogName, "");
    EXPECT_EQ(std::string(ps.pendingShowLogName), "VidShows-20110103.Log") << "the show log rotates on its own";
}

// Values of an earlier rotation must be cleared even when there is no log, or an old copy would
// still look pending.
TEST_F(LogTest, NothingToRotateLeavesNothingPending) {
    copyText(ps.pendingProgramLogPath, kPendingSize, "old");
    copyText(ps.pendingShowLogName, kPendingSize, "old");
    rotateProgramLog();
    rotateShowLog();
    EXPECT_STREQ(ps.pendingProgramLogPath, "");
    EXPECT_STREQ(ps.pendingShowLogName, "");
    EXPECT_TRUE(fs::is_empty(logs()));
}

TEST_F(LogTest, ShowLoggingOffNeverCreatesOrRotatesTheShowLog) {
    ps.ENABLE_SHOW_LOGGING = 0;
    writeShowLog("slide.jpg");
    EXPECT_FALSE(fs::exists(ps.showLogPath));
    writeFile(ps.showLogPath, "left from an earlier run\r\n");
    rotateShowLog();
    EXPECT_TRUE(fs::exists(ps.showLogPath));
    EXPECT_STREQ(ps.pendingShowLogPath, "");
}

// Each writer repeats its own letter 120 times, so a torn or mixed line shows as a wrong length or
// a second letter. Three writers of 200 lines and the header make 601.
TEST_F(LogTest, ConcurrentWritersKeepLinesWhole) {
    initLogLock();
    const int perThread = 200;
    auto writer = [](char tag) {
        std::string text(120, tag);
        for (int i = 0; i < perThread; ++i) writeProgramLog(text);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    writer('c');
    a.join();
    b.join();
    // The lock is retired only after both threads are joined, as they write under it until then.
    retireLogLock();
    std::vector<std::string> texts = programLogTexts();
    ASSERT_EQ(texts.size(), 1u + 3 * perThread);
    for (size_t i = 1; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i].size(), 120u) << i;
        ASSERT_EQ(texts[i].find_first_not_of(texts[i][0]), std::string::npos) << i;
    }
}

TEST(LogTimeStamp, IsSeventeenCharacters) {
    ManualClock clock;
    clock.set(2099, 7, 8, 1, 2, 3);
    changeSeams([&](Seams& seams) { seams.clock = &clock; });
    EXPECT_EQ(logTimeStamp(), "07/08/99 01:02:03");
    // The clock is local to this test, so the seam must not keep pointing to it. Without one, a
    // stamp is still made.
    changeSeams([](Seams& seams) { seams.clock = nullptr; });
    EXPECT_EQ(logTimeStamp().size(), 17u);
}

TEST(DateTime, EncodesDaysSince1899) {
    EXPECT_DOUBLE_EQ(encodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    // Two days after 30 December 1899, and 18 of 24 hours make the .75.
    EXPECT_DOUBLE_EQ(encodeDateTime({1900, 1, 1, 18, 0, 0, 0}), 2.75);
    // Taking off 1.0 moves back one day and keeps the hour: noon on the 4th becomes noon on the
    // 3rd.
    LocalTime t = decodeDateTime(encodeDateTime({2011, 1, 4, 12, 0, 0, 0}) - 1.0);
    EXPECT_EQ(t.year, 2011);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 3);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
}
