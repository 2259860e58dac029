// New content reaches the show between two items: the time thread's own
// look fetches it, and the item on the screen plays to its end before the
// show reads the new set.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "player/content_sync/sync_state.h"
#include "player/schedule/video_presentation.h"
#include "support/fake_ftp_client.h"
#include "support/time_thread_fixture.h"

namespace fs = std::filesystem;

namespace {

class ContentSwitchTest : public TimeThreadTest {
protected:
    void SetUp() override {
        TimeThreadTest::SetUp();
        copyText(ps.SITE_ID_STRING, "Main Street");
        copyText(ps.CONTENT_SYNC_PATH, "content");
        resetContentSync();
        // Each look runs in place, within the pass that starts it.
        changeSeams([this](Seams& seams) {
            seams.ftpClient = &server;
            seams.startUploadThread = [](std::function<void()> body) { body(); };
        });
        // Each case's first look comes at its first pass, 12:00:00, as after a
        // start that a cut fetch follows: when it comes after a plain start
        // is the looks' own matter, not the switch's.
        LocalTime first;
        first.year = 2026;
        first.month = 12;
        first.day = 13;
        first.hour = 12;
        ps.contentDueAt = static_cast<double>(std::llround(encodeDateTime(first) * 86400.0));
    }
    void TearDown() override {
        resetContentSync();
        TimeThreadTest::TearDown();
    }

    void publish(const std::string& version, const std::vector<std::string>& paths) {
        ContentManifest manifest{version, {}};
        for (const std::string& path : paths) {
            const std::string bytes = version + " " + path;
            server.files["content/pool/" + sha256Hex(bytes)] = bytes;
            manifest.files.push_back({bytes.size(), sha256Hex(bytes), path});
        }
        server.files["content/Tovashel-Content.txt"] = manifestText(manifest);
    }

    std::vector<std::string> switchLines() const {
        std::vector<std::string> out;
        for (const std::string& text : programLogTexts()) {
            if (text.rfind("Content Sync Switched", 0) == 0) out.push_back(text);
        }
        return out;
    }

    FakeFtpClient server;
};

TEST_F(ContentSwitchTest, SlideOnTheScreenKeepsItsTimeAndTheNextComesFromTheNewSet) {
    configure(10, 0);
    addFiles("Slides", {"A.jpg", "B.jpg"});
    fillLists();
    publish("v1", {"Slides/N1.jpg", "Slides/N2.jpg"});
    thread.beginShow();
    ASSERT_EQ(showLogNames(), std::vector<std::string>{"A.jpg"});

    // The first pass looks at once and gets the set ready; the slide on the
    // screen still has its ten seconds.
    const std::vector<int> shownAt = walkNoting(12, 0, 0, 25, [this] { return surface.shown().size(); });
    EXPECT_EQ(shownAt, (std::vector<int>{9, 19}));
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"A.jpg", "N1.jpg", "N2.jpg"}));
    EXPECT_EQ(surface.shown().back(), "JPEG " + path("Slides", "N2.jpg"));
    EXPECT_EQ(readFile(path("Slides", "N1.jpg")), "v1 Slides/N1.jpg");
    EXPECT_EQ(switchLines(), std::vector<std::string>{"Content Sync Switched To Version v1"});
    EXPECT_EQ(ps.contentSwitchReady, 0);
}

// A new screen that content sync is to fill: the show waits, black, and
// begins with the first set.
TEST_F(ContentSwitchTest, EmptyShowBeginsWithTheFirstSet) {
    configure(10, 0);
    fillLists();
    publish("v1", {"Slides/N1.jpg"});
    thread.beginShow();
    EXPECT_TRUE(showLogNames().empty());
    EXPECT_EQ(statuses("Waiting For The First Content"), 1u);
    walk(12, 0, 0, 25);
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"N1.jpg", "N1.jpg"}));
    EXPECT_EQ(switchLines(), std::vector<std::string>{"Content Sync Switched To Version v1"});
}

TEST_F(ContentSwitchTest, PlayingVideoEndsBeforeTheFirstVideoOfTheNewSetOpens) {
    configure(0, -1);
    addFiles("Videos", {"a.mp4", "b.mp4"});
    fillLists();
    publish("v2", {"Videos/n.mp4"});
    thread.beginShow();
    walk(12, 0, 0, 3);
    ASSERT_EQ(ps.videoFinished, 0) << "a video of the old set plays";
    ASSERT_EQ(ps.contentSwitchReady, 1) << "the new set waits";
    walk(12, 0, 3, 20);
    EXPECT_TRUE(switchLines().empty()) << "no switch while the video plays";
    const std::string playing = surface.fileName;
    EXPECT_NE(playing.find("/Videos/a.mp4"), std::string::npos) << playing;

    surface.state = kSurfaceStopped;
    finishVideo();
    walk(12, 0, 23, 1);
    EXPECT_EQ(switchLines(), std::vector<std::string>{"Content Sync Switched To Version v2"});
    EXPECT_EQ(surface.fileName, path("Videos", "n.mp4"));
    EXPECT_EQ(showLogNames(), (std::vector<std::string>{"a.mp4", "n.mp4"}));
}

}  // namespace
