#include "player/content_sync/content_look.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/content_manifest.h"
#include "common/durable_file.h"
#include "common/sha256.h"
#include "common/site_files.h"
#include "player/base/ftp_client.h"
#include "player/base/ftp_connection.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/show_check.h"
#include "player/content_sync/sync_state.h"
#include "player/log/program_log.h"

namespace {

// A manifest names every file of a set on one line; far more than any
// signage program needs, far less than would hurt.
constexpr size_t kLongestManifest = 16u << 20;
// How often the state's count of fetched bytes moves on.
constexpr uint64_t kStateStep = 1u << 20;

std::string remotePath(const std::string& name) {
    std::string base = ps.CONTENT_SYNC_PATH;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.empty() ? name : base + "/" + name;
}

bool withinHours(int hour) {
    const int from = ps.CONTENT_SYNC_FROM_HOUR;
    const int until = ps.CONTENT_SYNC_UNTIL_HOUR;
    if (from < 0) return true;
    return from < until ? hour >= from && hour < until : hour >= from || hour < until;
}

std::string hoursText() {
    return formatText("%02d-%02d", ps.CONTENT_SYNC_FROM_HOUR, ps.CONTENT_SYNC_UNTIL_HOUR);
}

std::string megabytes(uint64_t bytes) { return formatText("%.1f MB", static_cast<double>(bytes) / 1e6); }

// A version refused for this look: in the log once, and the old content
// plays on. `cause` names the refusal for the one line when its words change
// from look to look.
void refuse(const std::string& version, const std::string& reason, const std::string& cause = "") {
    const std::string shown = version.empty() ? "(unknown)" : version;
    noteSyncOnce(version, formatText("Content Sync Refused Version %s, %s", shown.c_str(), reason.c_str()), cause);
    setSyncState("refused: " + reason);
}

// A set that can never be taken: refused, and remembered across restarts by
// its manifest's set id.
void refuseForGood(ContentStore& store, const std::string& setId, const std::string& version,
                   const std::string& reason) {
    refuse(version, reason);
    store.markRefused(setId);
}

// A manifest read while the head office still uploads it: the next look
// reads it again.
bool mayBePassing(const std::string& reason) { return reason == "not whole" || reason == "end line does not match"; }

struct FetchPlan {
    std::vector<ManifestFile> files;  // one per hash, not held here yet
    uint64_t bytes = 0;
};

FetchPlan planFetch(ContentStore& store, const ContentManifest& manifest) {
    FetchPlan plan;
    std::set<std::string> seen;
    for (const ManifestFile& file : manifest.files) {
        if (!seen.insert(file.sha256).second) continue;
        if (!store.localCopy(file.sha256, file.size).empty()) continue;
        plan.files.push_back(file);
        plan.bytes += file.size;
    }
    return plan;
}

uint64_t partialBytes(ContentStore& store, const FetchPlan& plan) {
    uint64_t bytes = 0;
    for (const ManifestFile& file : plan.files) {
        struct stat info {};
        const std::string part = store.incomingFolder() + "/" + file.sha256 + ".part";
        if (::stat(part.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_size) <= file.size) {
            bytes += static_cast<uint64_t>(info.st_size);
        }
    }
    return bytes;
}

struct Room {
    std::string lacking;  // "" when there is room, else why not
    bool never = false;   // the set is larger than the whole disk beside the logs' room
};

// Room for the rest of the fetch beside the logs' share of the disk; the
// previous set goes when that is enough, once the files the new set takes
// from it are kept. Otherwise the previous set stays.
Room makeRoom(ContentStore& store, const ContentManifest& manifest, uint64_t needed) {
    uint64_t total = 0, free = 0;
    if (!diskSpace(ps.programFolder, total, free)) return {};
    const uint64_t wanted = needed + reservedBytes(total);
    if (free >= wanted) return {};
    if (free + store.previousSetBytes() >= wanted) {
        store.keepFromPreviousSet(manifest);
        if (free + store.previousSetBytes() >= wanted) {
            store.dropPreviousSet();
            if (diskSpace(ps.programFolder, total, free) && free >= wanted) return {};
        }
    }
    return {"not enough disk space: " + megabytes(needed) + " to fetch, " +
                megabytes(free > reservedBytes(total) ? free - reservedBytes(total) : 0) + " free beyond the logs' room",
            wanted > total};
}

// The cap over a look's whole fetch. libcurl's own cap starts afresh with
// each file and lets through at once what its first reads bring, on a fast
// link a megabyte or more: a set of slides would come at the link's full
// speed. So the look holds its pieces back itself, counted from its first
// byte across all its files, in short waits so that a stop is not kept
// waiting.
class FetchPace {
public:
    explicit FetchPace(int64_t bytesPerSecond) : rate_(bytesPerSecond) {}
    // After `size` more bytes: waits until the cap allows them. False when
    // the player stops meanwhile, or another run waits for the connection.
    bool took(size_t size) {
        if (rate_ <= 0) return true;
        const double now = currentClock().steadyMs();
        if (bytes_ == 0) startMs_ = now;
        bytes_ += size;
        constexpr double kSliceMs = 100;
        for (double wait = startMs_ + static_cast<double>(bytes_) * 1000.0 / static_cast<double>(rate_) - now;
             wait > 0; wait -= kSliceMs) {
            if (ps.stopRequested != 0 || connectionWanted()) return false;
            sleepMs(static_cast<int>(std::ceil(std::min(wait, kSliceMs))));
        }
        return true;
    }

private:
    const int64_t rate_;
    double startMs_ = 0;
    uint64_t bytes_ = 0;
};

// The disk's floor reached in the middle of a fetch: another process filled
// the disk meanwhile. What came is kept; a later look goes on.
class RoomGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A status or nightly run waits for the connection: the fetch stopped
// between two pieces, what came kept, to go on once that run is done.
class TurnGiven : public std::runtime_error {
public:
    TurnGiven() : std::runtime_error("the connection's turn given") {}
};

// "" while the disk keeps the logs' room, else why the fetch must stop.
std::string roomGone() {
    uint64_t total = 0, free = 0;
    if (!diskSpace(ps.programFolder, total, free) || free >= reservedBytes(total)) return "";
    return "not enough disk space: " + megabytes(free) + " free, the logs' room is " +
           megabytes(reservedBytes(total));
}

// Fetches one file into incoming/<sha256>, on from what an earlier look left
// of it, hashing as it arrives. False when the bytes did not match the hash
// twice (the file is then deleted); throws when the fetch failed (what came
// is kept for the next look).
bool fetchFile(FtpClient& client, ContentStore& store, FetchPace& pace, const ManifestFile& file,
               uint64_t doneBefore, uint64_t total) {
    const std::string part = store.incomingFolder() + "/" + file.sha256 + ".part";
    const std::string whole = store.incomingFolder() + "/" + file.sha256;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(part.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error(formatText("Cannot Create %s: %s", part.c_str(), std::strerror(errno)));
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat info {};
        uint64_t have = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
        if (have > file.size && ::ftruncate(fd, 0) == 0) have = 0;
        // What an earlier look fetched is hashed again from the disk, so
        // the hash covers every byte of the file as it is.
        Sha256 hash;
        std::vector<char> buffer(1u << 20);
        uint64_t read = 0;
        while (read < have) {
            const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(read));
            if (got <= 0) break;
            hash.add(buffer.data(), static_cast<size_t>(got));
            read += static_cast<uint64_t>(got);
        }
        if (read != have) throw std::runtime_error("Cannot Read " + part);
        if (::lseek(fd, static_cast<off_t>(have), SEEK_SET) < 0) throw std::runtime_error("Cannot Seek " + part);
        uint64_t nextState = 0;
        const auto showProgress = [&] {
            setSyncState(formatText("fetching %llu of %llu bytes", static_cast<unsigned long long>(doneBefore + have),
                                static_cast<unsigned long long>(total)));
        };
        showProgress();
        bool writeFailed = false, overrun = false, turnGiven = false;
        std::string noRoom;
        const auto fetchRest = [&] {
            client.download(remotePath("pool/" + file.sha256), static_cast<int64_t>(have),
                            static_cast<int64_t>(ps.CONTENT_SYNC_KBPS) * 1024, [&](const char* data, size_t size) {
                                // More than the manifest says is a wrong file:
                                // stopped here rather than filling the disk.
                                if (have + size > file.size) {
                                    overrun = true;
                                    return false;
                                }
                                if (ps.stopRequested != 0) return false;
                                if (connectionWanted()) {
                                    turnGiven = true;
                                    return false;
                                }
                                if (!writeAll(fd, std::string(data, size))) {
                                    writeFailed = true;
                                    return false;
                                }
                                hash.add(data, size);
                                have += size;
                                noteContentStep("piece written");
                                if (have >= nextState) {
                                    nextState = have + kStateStep;
                                    showProgress();
                                    // The room was there before the first
                                    // byte; it must stay while they come.
                                    noRoom = roomGone();
                                    if (!noRoom.empty()) return false;
                                }
                                if (pace.took(size)) return true;
                                turnGiven = ps.stopRequested == 0;
                                return false;
                            });
        };
        try {
            try {
                fetchRest();
            } catch (const FtpResumeRefused&) {
                // A server that will not go on from a byte: the file comes
                // again from its first, at once, or it would never come.
                if (have == 0 || ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) throw;
                have = 0;
                hash.restart();
                fetchRest();
            }
        } catch (const std::exception&) {
            if (!overrun && noRoom.empty() && !turnGiven) throw;
        }
        if (!noRoom.empty()) throw RoomGone(noRoom);
        if (turnGiven) {
            // The status run that takes the connection reports the bytes so far.
            showProgress();
            throw TurnGiven();
        }
        if (writeFailed) throw std::runtime_error("Cannot Write " + part);
        if (have == file.size && hash.hex() == file.sha256) {
            if (::fsync(fd) != 0 || ::rename(part.c_str(), whole.c_str()) != 0 ||
                !syncFolder(store.incomingFolder())) {
                throw std::runtime_error("Cannot Keep " + whole);
            }
            noteContentStep("file kept");
            return true;
        }
        // Not the file the manifest names: once more from its first byte.
        ::unlink(part.c_str());
    }
    return false;
}

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// One file's fetch as a step of the look: a failure names the version and
// the file, not only its hash; a disk that filled meanwhile ends it with
// `noRoom` said.
bool fetchStep(FtpClient& client, ContentStore& store, FetchPace& pace, const ContentManifest& manifest,
               const ManifestFile& file, uint64_t doneBefore, uint64_t total, std::string& noRoom) {
    try {
        return fetchFile(client, store, pace, file, doneBefore, total);
    } catch (const RoomGone& e) {
        noRoom = e.what();
        return false;
    } catch (const TurnGiven&) {
        throw;
    } catch (const std::exception& e) {
        throw StepFailed("Fetch", "Version " + manifest.version + ", " + file.path + ": " + ftpErrorText(e));
    }
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the connection to the status or nightly run that waits for it, so
// that status keeps its period and the nightly proof of play its night
// during a long fetch, then takes it back and logs in again.
void giveTurn(FtpClient& client, std::unique_lock<std::mutex>& connection) {
    client.disconnect();
    ps.contentConnected = 0;
    connection.unlock();
    // The waiting run takes the lock at its next try; only then does the
    // look queue behind it.
    for (int i = 0; i < 50 && connectionWanted() && ps.stopRequested == 0; ++i) sleepMs(100);
    connection.lock();
    ps.contentConnected = 1;
    step("Connect", [&] {
        applyFtpSettings();
        client.connect();
    });
}

// The bytes of the lists of the set that the show reads, by their paths:
// from the set when it is made, from a copy here, or fetched first of all
// the set's files. False when the look ends here (its state set).
bool readShowLists(FtpClient& client, std::unique_lock<std::mutex>& connection, ContentStore& store, FetchPace& pace,
                   const std::string& id, const ContentManifest& manifest, const LocalTime& now,
                   std::map<std::string, std::string>& lists) {
    for (const std::string& path : listsTheShowReads()) {
        const auto file = std::find_if(manifest.files.begin(), manifest.files.end(),
                                       [&](const ManifestFile& f) { return f.path == path; });
        if (file == manifest.files.end()) continue;
        std::string copy = store.setExists(id) ? store.contentFolder() + "/sets/" + id + "/" + path
                                               : store.localCopy(file->sha256, file->size);
        if (copy.empty()) {
            if (!withinHours(now.hour)) {
                setSyncState("waiting for " + hoursText());
                return false;
            }
            if (!makeFolder(store.contentFolder()) || !makeFolder(store.incomingFolder())) {
                throw StepFailed("Fetch", "Cannot Make " + store.incomingFolder());
            }
            std::string noRoom;
            bool matched = false;
            for (;;) {
                if (connectionWanted()) giveTurn(client, connection);
                try {
                    matched = fetchStep(client, store, pace, manifest, *file, 0, file->size, noRoom);
                    break;
                } catch (const TurnGiven&) {
                }
            }
            if (!noRoom.empty()) {
                refuse(manifest.version, noRoom, "room");
                return false;
            }
            if (!matched) {
                refuseForGood(store, id, manifest.version, "does not match its hash: " + file->path);
                return false;
            }
            copy = store.incomingFolder() + "/" + file->sha256;
        }
        lists[path] = fileText(copy);
    }
    return true;
}

// The FTP part of a look; the caller holds the connection lock.
void look(FtpClient* client, std::unique_lock<std::mutex>& connection, const LocalTime& now) {
    ContentStore store(ps.programFolder);
    step("Connect", [&] {
        if (client == nullptr) throw std::logic_error("No FTP client installed");
        applyFtpSettings();
        client->connect();
    });
    std::string text;
    step("Manifest", [&] {
        client->download(remotePath(kManifestFileName), 0, 0, [&](const char* data, size_t size) {
            if (text.size() + size > kLongestManifest) return false;
            text.append(data, size);
            return true;
        });
    });
    const std::string id = ContentStore::setId(text);
    const ManifestReading reading = readManifest(text);
    if (store.isRefused(id)) {
        setSyncState("refused: version " + (reading.version.empty() ? "(unknown)" : reading.version) +
                     " was refused before");
        return;
    }
    if (!reading.ok && mayBePassing(reading.reason)) return refuse(reading.version, reading.reason);
    if (!reading.ok) return refuseForGood(store, id, reading.version, reading.reason);
    const ContentManifest& manifest = reading.manifest;
    store.removeUnused(id, manifest);
    if (id == store.currentSetId()) {
        setSyncState("idle");
        return;
    }
    // The show must find its items in the set before a byte of its media comes.
    FetchPace pace(static_cast<int64_t>(ps.CONTENT_SYNC_KBPS) * 1024);
    std::map<std::string, std::string> lists;
    if (!readShowLists(*client, connection, store, pace, id, manifest, now, lists)) return;
    const std::string empty = showWithoutItems(manifest, [&](const std::string& path) { return lists[path]; });
    if (!empty.empty()) return refuse(manifest.version, empty);
    if (!store.setExists(id)) {
        const FetchPlan plan = planFetch(store, manifest);
        if (!plan.files.empty()) {
            if (!withinHours(now.hour)) {
                setSyncState("waiting for " + hoursText());
                return;
            }
            const uint64_t partial = partialBytes(store, plan);
            const Room room = makeRoom(store, manifest, plan.bytes - partial);
            if (room.never) return refuseForGood(store, id, manifest.version, room.lacking);
            // Room may come: one line for the version while its figures move,
            // which the status carries.
            if (!room.lacking.empty()) return refuse(manifest.version, room.lacking, "room");
            if (!makeFolder(store.contentFolder()) || !makeFolder(store.incomingFolder())) {
                throw StepFailed("Fetch", "Cannot Make " + store.incomingFolder());
            }
            noteSyncOnce(manifest.version, formatText("Content Sync Fetching Version %s, %zu Files, %s",
                                                  manifest.version.c_str(), plan.files.size(),
                                                  megabytes(plan.bytes).c_str()));
            uint64_t done = 0;
            for (const ManifestFile& file : plan.files) {
                if (ps.stopRequested != 0) return;
                if (!withinHours(currentClock().now().hour)) {
                    setSyncState("waiting for " + hoursText());
                    return;
                }
                std::string noRoom;
                bool matched = false;
                for (;;) {
                    if (connectionWanted()) giveTurn(*client, connection);
                    if (ps.stopRequested != 0) return;
                    try {
                        matched = fetchStep(*client, store, pace, manifest, file, done, plan.bytes, noRoom);
                        break;
                    } catch (const TurnGiven&) {
                    }
                }
                if (!noRoom.empty()) return refuse(manifest.version, noRoom, "room");
                if (!matched) return refuseForGood(store, id, manifest.version, "does not match its hash: " + file.path);
                done += file.size;
            }
        }
        std::string error;
        if (!store.buildSet(text, manifest, error)) throw StepFailed("Set", error);
    }
    std::lock_guard<std::mutex> guard(syncShared().mutex);
    syncShared().readyId = id;
    syncShared().readyVersion = manifest.version;
    ps.contentSwitchReady = 1;
}

}  // namespace

