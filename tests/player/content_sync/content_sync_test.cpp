// Content sync against an FTP server held in memory: what a look fetches,
// what it refuses, and how the program folder changes when the show takes
// the new set.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "player/content_sync/content_look.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/content_switch.h"
#include "player/content_sync/sync_state.h"
#include "player/upload/status_report.h"
#include "player/base/ftp_connection.h"
#include "player/upload/status_upload.h"
#include "content_sync_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST_F(ContentSyncTest, NewVersionIsFetchedWholeAndTheFoldersChangeAsOneStepAtTheSwitch) {
    publish("v1", {{"Slides/new.jpg", "new slide"}, {"Videos/clips/a.mp4", "video bytes"}, {"Tovashel.ssl", "new.jpg\r\n"}});
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches().size(), 3u);
    EXPECT_EQ(ps.contentSwitchReady, 1);
    // Until the switch the show reads what it read before, as it was.
    EXPECT_EQ(readFile(folder + "/Slides/old.jpg"), "old slide");
    EXPECT_FALSE(fs::exists(folder + "/Slides/new.jpg"));
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.ssl"));
    EXPECT_EQ(contentSyncStatus().version, "");
    EXPECT_EQ(contentSyncStatus().state, "fetching 29 of 29 bytes");

    clock.set(2026, 12, 14, 10, 0, 7);
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(ps.contentSwitchReady, 0);
    for (const char* name : kShowNames) {
        EXPECT_TRUE(isLink(folder + "/" + name)) << name;
        EXPECT_EQ(fs::read_symlink(folder + "/" + name), std::string("Content/current/") + name);
    }
    EXPECT_EQ(readFile(folder + "/Slides/new.jpg"), "new slide");
    EXPECT_EQ(readFile(folder + "/Videos/clips/a.mp4"), "video bytes");
    EXPECT_EQ(readFile(folder + "/Tovashel.ssl"), "new.jpg\r\n");
    EXPECT_FALSE(fs::exists(folder + "/Slides/old.jpg"));
    EXPECT_TRUE(fs::is_directory(folder + "/AltVideos")) << "every folder is there, if empty";
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.asl")) << "a list the set lacks is no list";
    EXPECT_EQ(readFile(sets() + "/before-sync/Slides/old.jpg"), "old slide") << "what was there is kept";

    const ContentSyncStatus status = contentSyncStatus();
    EXPECT_EQ(status.version, "v1");
    EXPECT_EQ(status.state, "idle");
    EXPECT_EQ(status.switchedAt, encodeDateTime(clock.time));
    EXPECT_EQ(contentLog(), (Lines{"Content Sync Fetching Version v1, 3 Files, 0.0 MB",
                                   "Content Sync Switched To Version v1"}));
    // The status file ends with the four keys, and only with sync on.
    const std::string text = statusReportText(gatherStatusFacts());
    const std::string tail = "content_version=v1\ncontent_state=idle\ncontent_switched_at=" +
                             statusTimeText(encodeDateTime(clock.time)) + "\ncontent_set=" +
                             ContentStore(folder).currentSetId() + "\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    ps.CONTENT_SYNC_PATH[0] = '\0';
    EXPECT_EQ(statusReportText(gatherStatusFacts()).find("content_"), std::string::npos);
    copyText(ps.CONTENT_SYNC_PATH, "content");

    // Nothing new: one read of the manifest, nothing fetched, nothing to switch.
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(manifestReads(), 2u);
    EXPECT_EQ(poolFetches().size(), 3u);
    EXPECT_EQ(ps.contentSwitchReady, 0);
    EXPECT_EQ(contentSyncStatus().state, "idle");
}

