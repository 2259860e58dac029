// The content switch: a version of several files, one large, fetched at a
// cap from the test FTP server on the guest's own loopback, made a set and
// switched to, cut anywhere. After the cut the show must read one whole set,
// the old or the new, and the restarted player must go on from the bytes it
// kept and end with the new set whole.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/content_manifest.h"
#include "common/durable_file.h"
#include "common/sha256.h"
#include "guest.h"
#include "guest_ftp.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/content_sync/content_look.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/content_switch.h"
#include "player/content_sync/sync_state.h"
#include "player/log/program_log.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;  // path under the program folder -> bytes

constexpr int kCapKbps = 1500;
constexpr size_t kBigSize = 6 * 1024 * 1024;

// The events in the order a boot reaches them; the host names the last one
// it saw before the cut. The pieces are those of the whole fetch, counted;
// the look fetches the files in the manifest's order, the large one last
// (its path sorts last), so the small files are kept before its pieces.
const std::vector<std::string> kEvents = {"none",       "ready",      "look-begin", "piece-1",         "file-kept",
                                          "piece-100",  "piece-250",  "piece-kept", "big-kept",        "set-made",
                                          "name-moved", "current-replaced",         "switch-done",     "end"};

Tree oldSet() { return {{"Slides/old1.jpg", "old slide one"}, {"Slides/old2.jpg", "old slide two"}, {"Videos/old.mp4", "old video"}}; }

Tree newSet() {
    std::string big(kBigSize, '\0');
    uint32_t x = 2463534242u;
    for (char& c : big) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return {{"Slides/one.jpg", std::string(40000, 'a')},
            {"Slides/two.jpg", std::string(90000, 'b')},
            {"Videos/big.mp4", big},
            {"Tovashel.svl", "big.mp4\r\n"}};
}

void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

int gPieces = 0;
std::string gBigFile;  // where the large file is once it was kept whole
bool gBigKept = false;
void reportStep(const char* moment) {
    const std::string m = moment;
    if (m == "piece written") {
        ++gPieces;
        if (gPieces == 1 || gPieces == 100 || gPieces == 250) report("piece-" + std::to_string(gPieces));
    } else if (m == "piece kept") {
        report("piece-kept");
    } else if (m == "file kept") {
        const bool big = !gBigKept && ::access(gBigFile.c_str(), F_OK) == 0;
        gBigKept = gBigKept || big;
        report(big ? "big-kept" : "file-kept");
    } else if (m == "set made") {
        report("set-made");
    } else if (m == "name moved") {
        report("name-moved");
    } else if (m == "current replaced") {
        report("current-replaced");
    }
}

class ContentScenario {
public:
    explicit ContentScenario(const Options& o) : options(o), old_(oldSet()), new_(newSet()) {}

    int run() {
        usePlayerFolder(options.folder);
        if (!startServer()) return 2;
        return runBoot(options, problems, [this] { check(); }, [this] { steps(); });
    }

private:
    const Options& options;
    const Tree old_, new_;
    std::vector<std::string> problems;
    GuestFtp ftp;
    std::string bigHash;

    // The head office's side, on the guest's memory: the pool and the
    // manifest as the publishing tool leaves them.
    bool startServer() {
        const std::string root = "/run/ftp";
        ContentManifest manifest{"v1", {}};
        for (const auto& [path, bytes] : new_) {
            const std::string hash = sha256Hex(bytes);
            writeFile(root + "/content/pool/" + hash, bytes);
            manifest.files.push_back({bytes.size(), hash, path});
            if (path == "Videos/big.mp4") bigHash = hash;
        }
        writeFile(root + "/content/Tovashel-Content.txt", manifestText(manifest));
        if (!ftp.start(root)) return false;
        copyText(ps.CONTENT_SYNC_PATH, "content");
        ps.CONTENT_SYNC_KBPS = kCapKbps;
        ps.CONTENT_SYNC_FROM_HOUR = -1;
        ps.CONTENT_SYNC_UNTIL_HOUR = -1;
        Seams seams = ftp.seams();
        installSeams(seams);
        return true;
    }

    // What the show reads under its eight names, through any links.
    Tree shown() const {
        Tree tree;
        for (const char* name : kShowNames) {
            const fs::path root = fs::path(options.folder) / name;
            std::error_code ec;
            bool exists = false;
            if (fs::is_regular_file(root, ec)) tree[name] = readWhole(root, exists);
            if (!fs::is_directory(root, ec)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
                if (entry.is_regular_file()) {
                    tree[entry.path().lexically_relative(options.folder).string()] = readWhole(entry.path(), exists);
                }
            }
        }
        return tree;
    }

