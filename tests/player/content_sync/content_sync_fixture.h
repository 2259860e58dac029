// A program folder with its content folders, an FTP server held in memory
// and the content sync's state reset: what a look fetches, what it refuses,
// and how the program folder changes when the show takes the new set.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "player/content_sync/content_look.h"
#include "player/content_sync/sync_state.h"
#include "support/transfer_fixture.h"

using Files = std::vector<std::pair<std::string, std::string>>;  // path, bytes

class ContentSyncTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ps.transferRequested = 0;
        copyText(ps.CONTENT_SYNC_PATH, "content");
        clock.set(2026, 12, 14, 10, 0, 0);
        resetContentSync();
        for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) {
            std::filesystem::create_directories(folder + "/" + sub);
        }
        writeFile(folder + "/Slides/old.jpg", "old slide");
    }
    void TearDown() override {
        resetContentSync();
        TransferTest::TearDown();
    }

    // Publishes the files as the head office's tool does: each in the pool
    // under its hash, then the manifest.
    std::string publish(const std::string& version, const Files& files) {
        ContentManifest manifest{version, {}};
        for (const auto& [path, bytes] : files) {
            const std::string hash = sha256Hex(bytes);
            server.files["content/pool/" + hash] = bytes;
            manifest.files.push_back({bytes.size(), hash, path});
        }
        server.files["content/Tovashel-Content.txt"] = manifestText(manifest);
        return manifestText(manifest);
    }

    int look() { return runContentLook(clock.time); }

    // The files the looks fetched from the pool, in order.
    Lines poolFetches() const {
        Lines out;
        for (const std::string& call : server.calls) {
            if (call.rfind("RETR content/pool/", 0) == 0) out.push_back(call.substr(18));
        }
        return out;
    }
    size_t manifestReads() const {
        size_t n = 0;
        for (const std::string& call : server.calls) n += call.rfind("RETR content/Tovashel-Content.txt", 0) == 0;
        return n;
    }
    Lines contentLog() const {
        Lines out;
        for (const std::string& text : programLogTexts()) {
            if (text.rfind("Content Sync", 0) == 0) out.push_back(text);
        }
        return out;
    }
    bool isLink(const std::string& path) const {
        return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
    }
    std::string sets() const { return folder + "/Content/sets"; }
};