TEST_F(ContentSyncTest, BytesTheFolderHoldsAreNotFetchedAgainAndTwoSetsAreKept) {
    publish("v1", {{"Slides/renamed.jpg", "old slide"}, {"Videos/b.mp4", "b video"}});
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), Lines{sha256Hex("b video") + " from 0"}) << "the old slide is here under another name";
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Slides/renamed.jpg"), "old slide");

    publish("v2", {{"Slides/renamed.jpg", "old slide"}, {"Videos/b.mp4", "b video"}, {"Videos/c.mp4", "c video"}});
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), (Lines{sha256Hex("b video") + " from 0", sha256Hex("c video") + " from 0"}));
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Videos/c.mp4"), "c video");
    EXPECT_EQ(contentSyncStatus().version, "v2");

    // The next look tidies up: the current and the previous set stay.
    ASSERT_EQ(look(), 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(sets())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    const std::string v1 = ContentStore::setId(manifestText({"v1", {{9, sha256Hex("old slide"), "Slides/renamed.jpg"},
                                                                   {7, sha256Hex("b video"), "Videos/b.mp4"}}}));
    const std::string v2 = ContentStore(folder).currentSetId();
    std::vector<std::string> expected = {v1, v1 + ".manifest", v1 + ".stamps", v2, v2 + ".manifest", v2 + ".stamps"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    // A file shared by the sets is on the disk once.
    struct stat a {}, b {};
    ASSERT_EQ(::stat((sets() + "/" + v1 + "/Videos/b.mp4").c_str(), &a), 0);
    ASSERT_EQ(::stat((sets() + "/" + v2 + "/Videos/b.mp4").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
}

// A backup restored over the program folder, or a copy by hand, puts a real
// folder where the show's link was; every later change once failed on it.
TEST_F(ContentSyncTest, FolderPutWhereALinkWasGoesAsideAndTheChangeGoesOn) {
    publish("v1", {{"Slides/new.jpg", "new slide"}});
    ASSERT_EQ(look(), 0);
    ASSERT_TRUE(switchToReadyContent());
    fs::remove(folder + "/Slides");
    fs::create_directories(folder + "/Slides");
    writeFile(folder + "/Slides/restored.jpg", "restored");

    clock.set(2026, 12, 14, 11, 30, 5);
    publish("v2", {{"Slides/newer.jpg", "newer slide"}});
    ASSERT_EQ(look(), 0);
    ASSERT_TRUE(switchToReadyContent()) << contentSyncStatus().state;
    EXPECT_TRUE(isLink(folder + "/Slides"));
    EXPECT_EQ(readFile(folder + "/Slides/newer.jpg"), "newer slide");
    EXPECT_EQ(readFile(folder + "/Slides-aside-20261214-113005/restored.jpg"), "restored");
    const Lines log = contentLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Content Sync Moved " + folder + "/Slides Aside To " + folder +
                                                      "/Slides-aside-20261214-113005"),
              1);
}

TEST_F(ContentSyncTest, TwoPathsOfTheSameBytesComeOnceAndBothAreInTheSet) {
    publish("v1", {{"Slides/a.jpg", "same slide"}, {"Slides/b.jpg", "same slide"}});
    ASSERT_EQ(look(), 0) << contentSyncStatus().state;
    EXPECT_EQ(poolFetches(), Lines{sha256Hex("same slide") + " from 0"});
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Slides/a.jpg"), "same slide");
    EXPECT_EQ(readFile(folder + "/Slides/b.jpg"), "same slide");
}

// A set's file changed in place since it was verified (same size, other
// bytes) is not linked into the next set unread.
TEST_F(ContentSyncTest, FileChangedUnderItsSetIsHashedAgainBeforeItIsReused) {
    publish("v1", {{"Videos/b.mp4", "b video"}});
    ASSERT_EQ(look(), 0);
    ASSERT_TRUE(switchToReadyContent());
    const std::string inSet = sets() + "/" + ContentStore(folder).currentSetId() + "/Videos/b.mp4";
    struct stat info {};
    ASSERT_EQ(::stat(inSet.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u) << "a set's files are read-only";
    ASSERT_EQ(::chmod(inSet.c_str(), 0644), 0);
    writeFile(inSet, "x video");

    publish("v2", {{"Videos/b.mp4", "b video"}, {"Videos/c.mp4", "c video"}});
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), (Lines{sha256Hex("b video") + " from 0", sha256Hex("b video") + " from 0",
                                    sha256Hex("c video") + " from 0"}))
        << "the changed file is fetched again, not linked";
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Videos/b.mp4"), "b video");
}

TEST_F(ContentSyncTest, FetchCutShortGoesOnFromItsByteAtTheNextLook) {
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    publish("v1", {{"Videos/big.mp4", big}});
    server.breakNextDownloadAfter = 40000;
    EXPECT_EQ(look(), 1);
    EXPECT_EQ(contentSyncStatus().state,
              "failed: Version v1, Videos/big.mp4: FTP Exception: Data transfer failed: cut");
    EXPECT_EQ(fs::file_size(folder + "/Content/incoming/" + sha256Hex(big) + ".part"), 40000u);
    EXPECT_EQ(ps.contentSwitchReady, 0);

    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), (Lines{sha256Hex(big) + " from 0", sha256Hex(big) + " from 40000"}));
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Videos/big.mp4"), big);
    EXPECT_EQ(contentLog(), (Lines{"Content Sync Fetching Version v1, 1 Files, 0.1 MB",
                                   "Content Sync Failed At Fetch, Version v1, Videos/big.mp4: FTP Exception: "
                                   "Data transfer failed: cut",
                                   "Content Sync Switched To Version v1"}));
}

