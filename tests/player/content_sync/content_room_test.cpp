// The disk's room for a new set, on a file system of its own: the logs keep
// a share of the disk, the previous set goes only when that makes room, and
// a set that cannot fit now is one line however its figures move.
#include <sys/statvfs.h>

#include <filesystem>
#include <string>

#include "player/content_sync/content_look.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/content_switch.h"
#include "player/content_sync/sync_state.h"
#include "support/small_tmpfs.h"

#include "content_sync_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMiB = 1u << 20;

class ContentRoomTest : public ContentSyncTest {
protected:
    void SetUp() override {
        ContentSyncTest::SetUp();
        small = folder + "/small";
        fs::create_directories(small);
        disk = std::make_unique<SmallTmpfs>(small, "300m");
        if (!disk->mounted()) GTEST_SKIP() << "no tmpfs of our own: " << disk->error();
        copyText(ps.programFolder, small.c_str());
        for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) fs::create_directories(small + "/" + sub);
        writeFile(small + "/Slides/old.jpg", "old slide");
    }
    void TearDown() override {
        disk.reset();
        ContentSyncTest::TearDown();
    }

    uint64_t freeBytes() const {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(small.c_str(), &info), 0);
        return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    }
    uint64_t reserve() const {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(small.c_str(), &info), 0);
        return reservedBytes(static_cast<uint64_t>(info.f_blocks) * info.f_frsize);
    }
    // Fills the disk until `room` bytes are free beyond the logs' share.
    void leaveRoom(uint64_t room) {
        const uint64_t wanted = reserve() + room;
        ASSERT_GT(freeBytes(), wanted);
        writeFile(small + "/filler", std::string(freeBytes() - wanted, 'f'));
    }
    // Takes a version in: one look and the switch.
    void take(const std::string& version, const Files& files) {
        publish(version, files);
        ASSERT_EQ(look(), 0) << contentSyncStatus().state;
        ASSERT_TRUE(switchToReadyContent()) << contentSyncStatus().state;
    }

    std::string small;
    std::unique_ptr<SmallTmpfs> disk;
};

// The new set takes s.mp4 from the previous set and fetches n.mp4; to make
// room the previous set must go, which once took s.mp4 with it and the
// fetch failed for want of it, the rollback set gone too.
TEST_F(ContentRoomTest, FilesTheNewSetTakesFromThePreviousSetOutliveItWhenItGoesForRoom) {
    const std::string shared(2 * kMiB, 's'), onlyOld(8 * kMiB, 'a'), added(12 * kMiB, 'n');
    take("v1", {{"Videos/a.mp4", onlyOld}, {"Videos/s.mp4", shared}});
    take("v2", {{"Slides/x.jpg", "x"}});
    // Room for n.mp4 only once a.mp4 is gone.
    leaveRoom(added.size() - 5 * kMiB);
    publish("v3", {{"Videos/n.mp4", added}, {"Videos/s.mp4", shared}});
    ASSERT_EQ(look(), 0) << contentSyncStatus().state;
    EXPECT_EQ(poolFetches().back(), sha256Hex(added) + " from 0");
    ASSERT_TRUE(switchToReadyContent()) << contentSyncStatus().state;
    EXPECT_EQ(readFile(small + "/Videos/s.mp4"), shared);
    EXPECT_EQ(readFile(small + "/Videos/n.mp4"), added);
}

TEST_F(ContentRoomTest, WhenTheRoomIsStillShortThePreviousSetStaysAndTheVersionWaits) {
    const std::string shared(2 * kMiB, 's'), onlyOld(8 * kMiB, 'a'), added(12 * kMiB, 'n');
    take("v1", {{"Videos/a.mp4", onlyOld}, {"Videos/s.mp4", shared}});
    take("v2", {{"Slides/x.jpg", "x"}});
    const std::string previous = ContentStore(small).previousSetId();
    ASSERT_FALSE(previous.empty());
    // The previous set's 10 MB would make room, its 8 MB not s.mp4 counted.
    leaveRoom(added.size() - 9 * kMiB);
    publish("v3", {{"Videos/n.mp4", added}, {"Videos/s.mp4", shared}});
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(contentSyncStatus().state.rfind("refused: not enough disk space: 12.6 MB to fetch, ", 0), 0u)
        << contentSyncStatus().state;
    EXPECT_EQ(ContentStore(small).previousSetId(), previous);
    EXPECT_EQ(readFile(small + "/Content/sets/" + previous + "/Videos/a.mp4"), onlyOld);
    EXPECT_EQ(ps.contentSwitchReady, 0);
}

TEST_F(ContentRoomTest, NotEnoughRoomIsOneLineForTheVersionWhileItsFiguresMove) {
    leaveRoom(10 * kMiB);
    publish("v1", {{"Videos/big.mp4", std::string(20 * kMiB, 'b')}});
    ASSERT_EQ(look(), 0);
    const std::string first = contentSyncStatus().state;
    writeFile(small + "/more", std::string(kMiB, 'm'));
    ASSERT_EQ(look(), 0);
    const std::string second = contentSyncStatus().state;
    EXPECT_EQ(first.rfind("refused: not enough disk space: 21.0 MB to fetch, ", 0), 0u) << first;
    EXPECT_NE(first, second) << "the status carries the figures as they are";
    const Lines log = contentLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Content Sync Refused Version v1, " + first.substr(9));
    EXPECT_TRUE(poolFetches().empty());
    // Room comes: the version is taken, nothing was refused for good.
    fs::remove(small + "/filler");
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(ps.contentSwitchReady, 1);
}

// Another process fills the disk while a set comes: the fetch stops at the
// logs' room (once it took the file system to 0 bytes free and then switched
// the set in), keeps what came, and goes on once there is room again.
TEST_F(ContentRoomTest, FetchStopsAtTheLogsRoomWhenTheDiskFillsMeanwhileAndGoesOnLater) {
    const std::string big(20 * kMiB, 'b');
    leaveRoom(30 * kMiB);
    publish("v1", {{"Videos/big.mp4", big}});
    bool filled = false;
    server.onDownloadPiece = [&](int64_t handed) {
        if (filled || handed < static_cast<int64_t>(4 * kMiB)) return;
        filled = true;
        writeFile(small + "/other", std::string(22 * kMiB, 'o'));
    };
    ASSERT_EQ(look(), 0);
    EXPECT_GE(freeBytes() + kMiB, reserve()) << "no more than a piece beyond the floor";
    const std::string part = small + "/Content/incoming/" + sha256Hex(big) + ".part";
    const uint64_t kept = fs::file_size(part);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, big.size());
    EXPECT_EQ(contentSyncStatus().state.rfind("refused: not enough disk space: ", 0), 0u) << contentSyncStatus().state;
    EXPECT_EQ(ps.contentSwitchReady, 0);
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(contentLog().size(), 2u) << "the fetch's line, then one for the room";

    fs::remove(small + "/other");
    ASSERT_EQ(look(), 0);
    EXPECT_EQ(poolFetches().back(), sha256Hex(big) + " from " + std::to_string(kept));
    EXPECT_EQ(ps.contentSwitchReady, 1);
}

}  // namespace