int runContentLook(const LocalTime& now) {
    learnCurrentVersion();
    std::unique_lock<std::mutex> connection(ftpConnectionLock(), std::try_to_lock);
    if (!connection.owns_lock()) return 2;
    if (ps.stopRequested != 0) return 0;
    ps.contentConnected = 1;
    struct Disconnect {
        ~Disconnect() {
            if (FtpClient* client = ftpClient()) client->disconnect();
            ps.contentConnected = 0;
        }
    } disconnect;
    try {
        look(ftpClient(), connection, now);
        failedContentLooks = 0;
        return 0;
    } catch (const StepFailed& e) {
        setSyncState(std::string("failed: ") + e.what());
        if (failedContentLooks.fetch_add(1) == 0 && ps.stopRequested == 0) {
            writeProgramLog(formatText("Content Sync Failed At %s, %s", e.step, e.what()));
        }
    } catch (const std::exception& e) {
        setSyncState(std::string("failed: ") + e.what());
        if (failedContentLooks.fetch_add(1) == 0 && ps.stopRequested == 0) {
            writeProgramLog(formatText("Content Sync Failed, %s", e.what()));
        }
    }
    return 1;
}

void contentDisconnectForShutdown() {
    if (ps.contentConnected == 0) return;
    if (FtpClient* client = ftpClient()) {
        client->abort();
        client->disconnect();
    }
}

void ContentSyncThread::run() {
    if (runContentLook(currentClock().now()) == 2) ps.contentLookMetRun = 1;
    ps.contentThread = nullptr;
    ps.contentThreadRunning = 0;
}