// A status or nightly run that waits for the connection gets it between two
// pieces of a long fetch, which then goes on from its byte: status keeps
// its period and carries the fetch's progress, the night its proof of play.
TEST_F(ContentSyncTest, LongFetchGivesTheConnectionToARunThatWaitsAndGoesOnFromItsByte) {
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    publish("v1", {{"Videos/big.mp4", big}});
    std::vector<std::string> seenByTheRun;
    bool came = false;
    server.onDownloadPiece = [&](int64_t handed) {
        if (came || handed < 81920) return;
        came = true;
        ps.connectionWaiters = 1;  // a status run comes
    };
    changeSeams([&](Seams& seams) {
        seams.sleep = [&](int) {
            if (ps.connectionWaiters == 0) return;
            // The waiting run, as it takes the connection: the look has let go.
            std::unique_lock<std::mutex> run(ftpConnectionLock(), std::try_to_lock);
            seenByTheRun.push_back(run.owns_lock() ? contentSyncStatus().state : "the look still holds it");
            ps.connectionWaiters = 0;
        };
    });
    ASSERT_EQ(look(), 0) << contentSyncStatus().state;
    EXPECT_EQ(seenByTheRun, Lines{"fetching 81920 of 200000 bytes"});
    const auto at = [&](const std::string& call) {
        return std::find(server.calls.begin(), server.calls.end(), call) - server.calls.begin();
    };
    const std::string hash = sha256Hex(big);
    EXPECT_LT(at("RETR content/pool/" + hash + " from 0"), at("RETR content/pool/" + hash + " from 81920"));
    EXPECT_EQ(std::count(server.calls.begin(), server.calls.end(), "QUIT"), 2) << "once mid-file, once at the end";
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Videos/big.mp4"), big);
}

// Once, such a server was asked REST at every look and the set never came.
TEST_F(ContentSyncTest, FetchCutShortComesAgainFromItsFirstByteWhenTheServerWillNotGoOn) {
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
    publish("v1", {{"Videos/big.mp4", big}});
    server.breakNextDownloadAfter = 40000;
    EXPECT_EQ(look(), 1);
    server.refuseRest = true;
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), (Lines{sha256Hex(big) + " from 0", sha256Hex(big) + " from 40000",
                                    sha256Hex(big) + " from 0"}));
    ASSERT_TRUE(switchToReadyContent());
    EXPECT_EQ(readFile(folder + "/Videos/big.mp4"), big);
}

TEST_F(ContentSyncTest, PoolFileTheServerLacksIsNamedByItsVersionAndPath) {
    publish("v1", {{"Slides/new.jpg", "new slide"}});
    server.files.erase("content/pool/" + sha256Hex("new slide"));
    EXPECT_EQ(look(), 1);
    EXPECT_EQ(contentLog().back(), "Content Sync Failed At Fetch, Version v1, Slides/new.jpg: "
                                   "FTP Exception: RETR command failed: 550 No such file.");
}

TEST_F(ContentSyncTest, FileThatDoesNotMatchItsHashIsTriedOnceMoreThenTheVersionIsRefusedForGood) {
    publish("v1", {{"Slides/new.jpg", "new slide"}});
    server.files["content/pool/" + sha256Hex("new slide")] = "not the slide";
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), (Lines{sha256Hex("new slide") + " from 0", sha256Hex("new slide") + " from 0"}));
    EXPECT_EQ(ps.contentSwitchReady, 0);
    EXPECT_EQ(contentSyncStatus().state, "refused: does not match its hash: Slides/new.jpg");
    EXPECT_FALSE(fs::exists(folder + "/Content/incoming/" + sha256Hex("new slide") + ".part"));
    EXPECT_EQ(readFile(folder + "/Slides/old.jpg"), "old slide");

    // Nor after a restart: the manifest is read, nothing more.
    resetContentSync();
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches().size(), 2u);
    EXPECT_EQ(contentSyncStatus().state, "refused: version v1 was refused before");
    EXPECT_EQ(contentLog(), (Lines{"Content Sync Fetching Version v1, 1 Files, 0.0 MB",
                                   "Content Sync Refused Version v1, does not match its hash: Slides/new.jpg"}));
}