    std::string describe(const Tree& tree) const {
        std::string text;
        for (const auto& [path, bytes] : tree) {
            const auto o = old_.find(path);
            const auto n = new_.find(path);
            const char* which = o != old_.end() && o->second == bytes   ? "old"
                                : n != new_.end() && n->second == bytes ? "new"
                                                                        : "neither";
            text += (text.empty() ? "" : ", ") + path + " (" + std::to_string(bytes.size()) + " bytes, " + which + ")";
        }
        return text.empty() ? "nothing" : text;
    }

    void changeContent() {
        runContentLook(localClock().now());
        switchToReadyContent();
    }

    void check() {
        const int last = eventRank(kEvents, options.last);
        if (last < 0) {
            problems.push_back("unknown last event " + options.last);
            return;
        }
        resetContentSync();
        // The restart's first step, before the show reads its folders.
        const std::string recovered = recoverContentFolders();
        if (!recovered.empty()) problems.push_back("the recovery said: " + recovered);
        const Tree now = shown();
        const bool isOld = now == old_, isNew = now == new_;
        if (!isOld && !isNew) problems.push_back("the show reads neither whole set: " + describe(now));
        // The switch ends with the sync of the link's folder, after the link
        // was replaced.
        if (isOld && last >= eventRank(kEvents, "switch-done")) {
            problems.push_back("the show reads the old set although the switch had ended before the cut");
        }

        // What the fetch kept of the large file is what the server sent.
        const std::string part = options.folder + "/Content/incoming/" + bigHash + ".part";
        bool exists = false;
        const std::string kept = readWhole(part, exists);
        const size_t keptBytes = exists ? kept.size() : 0;
        if (exists && new_.at("Videos/big.mp4").compare(0, kept.size(), kept) != 0) {
            problems.push_back("the " + std::to_string(kept.size()) + " bytes kept of big.mp4 are not those the server sent");
        }

        // Once the fetch had synced its first 4 MB, they are kept whatever
        // came after.
        bool whole = false;
        readWhole(options.folder + "/Content/incoming/" + bigHash, whole);
        if (!isNew && !whole && last >= eventRank(kEvents, "piece-kept") && last < eventRank(kEvents, "set-made") &&
            keptBytes < (4u << 20)) {
            problems.push_back("only " + std::to_string(keptBytes) +
                               " bytes of big.mp4 are kept although its first 4 MB had been synced");
        }

        // The restarted player carries on: the look goes on from the bytes
        // kept and the show takes the new set.
        const size_t commandsBefore = ftp.server.commands().size();
        for (int look = 0; look < 3 && shown() != new_; ++look) changeContent();
        if (shown() != new_) problems.push_back("after the restart the show reads " + describe(shown()) + ", not the new set");
        if (keptBytes > 0 && keptBytes < kBigSize && !isNew) {
            const std::vector<std::string> commands = ftp.server.commands();
            bool resumed = false;
            for (size_t i = commandsBefore; i < commands.size(); ++i) {
                resumed |= commands[i] == "REST " + std::to_string(keptBytes);
            }
            if (!resumed) {
                problems.push_back("the fetch did not go on from the " + std::to_string(keptBytes) + " bytes kept");
            } else {
                report("resumed " + std::to_string(keptBytes));
            }
        }
    }

    // The folder as an installed player's, before its first change: the old
    // set in plain folders, no content sync yet, all of it on the disk before
    // the window of the cut opens.
    void layOldSet() {
        std::error_code ec;
        fs::remove_all(options.folder + "/Content", ec);
        for (const char* name : kShowNames) fs::remove_all(fs::path(options.folder) / name, ec);
        for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos"}) {
            fs::create_directories(options.folder + "/" + sub);
        }
        for (const auto& [path, bytes] : old_) writeFile(options.folder + "/" + path, bytes);
        ::sync();
        resetContentSync();
    }

    void steps() {
        layOldSet();
        report("ready");
        gPieces = 0;
        gBigFile = options.folder + "/Content/incoming/" + bigHash;
        gBigKept = false;
        contentStepHook = reportStep;
        report("look-begin");
        changeContent();
        contentStepHook = nullptr;
        report(shown() == new_ ? "switch-done" : "error the change did not end with the new set: " + describe(shown()));
        report("end");
    }
};

}  // namespace

int runContentScenario(const Options& options) { return ContentScenario(options).run(); }
