/*
 * Exercises the two text logs of the player, the program log and the show log, through their
 * writers, their midnight rotation and the time stamp they share. Tests in the fixture mostly set
 * the manual clock, write lines, and then compare the real files, the boxes shown, the stderr
 * output and the counters in ps. Failures are provoked either by putting a plain file where the
 * Logs folder belongs or by a FullDisk that limits how far a file may grow. Paths, failing flags,
 * lost-line counts and pending rotation names all live in ps, so the order of writes within a test
 * decides the result. Tests that write from several threads call initLogLock before starting them
 * and retireLogLock after joining them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/log/program_log.h"
#include "support/core_fixture.h"
#include "support/full_disk.h"

namespace fs = std::filesystem;

namespace {

// Gives each test both logs ready for use, with the show log switched on; a test about a silent
// show log switches it off again itself.
class LogTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        useProgramFolder();
        // The site name becomes part of the show log's header, so the expected headers below
        // depend on this exact text.
        copyText(ps.SITE_ID_STRING, "Main Street");
        ps.ENABLE_SHOW_LOGGING = 1;
    }
    // Ends with a slash, so a file name can be appended directly.
    std::string logs() const { return folder + "/Logs/"; }
};

}  // namespace

TEST_F(LogTest, FirstLineStartsTheFileWithItsHeader) {
    // Single-digit month, day, hour, minute and second prove the zero padding: 2011, 1, 4, 9, 5, 7
    // becomes 01/04/11 09:05:07. The second time takes each of these fields but the year to its
    // upper end.
    clock.set(2011, 1, 4, 9, 5, 7);
    writeProgramLog("BOJ  v1.0.0.1");
    clock.set(2011, 12, 31, 23, 59, 59);
    writeProgramLog("second");
    EXPECT_EQ(readFile(ps.programLogPath),
              "Video Player Log\r\n01/04/11 09:05:07 BOJ  v1.0.0.1\r\n12/31/11 23:59:59 second\r\n");

    writeShowLog("slide1.jpg");
    EXPECT_EQ(readFile(ps.showLogPath), "Video Player Log For Site Main Street\r\n12/31/11 23:59:59 slide1.jpg\r\n");
}

TEST_F(LogTest, TextIsWrittenAsGivenButNeverSplitsTheLine) {
    // The text must be treated as data. Used as a printf format, %s and %n would read or write
    // through arguments that were never passed.
    writeProgramLog("50% done %s %d %n");
    writeShowLog("evil\r\nname\n.jpg");
    EXPECT_EQ(programLogTexts().back(), "50% done %s %d %n");
    // Header plus one line makes two. Each CR and each LF turns into one space, so the pair after
    // "evil" leaves two spaces and the single LF after "name" leaves one.
    EXPECT_EQ(readLines(ps.showLogPath).size(), 2u);
    EXPECT_EQ(withoutStamp(readLines(ps.showLogPath)[1]), "evil  name .jpg");
}

TEST_F(LogTest, DeletedFileIsStartedAgainWithItsHeader) {
    writeProgramLog("one");
    fs::remove(ps.programLogPath);
    writeProgramLog("two");
    // This test never sets the clock, so the stamp is the fixture's starting time, 01/04/11
    // 12:30:45. Many expected lines below rely on that same start.
    EXPECT_EQ(readLines(ps.programLogPath), (std::vector<std::string>{"Video Player Log", "01/04/11 12:30:45 two"}));
}

// What a power cut leaves of a log whose name was on the disk before its header.
TEST_F(LogTest, EmptyFileIsStartedWithItsHeader) {
    fs::create_directories(logs());
    // Each stream is destroyed at once, leaving a file of zero bytes. A writer that asked only
    // whether the file exists would skip the header here.
    for (const char* path : {ps.programLogPath, ps.showLogPath}) std::ofstream(path, std::ios::binary);
    writeProgramLog("one");
    writeShowLog("slide1.jpg");
    EXPECT_EQ(readLines(ps.programLogPath), (std::vector<std::string>{"Video Player Log", "01/04/11 12:30:45 one"}));
    EXPECT_EQ(readLines(ps.showLogPath),
              (std::vector<std::string>{"Video Player Log For Site Main Street", "01/04/11 12:30:45 slide1.jpg"}));
}

TEST_F(LogTest, WritersDropLinesWithoutPathsOrShowLogging) {
    // An empty path means there is nowhere to write: the line is dropped without a box. It is not
    // taken for a failure that needs reporting.
    ps.programLogPath[0] = '\0';
    writeProgramLog("lost");
    ps.ENABLE_SHOW_LOGGING = 0;
    writeShowLog("lost");
    rotateShowLog();
    // fs::is_empty throws on a missing path, so this also requires that the Logs folder itself is
    // still there.
    EXPECT_TRUE(fs::is_empty(logs()));
    EXPECT_TRUE(boxes.empty());
}

// Someone tidying the disk removes Logs while the player runs: the lines
// after it must not be lost for the rest of the run.
TEST_F(LogTest, RemovedLogsFolderIsMadeAgain) {
    writeProgramLog("before");
    writeShowLog("a.jpg");
    fs::remove_all(logs());
    writeProgramLog("after");
    writeShowLog("b.jpg");
    EXPECT_EQ(readLines(ps.programLogPath), (std::vector<std::string>{"Video Player Log", "01/04/11 12:30:45 after"}));
    EXPECT_EQ(readLines(ps.showLogPath),
              (std::vector<std::string>{"Video Player Log For Site Main Street", "01/04/11 12:30:45 b.jpg"}));
    EXPECT_TRUE(boxes.empty());
}

// Where Logs cannot be made (a file of that name), the path is shown for the
// header attempt and the line; while it stays so, later lines add no box, and
// once the log can be written again a new failure is reported again.
TEST_F(LogTest, UnwritableLogIsReportedOncePerFailingStreak) {
    // Both writers have to pass the same steps, each judged by the boxes and the file that belong
    // to its own path.
    struct Writer {
        const char* name;
        void (*write)(const char*);
        const char* path;
    } writers[] = {{"program log", writeProgramLog, ps.programLogPath}, {"show log", writeShowLog, ps.showLogPath}};
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        boxes.clear();
        // The pass before leaves a working Logs folder behind. It has to go first, or the plain
        // file of the same name could not be created.
        fs::remove_all(logs());
        writeFile(folder + "/Logs", "not a folder");
        clock.set(2011, 1, 4, 12, 30, 45);
        w.write("one");
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].kind, 0);
        EXPECT_EQ(boxes[0].text, w.path);
        EXPECT_EQ(boxes[1].text, w.path);
        // These 100 lines and "one" make the 101 lost lines expected below, while the two boxes
        // from "one" stay the only ones.
        for (int i = 0; i < 100; ++i) w.write("still failing");
        EXPECT_EQ(boxes.size(), 2u);

        fs::remove(folder + "/Logs");
        clock.set(2011, 1, 4, 12, 31, 2);
        // The line that succeeds is stored first and the report of the loss follows it. For the
        // show log the report goes to the program log, which is started anew because the folder
        // was removed.
        w.write("two");
        EXPECT_EQ(withoutStamp(readLines(w.path)[1]), "two");
        EXPECT_EQ(programLogTexts().back(), std::string("Log ") + w.path +
                                                " Could Not Be Written From 01/04/11 12:30:45 To 01/04/11 "
                                                "12:31:02, 101 Lines Lost")
            << "each line lost counts once, although both its steps failed";
        // Failing again after a success opens a second streak with two more boxes, four in total.
        // Writing "four" closes it, so the next pass starts without an open streak.
        fs::remove_all(logs());
        writeFile(folder + "/Logs", "not a folder");
        w.write("three");
        EXPECT_EQ(boxes.size(), 4u) << "a new streak is reported again";
        fs::remove(folder + "/Logs");
        w.write("four");
        EXPECT_EQ(boxes.size(), 4u);
    }
}

namespace {

// The lines written to the standard error (which the journal keeps) while
// `body` runs. Through a pipe, not a file: a full disk (FullDisk) must not
// keep the lines from the test as it keeps them from the logs.
std::vector<std::string> stderrLinesOf(const std::function<void()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::string text;
    // The pipe is drained while body runs, because a pipe holds a limited amount and a writer that
    // filled it would block forever. The loop ends when read returns 0, which needs every write
    // end to be closed.
    std::thread reader([&] {
        char buffer[512];
        for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    });
    // Keeps the real stderr so that it can be put back. The extra write end is closed after dup2,
    // leaving descriptor 2 as the only one this function holds.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[1]);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Putting stderr back closed the last write end, so the reader sees the end of the pipe and
    // the join returns. text is touched here only after the join and needs no lock.
    reader.join();
    ::close(pipeEnds[0]);
    std::istringstream lines(text);
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) result.push_back(line);
    return result;
}

}  // namespace

// A full disk leaves a trace: stderr hears of each log's failing at once, and
// when lines can be written again both stderr and the program log tell which
// log failed, from when to when, and how many lines were lost (the show log's
// lost lines are missing proof of play).
TEST_F(LogTest, FailingLogIsToldOnStderrAndItsLostLinesInTheProgramLogWhenWritingResumes) {
    // Both logs exist with their headers before the disk fills, so the failures below hit ordinary
    // lines and the files have contents to be compared afterwards.
    writeProgramLog("first");
    writeShowLog("first.jpg");
    const std::string program = readFile(ps.programLogPath);
    const std::string show = readFile(ps.showLogPath);
    const std::string programPath = ps.programLogPath;
    const std::string showPath = ps.showLogPath;

    std::vector<std::string> whileFull = stderrLinesOf([&] {
        // The limit applies to the size of each file, which is why the reason told is "File too
        // large".
        FullDisk disk(0);
        clock.set(2011, 1, 4, 23, 59, 58);
        writeProgramLog("lost one");
        writeShowLog("lost1.jpg");
        // The clock passes midnight in mid-streak. The start of the streak must stay at the first
        // failure, 23:59:58 of the day before, and not move with later ones.
        clock.set(2011, 1, 5, 0, 0, 3);
        writeProgramLog("lost two");
        writeShowLog("lost2.jpg");
        writeProgramLog("lost three");
    });
    // Five lines fail, yet stderr gets only two, one for the first failure of each log.
    EXPECT_EQ(whileFull, (std::vector<std::string>{
                             "Log " + programPath + " Cannot Be Written Since 01/04/11 23:59:58, File too large",
                             "Log " + showPath + " Cannot Be Written Since 01/04/11 23:59:58, File too large",
                         }));
    EXPECT_EQ(boxes.size(), 2u) << "the box of each log, as before";
    EXPECT_EQ(readFile(ps.programLogPath), program);
    EXPECT_EQ(readFile(ps.showLogPath), show);
    // The flag and the counts stay in ps until a write succeeds: three program log lines and two
    // show log lines are waiting to be told.
    EXPECT_EQ(ps.programLogFailing, 1);
    EXPECT_EQ(ps.programLogLost, 3);
    EXPECT_EQ(ps.showLogLost, 2);

    const std::string programLost =
        "Log " + programPath + " Could Not Be Written From 01/04/11 23:59:58 To 01/05/11 00:01:10, 3 Lines Lost";
    const std::string showLost =
        "Log " + showPath + " Could Not Be Written From 01/04/11 23:59:58 To 01/05/11 00:01:12, 2 Lines Lost";
    // The logs recover two seconds apart, so each report must end at the time of its own log's
    // first success.
    clock.set(2011, 1, 5, 0, 1, 10);
    EXPECT_EQ(stderrLinesOf([] { writeProgramLog("room again"); }), std::vector<std::string>{programLost});
    EXPECT_EQ(readFile(ps.programLogPath),
              program + "01/05/11 00:01:10 room again\r\n01/05/11 00:01:10 " + programLost + "\r\n");
    // The show log receives only its new line; the report of its loss goes to the program log and
    // to stderr.
    clock.set(2011, 1, 5, 0, 1, 12);
    EXPECT_EQ(stderrLinesOf([] { writeShowLog("second.jpg"); }), std::vector<std::string>{showLost});
    EXPECT_EQ(readFile(ps.showLogPath), show + "01/05/11 00:01:12 second.jpg\r\n");
    EXPECT_EQ(programLogTexts().back(), showLost);

    // With the streaks told, further lines cause no output on stderr, and the flags and counts
    // checked below are back at zero.
    EXPECT_EQ(stderrLinesOf([] {
                  writeProgramLog("quiet again");
                  writeShowLog("third.jpg");
              }),
              std::vector<std::string>{})
        << "once told, a streak is over";
    EXPECT_EQ(programLogTexts().back(), "quiet again");
    EXPECT_EQ(ps.programLogFailing, 0);
    EXPECT_EQ(ps.programLogLost, 0);
    EXPECT_EQ(ps.showLogFailing, 0);
    EXPECT_EQ(ps.showLogLost, 0);
    EXPECT_EQ(boxes.size(), 2u);
}

// The line that tells of the lost lines may be lost itself: the disk has room
// for a short line and fills again before the long one. It then starts a new
// streak of one line, told like any other, and nothing writes on and on.
TEST_F(LogTest, LostLinesLineThatCannotBeWrittenStartsAStreakOfItsOwn) {
    writeProgramLog("first");
    const std::string program = readFile(ps.programLogPath);
    const std::string programPath = ps.programLogPath;
    // Used only for its length: 17 characters of stamp, a space, 10 of text and CR LF make 30
    // bytes. The line really written has a later stamp of the same length.
    const std::string roomAgain = "01/04/11 12:30:45 room again\r\n";
    std::vector<std::string> told = stderrLinesOf([&] {
        FullDisk disk(0);
        writeProgramLog("lost");
        // "room again" takes its 30 bytes and 20 remain. The report needs 18 for its stamp and
        // space alone, so it cannot fit and is lost in turn.
        disk.leave(program.size() + roomAgain.size() + 20);
        clock.set(2011, 1, 4, 12, 30, 50);
        writeProgramLog("room again");
    });
    const std::string began = "Log " + programPath + " Cannot Be Written Since ";
    // The report reaches stderr although the program log could not take it. The new streak begins
    // at 12:30:50, when the report itself failed.
    EXPECT_EQ(told, (std::vector<std::string>{
                        began + "01/04/11 12:30:45, File too large",
                        "Log " + programPath + " Could Not Be Written From 01/04/11 12:30:45 To 01/04/11 12:30:50, "
                                               "1 Line Lost",
                        began + "01/04/11 12:30:50, File too large",
                    }));
    EXPECT_EQ(readFile(ps.programLogPath), program + "01/04/11 12:30:50 room again\r\n");
    EXPECT_EQ(boxes.size(), 2u) << "two streaks, each with its box";

    // The one line lost in the second streak is the first report, so that text never appears in
    // the program log.
    clock.set(2011, 1, 4, 12, 31, 0);
    writeProgramLog("more room");
    EXPECT_EQ(programLogTexts(),
              (std::vector<std::string>{"Video Player Log", "first", "room again", "more room",
                                        "Log " + programPath +
                                            " Could Not Be Written From 01/04/11 12:30:50 To 01/04/11 12:31:00, "
                                            "1 Line Lost"}));
}

// The show log can be written again while the program log cannot: the show
// log's line about its lost lines is one more lost program log line.
TEST_F(LogTest, ShowLogThatRecoversBeforeTheProgramLogCountsItsLineAmongTheProgramLogsLost) {
    // The length of this text matters. With an 18-byte header and 20 bytes of stamp, space and
    // line end, its 51 characters make a file of 89 bytes. The show log has a 39-byte header and
    // 25 bytes per line, so with a.jpg and c.jpg it also reaches exactly 89. A shorter text here
    // would leave c.jpg without room.
    writeProgramLog("a program log line longer than the show log's lines");
    writeShowLog("a.jpg");
    const size_t programSize = readFile(ps.programLogPath).size();
    const std::string showPath = ps.showLogPath;
    const std::vector<std::string> told = stderrLinesOf([&] {
        FullDisk disk(0);
        writeShowLog("b.jpg");
        writeProgramLog("lost");
        disk.leave(programSize);  // room for the show log's next line, none for the program log's
        clock.set(2011, 1, 4, 12, 31, 0);
        writeShowLog("c.jpg");
    });
    // Two lines tell that the logs began to fail and the third that the show log recovered. The
    // report failing in the program log adds none, as that streak is already told.
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], "Log " + showPath + " Could Not Be Written From 01/04/11 12:30:45 To 01/04/11 12:31:00, 1 Line Lost");
    EXPECT_EQ(withoutStamp(readLines(ps.showLogPath).back()), "c.jpg");
    // The two are "lost" and the show log's report.
    EXPECT_EQ(ps.programLogLost, 2);

    writeProgramLog("room");
    EXPECT_EQ(withoutStamp(readLines(ps.programLogPath).back()),
              "Log " + std::string(ps.programLogPath) +
                  " Could Not Be Written From 01/04/11 12:30:45 To 01/04/11 12:31:00, 2 Lines Lost");
}

// Lines from several threads that fail at once are each counted, and one
// streak is told once.
TEST_F(LogTest, LinesLostByConcurrentWritersAreAllCounted) {
    // The lock has to exist before the first thread starts, and it is retired only once they have
    // been joined and the last line is written.
    initLogLock();
    writeProgramLog("first");
    const int perThread = 200;
    // perThread is a constant known at compile time, so the lambda can read it without capturing
    // it.
    auto writer = [] {
        for (int i = 0; i < perThread; ++i) writeProgramLog("lost");
    };
    std::vector<std::string> told = stderrLinesOf([&] {
        FullDisk disk(0);
        std::thread a(writer), b(writer);
        // The test's own thread is the third writer, giving 3 * 200 = 600 lost lines.
        writer();
        a.join();
        b.join();
    });
    // However the threads interleave, only one of them may open the streak, so there is one line
    // on stderr and one box.
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(boxes.size(), 1u);
    writeProgramLog("room");
    retireLogLock();
    EXPECT_EQ(programLogTexts().back(), "Log " + std::string(ps.programLogPath) +
                                            " Could Not Be Written From 01/04/11 12:30:45 To 01/04/11 12:30:45, "
                                            "600 Lines Lost");
}

// A full disk cuts a line short. The part written is taken back, so the file
// holds whole lines only and the next line, once there is room, stands alone.
TEST_F(LogTest, LineCutShortByAFullDiskIsTakenBack) {
    writeProgramLog("first");
    writeShowLog("first.jpg");
    const std::string program = readFile(ps.programLogPath);
    const std::string show = readFile(ps.showLogPath);
    {
        // Ten bytes fit, not even the whole stamp, so the write stops partway through the line.
        FullDisk disk(program.size() + 10);
        writeProgramLog("a line longer than the room that is left");
        // The limit counts from the start of a file, so it is set anew from the show log's own
        // size to leave ten bytes there too.
        disk.leave(show.size() + 10);
        writeShowLog("a name longer than the room left.jpg");
    }

    EXPECT_EQ(readFile(ps.programLogPath), program);
    EXPECT_EQ(readFile(ps.showLogPath), show);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, ps.programLogPath);
    EXPECT_EQ(boxes[1].text, ps.showLogPath);

    writeProgramLog("room again");
    writeShowLog("second.jpg");
    // Index 2 follows the header and "first". Had the fragment stayed, it would stand in front of
    // this line.
    EXPECT_EQ(readLines(ps.programLogPath)[2], "01/04/11 12:30:45 room again");
    EXPECT_EQ(readFile(ps.showLogPath), show + "01/04/11 12:30:45 second.jpg\r\n");
}

// A new log whose header cannot be written is not left without it.
TEST_F(LogTest, HeaderThatCannotBeWrittenLeavesNoFile) {
    {
        // Only 5 of the header's 18 bytes fit. The file must then be gone and not hold a fragment,
        // so that the next write starts with a whole header.
        FullDisk disk(5);
        writeProgramLog("no room");
    }
    EXPECT_FALSE(fs::exists(ps.programLogPath));
    EXPECT_EQ(boxes.size(), 1u);
    writeProgramLog("room");
    EXPECT_EQ(readLines(ps.programLogPath),
              (std::vector<std::string>{"Video Player Log", "01/04/11 12:30:45 room",
                                        "01/04/11 12:30:45 Log " + std::string(ps.programLogPath) +
                                            " Could Not Be Written From 01/04/11 12:30:45 To 01/04/11 12:30:45, "
                                            "1 Line Lost"}));
}

TEST_F(LogTest, MidnightRotationMakesDatedCopiesOfTheDayBefore) {
    // Each case pairs the moment of rotation with the day its copies are named after: an ordinary
    // day, the step back over a new year, and 1 March of a leap year, which gives 29 February.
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
        // The copies are named from the clock at rotation, not from the stamps inside. In the
        // second pass "day line" is stamped 01/04/11, yet its copy is named 20101231.
        clock.time = c.now;
        rotateProgramLog();
        rotateShowLog();
        std::string programCopy = logs() + "Tovashel-" + c.day + ".Log";
        std::string showCopy = logs() + "VidShows-" + c.day + ".Log";
        EXPECT_TRUE(fs::exists(programCopy)) << programCopy;
        EXPECT_TRUE(fs::exists(showCopy)) << showCopy;
        EXPECT_FALSE(fs::exists(ps.programLogPath));
        EXPECT_FALSE(fs::exists(ps.showLogPath));
        // After a successful rotation, ps holds the full path and the bare name of each copy as
        // pending.
        EXPECT_EQ(ps.pendingProgramLogPath, programCopy);
        EXPECT_EQ(ps.pendingProgramLogName, std::string("Tovashel-") + c.day + ".Log");
        EXPECT_EQ(ps.pendingShowLogPath, showCopy);
        EXPECT_EQ(ps.pendingShowLogName, std::string("VidShows-") + c.day + ".Log");
        EXPECT_EQ(withoutStamp(readLines(programCopy).back()), "day line");

        // Rotation took the file away, so the next line starts a new one with its own header.
        writeProgramLog("next day");
        EXPECT_EQ(readLines(ps.programLogPath)[0], "Video Player Log");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LogTest, ExistingDatedCopyIsNeverReplaced) {
    // Only the program log's dated name is taken. Its rotation must leave both files in place,
    // note the clash in the current log and leave nothing pending.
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

TEST_F(LogTest, NothingToRotateLeavesNothingPending) {
    // Old values are planted so that the test shows rotation clearing them even when there is no
    // log to move.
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
    // A show log from an earlier run stays where it is while show logging is off, even though
    // there is a file that could be rotated.
    writeFile(ps.showLogPath, "left from an earlier run\r\n");
    rotateShowLog();
    EXPECT_TRUE(fs::exists(ps.showLogPath));
    EXPECT_STREQ(ps.pendingShowLogPath, "");
}

TEST_F(LogTest, ConcurrentWritersKeepLinesWhole) {
    initLogLock();
    const int perThread = 200;
    // Each line repeats one letter 120 times, so a line mixed from two threads would show a wrong
    // length or a second letter.
    auto writer = [](char tag) {
        std::string text(120, tag);
        for (int i = 0; i < perThread; ++i) writeProgramLog(text);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    writer('c');
    a.join();
    b.join();
    retireLogLock();
    std::vector<std::string> texts = programLogTexts();
    // One header and 3 * 200 lines, 601 in all. The loop below starts at 1 to pass over the
    // header.
    ASSERT_EQ(texts.size(), 1u + 3 * perThread);
    for (size_t i = 1; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i].size(), 120u) << i;
        ASSERT_EQ(texts[i].find_first_not_of(texts[i][0]), std::string::npos) << i;
    }
}

TEST(LogTimeStamp, IsSeventeenCharacters) {
    ManualClock clock;
    clock.set(2099, 7, 8, 1, 2, 3);
    // The seam keeps the address of a local clock, so it is reset to nullptr before the test ends
    // and the clock goes away.
    changeSeams([&](Seams& seams) { seams.clock = &clock; });
    EXPECT_EQ(logTimeStamp(), "07/08/99 01:02:03");
    changeSeams([](Seams& seams) { seams.clock = nullptr; });
    // Without a clock in the seam the text differs on each run, so only its length can be checked.
    EXPECT_EQ(logTimeStamp().size(), 17u);
}

TEST(DateTime, EncodesDaysSince1899) {
    // Day 0 is 30 December 1899. 1 January 1900 is two days later and 18:00 is three quarters of a
    // day, hence 2.75.
    EXPECT_DOUBLE_EQ(encodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(encodeDateTime({1900, 1, 1, 18, 0, 0, 0}), 2.75);
    // Subtracting 1.0 goes back one whole day and keeps the time. Noon is the fraction 0.5, which
    // a double holds exactly, so the hour, minute and second come back unchanged.
    LocalTime t = decodeDateTime(encodeDateTime({2011, 1, 4, 12, 0, 0, 0}) - 1.0);
    EXPECT_EQ(t.year, 2011);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 3);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
}