TEST_F(ContentSyncTest, FaultyManifestChangesNothingAndIsLoggedOncePerVersion) {
    const std::string whole = publish("v1", {{"Slides/new.jpg", "new slide"}});
    std::string cut = whole.substr(0, whole.rfind("end "));
    std::string upward = "Tovashel-Content 1\nversion v2\n9 " + sha256Hex("new slide") + " Slides/../Tovashel.Set\n";
    upward += "end 1 " + sha256Hex(upward) + "\n";
    struct Case {
        std::string text;
        const char* line;
    } cases[] = {
        {cut, "Content Sync Refused Version v1, not whole"},
        {upward, "Content Sync Refused Version v2, bad path: Slides/../Tovashel.Set"},
    };
    for (const Case& c : cases) {
        server.files["content/Tovashel-Content.txt"] = c.text;
        const Lines before = contentLog();
        EXPECT_EQ(look(), 0);
        EXPECT_EQ(look(), 0);
        const Lines after = contentLog();
        const Lines added(after.begin() + static_cast<long>(before.size()), after.end());
        EXPECT_EQ(added, Lines{c.line});
        EXPECT_EQ(poolFetches().size(), 0u);
        EXPECT_EQ(ps.contentSwitchReady, 0);
        EXPECT_FALSE(isLink(folder + "/Slides"));
    }
}

TEST_F(ContentSyncTest, FilesWaitForTheHoursAndGoAtTheCappedRate) {
    ps.CONTENT_SYNC_FROM_HOUR = 22;
    ps.CONTENT_SYNC_UNTIL_HOUR = 6;
    ps.CONTENT_SYNC_KBPS = 64;
    publish("v1", {{"Slides/new.jpg", "new slide"}});
    clock.set(2026, 12, 14, 21, 59, 59);
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(contentSyncStatus().state, "waiting for 22-06");
    EXPECT_TRUE(poolFetches().empty());
    clock.set(2026, 12, 15, 5, 59, 0);
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), Lines{sha256Hex("new slide") + " from 0 at 65536"});
    EXPECT_EQ(ps.contentSwitchReady, 1);
}

// The client hands over each file as fast as it comes, as libcurl does with
// a small file on a fast link whatever its own cap: the look itself must keep
// the set within the cap.
TEST_F(ContentSyncTest, CapHoldsOverTheWholeSetOfSmallFiles) {
    ps.CONTENT_SYNC_KBPS = 100;  // 102400 bytes a second
    changeSeams([this](Seams& seams) {
        seams.sleep = [this](int ms) {
            sleeps.push_back(ms);
            clock.steadyShiftMs += ms;
        };
    });
    Files files;
    for (int i = 0; i < 10; ++i) files.push_back({"Slides/s" + std::to_string(i) + ".jpg", std::string(51200, 'a' + i)});
    publish("v1", files);
    const double before = clock.steadyMs();
    ASSERT_EQ(look(), 0);
    // 512000 bytes at 102400 a second, counted from the first byte.
    EXPECT_NEAR(clock.steadyMs() - before, 5000.0, 50.0);
    for (int ms : sleeps) ASSERT_LE(ms, 100) << "a stop is not kept waiting";
    EXPECT_EQ(ps.contentSwitchReady, 1);
}

TEST_F(ContentSyncTest, StopWhileTheCapHoldsTheFetchBackEndsTheLookAtOnce) {
    ps.CONTENT_SYNC_KBPS = 1;  // a 4096-byte piece waits four seconds
    changeSeams([this](Seams& seams) {
        seams.sleep = [this](int ms) {
            sleeps.push_back(ms);
            clock.steadyShiftMs += ms;
            if (sleeps.size() == 3) ps.stopRequested = 1;
        };
    });
    publish("v1", {{"Videos/a.mp4", std::string(100000, 'v')}});
    EXPECT_EQ(look(), 1);
    EXPECT_EQ(sleeps.size(), 3u);
    EXPECT_EQ(ps.contentSwitchReady, 0);
    EXPECT_EQ(fs::file_size(folder + "/Content/incoming/" + sha256Hex(std::string(100000, 'v')) + ".part"), 4096u)
        << "what came is kept for the next look";
}

