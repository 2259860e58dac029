// The head office's commands as a status run and a content look read them
// from the server: each done once, its result in the status that follows,
// kept across a restart, and the override only of a file of the current set.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "content_sync_fixture.h"
#include "player/content_sync/command_record.h"
#include "player/content_sync/commands.h"
#include "player/content_sync/content_switch.h"
#include "player/log/program_log.h"
#include "player/upload/logs_now.h"
#include "player/upload/status_upload.h"

namespace {

const std::string siteFile = "Main Street/Tovashel-Commands.txt";
const std::string contentFile = "content/Tovashel-Commands.txt";

class CommandsTest : public ContentSyncTest {
protected:
    void SetUp() override {
        ContentSyncTest::SetUp();
        ps.STATUS_UPLOAD_MINUTES = 5;
        resetCommandNotes();
        // The written times are UTC, the until times the site's own.
        const char* zone = std::getenv("TZ");
        savedZone = zone ? zone : "";
        hadZone = zone != nullptr;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        changeSeams([](Seams& seams) { seams.screenPicture = [](int) { return std::string("JPEG bytes"); }; });
    }
    void TearDown() override {
        if (hadZone) {
            ::setenv("TZ", savedZone.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        resetCommandNotes();
        ContentSyncTest::TearDown();
    }

    // The status lines a run sent about commands.
    Lines statusCommandLines() {
        EXPECT_EQ(runStatusUpload(), 0);
        Lines lines;
        const std::string status = server.files["Main Street/Tovashel-Status.txt"];
        for (size_t start = 0, end; (end = status.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = status.substr(start, end - start);
            if (line.find("command_done=") != std::string::npos || line.rfind("override=", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    Lines commandLog() const {
        Lines out;
        for (const std::string& text : programLogTexts()) {
            if (text.rfind("Command", 0) == 0) out.push_back(text);
        }
        return out;
    }
    std::string savedZone;
    bool hadZone = false;

    // The time the clock stands at, as the results name it.
    std::string at() const { return statusTimeText(encodeDateTime(clock.time)); }
};

}  // namespace

TEST_F(CommandsTest, EachCommandIsDoneOnceAndItsResultIsInTheNextStatus) {
    copyText(ps.CONTENT_SYNC_PATH, "");
    struct Case {
        const char* command;
        const char* result;
    };
    const Case cases[] = {
        {"status-now", "done"},
        {"reload", "done"},
        {"check-content", "refused: content sync is off"},
        {"clear", "refused: no override holds"},
        {"show Slides/old.jpg until 2026-12-14T18:00", "refused: not a file of the current content set"},
    };
    // 10:00 in Berlin is 09:00 UTC.
    std::string text = "Tovashel-Commands 1\n";
    int id = 1;
    for (const Case& c : cases) text += std::to_string(id++) + " 2026-12-14T08:50Z " + c.command + "\n";
    server.files[siteFile] = text;

    Lines expected;
    id = 1;
    for (const Case& c : cases) {
        expected.push_back("command_done=" + std::to_string(id++) + " " + c.command + " " + c.result + " " + at());
    }
    EXPECT_EQ(statusCommandLines(), expected);
    EXPECT_EQ(ps.reloadSlides, 1);
    EXPECT_EQ(ps.reloadVideos, 1);
    const Lines log = commandLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "Command Site 1 status-now, done");
    EXPECT_EQ(log[4], "Command Site 5 show Slides/old.jpg until 2026-12-14T18:00, refused: not a file of the "
                      "current content set");

    // The next run, and a restart that reads the record afresh, repeat none.
    ps.reloadSlides = 0;
    clock.set(2026, 12, 14, 10, 5, 0);
    EXPECT_EQ(statusCommandLines(), expected);
    EXPECT_EQ(ps.reloadSlides, 0) << "reload done twice";
    EXPECT_EQ(commandLog().size(), 5u);

    // Only the commands past the last done are read from a file that grew.
    server.files[siteFile] = text + "6 2026-12-14T09:04Z reload\n";
    const Lines more = statusCommandLines();
    ASSERT_EQ(more.size(), 5u) << "the last five results are kept";
    EXPECT_EQ(more.back(), "command_done=6 reload done " + at());
}

TEST_F(CommandsTest, StaleAndBadLinesAreRefusedWithTheirLineAndLoggedOnce) {
    server.files[siteFile] =
        "Tovashel-Commands 1\n"
        "1 2026-12-13T08:59Z reload\n"      // a day and a minute before 09:00 UTC
        "2 2026-12-13T09:00Z status-now\n"  // a day exactly
        "3 2026-12-14T08:50Z reboot\n"
        "x 2026-12-14T08:50Z reload\n"
        "4 reload\n";  // no written time to judge it by
    const Lines expected = {
        "command_done=1 reload refused: stale, written 2026-12-13T08:59Z " + at(),
        "command_done=2 status-now done " + at(),
        "command_done=3 line 4 refused: unknown command: 3 2026-12-14T08:50Z reboot " + at(),
        "command_done=4 reload done " + at(),
    };
    EXPECT_EQ(statusCommandLines(), expected);
    EXPECT_EQ(statusCommandLines(), expected);
    // A line without an id to record is named as the file is read.
    const Lines log = {
        "Command File Main Street/Tovashel-Commands.txt Line 5 Refused, bad id: x 2026-12-14T08:50Z reload",
        "Command Site 1 reload, refused: stale, written 2026-12-13T08:59Z",
        "Command Site 2 status-now, done",
        "Command Site 3 line 4, refused: unknown command: 3 2026-12-14T08:50Z reboot",
        "Command Site 4 reload, done",
    };
    EXPECT_EQ(commandLog(), log) << "each refusal once, however often the file is read";

    server.files[siteFile] = "Tovashel-Commands 1\r\n";
    statusCommandLines();
    statusCommandLines();
    EXPECT_EQ(commandLog().back(), "Command File Main Street/Tovashel-Commands.txt Refused, unknown first line");
    EXPECT_EQ(commandLog().size(), log.size() + 1);
}

TEST_F(CommandsTest, AnOverrideNamesOnlyAFileOfTheCurrentSetAndEndsAtItsTime) {
    publish("v1", {{"Slides/new.jpg", "new slide"}, {"Slides/notes.txt", "no slide"}, {"Tovashel.ssl", "new.jpg\n"}});
    ASSERT_EQ(look(), 0);
    ASSERT_TRUE(switchToReadyContent());
    server.files[contentFile] =
        "Tovashel-Commands 1\n"
        "1 2026-12-14T08:55Z show Slides/old.jpg until 2026-12-14T18:00\n"
        "2 2026-12-14T08:56Z show Slides/new.jpg until 2026-12-14T09:00\n"
        "3 2026-12-14T08:57Z show Slides/notes.txt until 2026-12-14T10:30\n"
        "4 2026-12-14T08:57Z show Slides/new.jpg until 2026-12-14T10:30\n";
    ASSERT_EQ(look(), 0) << "a look reads the content folder's file too";
    const Lines expected = {
        "content_command_done=1 show Slides/old.jpg until 2026-12-14T18:00 refused: not a file of the current "
        "content set " + at(),
        "content_command_done=2 show Slides/new.jpg until 2026-12-14T09:00 refused: its until time has passed " + at(),
        "content_command_done=3 show Slides/notes.txt until 2026-12-14T10:30 refused: not a slide or a video " + at(),
        "content_command_done=4 show Slides/new.jpg until 2026-12-14T10:30 done " + at(),
        "override=Slides/new.jpg until 2026-12-14T10:30",
    };
    EXPECT_EQ(statusCommandLines(), expected);
    CommandRecord kept = loadCommandRecord();
    EXPECT_TRUE(kept.overrideHolds) << "the override is kept for a restart";
    EXPECT_EQ(kept.lastContent, 4);
    EXPECT_EQ(ps.overrideChanged, 1) << "the show is told to read it";

    clock.set(2026, 12, 14, 10, 30, 0);
    Lines ended = expected;
    ended.pop_back();
    EXPECT_EQ(statusCommandLines(), ended) << "the override ends at its time";
}

TEST_F(CommandsTest, ARestartIsKeptDoneBeforeThePlayerClosesAndOnlyUnderAServiceManager) {
    copyText(ps.CONTENT_SYNC_PATH, "");
    server.files[siteFile] =
        "Tovashel-Commands 1\n"
        "1 2026-12-14T08:50Z restart\n"
        "2 2026-12-14T08:51Z reload\n";
    const Lines refused = {"command_done=1 restart refused: not run by a service manager that restarts it " + at(),
                           "command_done=2 reload done " + at()};
    EXPECT_EQ(statusCommandLines(), refused);
    EXPECT_EQ(ps.restartRequested, 0);

    // Under a service manager: done and on the disk before the close is
    // asked for; the command after it waits for the next start.
    TearDown();
    SetUp();
    copyText(ps.CONTENT_SYNC_PATH, "");
    changeSeams([](Seams& seams) { seams.serviceNotify = [](ServiceState) {}; });
    server.files[siteFile] =
        "Tovashel-Commands 1\n"
        "1 2026-12-14T08:50Z restart\n"
        "2 2026-12-14T08:51Z reload\n";
    const Lines done = {"command_done=1 restart done " + at()};
    EXPECT_EQ(statusCommandLines(), done);
    EXPECT_EQ(ps.restartRequested, 1);
    EXPECT_EQ(ps.reloadSlides, 0) << "nothing after the restart is done before it";
    const CommandRecord kept = loadCommandRecord();
    EXPECT_EQ(kept.lastSite, 1);
    EXPECT_EQ(kept.siteResults, (std::vector<std::string>{"1 restart done " + at()}));

    // The next start reads the record: the restart is not done again.
    ps.restartRequested = 0;
    EXPECT_EQ(statusCommandLines(), (Lines{"command_done=1 restart done " + at(), "command_done=2 reload done " + at()}));
    EXPECT_EQ(ps.restartRequested, 0);
}

TEST_F(CommandsTest, UploadLogsSendsTheDaySoFarBesideTheNightlyNamesAndTheBacklogOnce) {
    copyText(ps.CONTENT_SYNC_PATH, "");
    installLogUploader(uploadLogsNow);
    ps.ENABLE_SHOW_LOGGING = 1;
    writeShowLog("a.jpg");
    const std::string logs = folder + "/Logs/";
    writeFile(logs + "VidShows-20261213.Log", "the day before\r\n");
    const std::string programSoFar = readFile(logs + "Tovashel.Log");
    const std::string showSoFar = readFile(logs + "VidShows.Log");
    server.files[siteFile] = "Tovashel-Commands 1\n1 2026-12-14T08:50Z upload-logs\n";

    EXPECT_EQ(statusCommandLines(), (Lines{"command_done=1 upload-logs done " + at()}));
    EXPECT_EQ(server.files["Main Street/Tovashel-20261214-now-100000.Log"], programSoFar);
    EXPECT_EQ(server.files["Main Street/VidShows-20261214-now-100000.Log"], showSoFar);
    EXPECT_EQ(server.files["Main Street/VidShows-20261213.Log"], "the day before\r\n");
    EXPECT_EQ(server.files.count("Main Street/Tovashel-20261214.Log"), 0u) << "no nightly name is taken";

    // Once on the server the backlog is confirmed: a second request sends
    // the day so far again, under its new time, and the day before not again.
    server.files["Main Street/VidShows-20261213.Log"] = "kept";
    clock.set(2026, 12, 14, 10, 5, 0);
    server.files[siteFile] += "2 2026-12-14T09:04Z upload-logs\n";
    EXPECT_EQ(statusCommandLines().back(), "command_done=2 upload-logs done " + at());
    EXPECT_EQ(server.files["Main Street/VidShows-20261213.Log"], "kept");
    EXPECT_EQ(server.files.count("Main Street/VidShows-20261214-now-100500.Log"), 1u);

    // A server that refuses the upload: the command failed, with the file
    // and why (the status itself fails too on such a server, and carries it
    // once it arrives).
    server.refuse["STOR"] = "553 No room";
    clock.set(2026, 12, 14, 10, 6, 0);
    server.files[siteFile] += "3 2026-12-14T09:05Z upload-logs\n";
    EXPECT_EQ(runStatusUpload(), 1);
    EXPECT_EQ(loadCommandRecord().siteResults.back(),
              "3 upload-logs failed: Tovashel-20261214-now-100600.Log, 553 No room " + at());
}

TEST(OverrideKindTest, APathIsASlideOrAVideoByItsFolderAndAPictureByItsEnd) {
    struct Case {
        const char* path;
        OverrideKind kind;
    };
    const Case cases[] = {
        {"Slides/a.jpg", OverrideKind::Slide},
        {"AltSlides/b.BMP", OverrideKind::Slide},
        {"Slides/a.png", OverrideKind::Neither},
        {"Slides/sub/a.jpg", OverrideKind::Neither},  // the slide search reads no subfolder
        {"Videos/clip.mp4", OverrideKind::Video},
        {"AltVideos/Concert/VIDEO_TS/VTS_01_1.VOB", OverrideKind::Video},
        {"Logos/a.jpg", OverrideKind::Neither},
        {"SlidesX/a.jpg", OverrideKind::Neither},
    };
    for (const Case& c : cases) EXPECT_EQ(overrideKind(c.path), c.kind) << c.path;
}
