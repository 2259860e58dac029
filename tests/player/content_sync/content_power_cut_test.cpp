// A player killed (kill -9) at any moment of a content change: after the
// restart the show's folders hold one whole set, the old or the new, and
// the next look ends the change.
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "player/content_sync/content_look.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/content_switch.h"
#include "player/content_sync/sync_state.h"
#include "support/transfer_fixture.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;  // path under the program folder -> bytes

const char* gKillAt = nullptr;
int gKillAfter = 0;  // occurrences of the moment to let pass first

void killAtMoment(const char* moment) {
    if (std::string(moment) == gKillAt && gKillAfter-- == 0) ::kill(::getpid(), SIGKILL);
}

class ContentPowerCutTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ps.transferRequested = 0;
        copyText(ps.CONTENT_SYNC_PATH, "content");
        clock.set(2026, 12, 14, 10, 0, 0);
        resetContentSync();
        for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) fs::create_directories(folder + "/" + sub);
        for (const auto& [path, bytes] : oldSet) writeFile(folder + "/" + path, bytes);
        std::string big(300000, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 % 253);
        newSet = {{"Slides/one.jpg", "new one"}, {"Videos/big.mp4", big}, {"Tovashel.svl", "big.mp4\r\n"}};
        ContentManifest manifest{"v1", {}};
        for (const auto& [path, bytes] : newSet) {
            server.files["content/pool/" + sha256Hex(bytes)] = bytes;
            manifest.files.push_back({bytes.size(), sha256Hex(bytes), path});
        }
        server.files["content/Tovashel-Content.txt"] = manifestText(manifest);
    }
    void TearDown() override {
        resetContentSync();
        TransferTest::TearDown();
    }

    // What the show reads under its eight names, through any links.
    Tree shown() const {
        Tree tree;
        for (const char* name : kShowNames) {
            const fs::path root = fs::path(folder) / name;
            if (fs::is_regular_file(root)) tree[name] = readFile(root);
            if (!fs::is_directory(root)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                if (entry.is_regular_file()) tree[entry.path().lexically_relative(folder).string()] = readFile(entry.path());
            }
        }
        return tree;
    }

    void changeContent() {
        runContentLook(clock.time);
        switchToReadyContent();
    }

    Tree oldSet = {{"Slides/old.jpg", "old slide"}, {"Videos/old.mp4", "old video"}};
    Tree newSet;
};

TEST_F(ContentPowerCutTest, KilledAtEachMomentTheFoldersHoldOneWholeSetAndTheChangeEndsAfterTheRestart) {
    struct Case {
        const char* moment;
        int after;
        bool newSetShown;    // what the show reads right after the restart
        bool resumesMidFile;
    } cases[] = {
        {"piece written", 20, false, true},  // in the middle of the large file
        {"file kept", 0, false, false},      // after a file
        {"set made", 0, false, false},       // after the last check
        {"name moved", 1, false, false},     // at the switch, the old folders half moved
        {"current replaced", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        fs::remove_all(folder + "/Content");
        for (const char* name : kShowNames) fs::remove_all(fs::path(folder) / name);
        for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) fs::create_directories(folder + "/" + sub);
        for (const auto& [path, bytes] : oldSet) writeFile(folder + "/" + path, bytes);
        resetContentSync();
        server.calls.clear();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gKillAt = c.moment;
            gKillAfter = c.after;
            contentStepHook = killAtMoment;
            changeContent();
            ::_exit(3);  // the moment never came
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit " << WEXITSTATUS(status);

        // The restart: the folders first, then the show reads them.
        resetContentSync();
        EXPECT_EQ(recoverContentFolders(), "");
        EXPECT_EQ(shown(), c.newSetShown ? newSet : oldSet);

        server.calls.clear();
        changeContent();
        EXPECT_EQ(shown(), newSet);
        EXPECT_EQ(contentSyncStatus().version, "v1");
        bool resumed = false;
        for (const std::string& call : server.calls) {
            resumed |= call.rfind("RETR content/pool/" + sha256Hex(newSet["Videos/big.mp4"]), 0) == 0 &&
                       call.find(" from 0") == std::string::npos;
        }
        EXPECT_EQ(resumed, c.resumesMidFile);
    }
}

}  // namespace