TEST_F(ContentSyncTest, SetLargerThanTheDiskIsRefusedForGoodBeforeItsFirstByte) {
    const std::string hash = sha256Hex("huge");
    const std::string text = manifestText({"v1", {{uint64_t(1) << 50, hash, "Videos/huge.mp4"}}});
    server.files["content/Tovashel-Content.txt"] = text;
    EXPECT_EQ(look(), 0);
    EXPECT_TRUE(poolFetches().empty());
    const std::string state = contentSyncStatus().state;
    EXPECT_EQ(state.rfind("refused: not enough disk space: 1125899906.8 MB to fetch, ", 0), 0u) << state;
    ASSERT_EQ(contentLog().size(), 1u);
    EXPECT_EQ(contentLog()[0].rfind("Content Sync Refused Version v1, not enough disk space: ", 0), 0u);
    EXPECT_TRUE(ContentStore(folder).isRefused(ContentStore::setId(text))) << "no room can ever come";
    resetContentSync();
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(contentSyncStatus().state, "refused: version v1 was refused before");
}

// Taken, such a set would pause the slides, and at the next start the player
// would stop at its box, never to look again.
TEST_F(ContentSyncTest, VersionThatWouldLeaveTheSlideShowEmptyIsRefusedBeforeAByteOfItsMedia) {
    ps.SLIDE_SHOW = 10;
    ps.VIDEO_SHOW = 0;
    ps.USE_STANDARD_SLIDE_PLAYLIST = 1;
    publish("v1", {{"Videos/a.mp4", "a video"}, {"Tovashel.ssl", "gone.jpg\r\n"}});
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(poolFetches(), Lines{sha256Hex("gone.jpg\r\n") + " from 0"}) << "the list alone";
    EXPECT_EQ(contentSyncStatus().state, "refused: no slides for SLIDE_SHOW");
    EXPECT_EQ(ps.contentSwitchReady, 0);
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(contentLog(), Lines{"Content Sync Refused Version v1, no slides for SLIDE_SHOW"});
    EXPECT_EQ(readFile(folder + "/Slides/old.jpg"), "old slide");

    publish("v2", {{"Slides/new.jpg", "new slide"}, {"Tovashel.ssl", "new.jpg\r\n"}});
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(ps.contentSwitchReady, 1);
}

// The head office's upload of the manifest is not one step: a look may read
// it half-written, and must take it once it is whole.
TEST_F(ContentSyncTest, ManifestReadWhileItWasStillBeingUploadedIsReadAgainAtTheNextLook) {
    const std::string whole = publish("v1", {{"Slides/new.jpg", "new slide"}});
    const std::pair<std::string, std::string> parts[] = {
        {whole.substr(0, whole.rfind("end ")), "refused: not whole"},
        {whole.substr(0, whole.size() - 3) + "00\n", "refused: end line does not match"},
    };
    for (const auto& [part, state] : parts) {
        server.files["content/Tovashel-Content.txt"] = part;
        for (int again = 0; again < 2; ++again) {
            EXPECT_EQ(look(), 0);
            EXPECT_EQ(contentSyncStatus().state, state) << "read again, never refused for good";
            EXPECT_EQ(ps.contentSwitchReady, 0);
        }
    }
    EXPECT_FALSE(fs::exists(folder + "/Content/refused"));
    server.files["content/Tovashel-Content.txt"] = whole;
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(ps.contentSwitchReady, 1);
    EXPECT_EQ(contentLog(), (Lines{"Content Sync Refused Version v1, not whole",
                                   "Content Sync Refused Version v1, end line does not match",
                                   "Content Sync Fetching Version v1, 1 Files, 0.0 MB"}));
}

// What is refused for good is that manifest, not its version text.
TEST_F(ContentSyncTest, CorrectedManifestUnderTheSameVersionTextIsReadOnItsMerits) {
    std::string upward = "Tovashel-Content 1\nversion v2\n9 " + sha256Hex("new slide") + " Slides/../Tovashel.Set\n";
    upward += "end 1 " + sha256Hex(upward) + "\n";
    server.files["content/Tovashel-Content.txt"] = upward;
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(contentSyncStatus().state, "refused: bad path: Slides/../Tovashel.Set");
    resetContentSync();
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(contentSyncStatus().state, "refused: version v2 was refused before");
    publish("v2", {{"Slides/new.jpg", "new slide"}});
    EXPECT_EQ(look(), 0);
    EXPECT_EQ(ps.contentSwitchReady, 1);
}

// Seconds from 10:00:00 at which each look read the manifest, walking the
// time thread's checks second by second.
class LookTimesTest : public ContentSyncTest {
protected:
    void SetUp() override {
        ContentSyncTest::SetUp();
        changeSeams([](Seams& seams) { seams.startUploadThread = [](std::function<void()> body) { body(); }; });
        publish("v1", {{"Slides/new.jpg", "new slide"}});
    }
    std::vector<int> lookSeconds(int from, int to, const std::function<void(int)>& before = nullptr) {
        std::vector<int> at;
        for (int s = from; s < to; ++s) {
            if (before) before(s);
            const size_t reads = manifestReads();
            clock.set(2026, 12, 14, 10, s / 60, s % 60);
            checkContentSync(clock.time);
            if (manifestReads() > reads) at.push_back(s);
            // Nothing waits to be switched in: each look reads again.
            ps.contentSwitchReady = 0;
        }
        return at;
    }
};

// A building's power cut restarts its screens together: each takes its
// first look at its own second of the first five minutes, not all at once;
// but a fetch that the restart cut short goes on at once.
TEST_F(LookTimesTest, FirstLookAfterAStartComesAtTheSitesOwnSecondOfTheFirstFiveMinutes) {
    const struct {
        const char* site;
        bool cutFetch;
        int expected;
    } cases[] = {
        {"Main Street", false, contentOffsetSeconds("Main Street", 5)},
        {"Store 041", false, contentOffsetSeconds("Store 041", 5)},
        {"Store 042", false, contentOffsetSeconds("Store 042", 5)},
        {"Store 042", true, 0},
    };
    std::vector<int> firsts;
    for (const auto& c : cases) {
        copyText(ps.SITE_ID_STRING, c.site);
        ps.contentDueAt = 0.0;
        server.calls.clear();
        fs::remove_all(folder + "/Content");
        if (c.cutFetch) {
            fs::create_directories(folder + "/Content/incoming");
            writeFile(folder + "/Content/incoming/" + sha256Hex("new slide") + ".part", "new");
        }
        const std::vector<int> at = lookSeconds(0, 300);
        ASSERT_FALSE(at.empty()) << c.site;
        EXPECT_EQ(at.front(), c.expected) << c.site;
        firsts.push_back(at.front());
    }
    EXPECT_NE(firsts[1], firsts[2]) << "sites named alike look apart";
}

TEST_F(LookTimesTest, LookThatMeetsANightlyOrAStatusRunIsTriedAgainWithinAMinute) {
    ASSERT_EQ(lookSeconds(0, 300).size(), 1u);
    LocalTime walkStart = clock.time;
    walkStart.minute = walkStart.second = 0;
    const int due = static_cast<int>(ps.contentDueAt - std::llround(encodeDateTime(walkStart) * 86400.0));
    ASSERT_GT(due, 300);
    // The nightly run goes first, and the look comes within a minute, not an interval later.
    std::vector<int> at = lookSeconds(due - 5, due + 120, [&](int s) { ps.transferThreadRunning = s == due; });
    EXPECT_EQ(at, std::vector<int>{due + 30});
    ps.transferThreadRunning = 0;

    // A status run holds the connection when the look comes: again within a minute.
    ps.contentDueAt = 0.0;
    const int start = 3000, first = start + contentOffsetSeconds(ps.SITE_ID_STRING, 5);
    std::unique_lock<std::mutex> status(ftpConnectionLock(), std::defer_lock);
    at = lookSeconds(start, first + 61, [&](int s) {
        if (s == start) status.lock();
        if (s == first + 1) status.unlock();
    });
    ASSERT_EQ(at.size(), 1u) << "the look that met the status run read nothing";
    EXPECT_GT(at.front(), first);
    EXPECT_LE(at.front(), first + 60);
}

TEST_F(ContentSyncTest, LooksComeAtTheSitesOwnOffsetApartFromItsStatusRuns) {
    ps.STATUS_UPLOAD_MINUTES = 15;
    EXPECT_NE(contentOffsetSeconds("Main Street", 15), statusOffsetSeconds("Main Street", 15));
    EXPECT_NE(contentOffsetSeconds("Store 041", 15), contentOffsetSeconds("Store 042", 15));
    // No look at all without a path, at any second of a day.
    ps.CONTENT_SYNC_PATH[0] = '\0';
    for (int s = 0; s < 3600; s += 7) {
        clock.set(2026, 12, 14, 10, s / 60, s % 60);
        checkContentSync(clock.time);
    }
    EXPECT_TRUE(server.calls.empty());
}

}  // namespace
