#include "player/content_sync/content_look.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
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
#include "player/content_sync/commands.h"
#include "player/content_sync/content_fetch.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/show_check.h"
#include "player/content_sync/store_files.h"
#include "player/content_sync/sync_state.h"
#include "player/log/program_log.h"

namespace {

// A manifest names every file of a set on one line; far more than any
// signage program needs, far less than would hurt.
constexpr size_t kLongestManifest = 16u << 20;
bool withinHours(int hour) {
    const int from = ps.CONTENT_SYNC_FROM_HOUR;
    const int until = ps.CONTENT_SYNC_UNTIL_HOUR;
    if (from < 0) return true;
    return from < until ? hour >= from && hour < until : hour >= from || hour < until;
}

std::string hoursText() {
    return formatText("%02d-%02d", ps.CONTENT_SYNC_FROM_HOUR, ps.CONTENT_SYNC_UNTIL_HOUR);
}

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
    const uint64_t beyond = free > reservedBytes(total) ? free - reservedBytes(total) : 0;
    return {"not enough disk space: " + megabytes(needed) + " to fetch, " + megabytes(beyond) +
                " free beyond the logs' room",
            wanted > total};
}

bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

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

// One file's fetch, giving the connection to any run that waits for it and
// going on from its byte afterwards.
bool fetchTakingTurns(FtpClient& client, std::unique_lock<std::mutex>& connection, ContentStore& store,
                      FetchPace& pace, const ContentManifest& manifest, const ManifestFile& file, uint64_t doneBefore,
                      uint64_t total, std::string& noRoom) {
    for (;;) {
        if (connectionWanted()) giveTurn(client, connection);
        if (ps.stopRequested != 0) return false;
        try {
            return fetchStep(client, store, pace, manifest, file, doneBefore, total, noRoom);
        } catch (const TurnGiven&) {
        }
    }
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
            const bool matched =
                fetchTakingTurns(client, connection, store, pace, manifest, *file, 0, file->size, noRoom);
            if (ps.stopRequested != 0) return false;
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
        lists[path] = store_files::readText(copy);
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
    runCommandFiles(*client, CommandOccasion::ContentLook, now);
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
                const bool matched =
                    fetchTakingTurns(*client, connection, store, pace, manifest, file, done, plan.bytes, noRoom);
                if (ps.stopRequested != 0) return;
                if (!noRoom.empty()) return refuse(manifest.version, noRoom, "room");
                if (!matched) {
                    return refuseForGood(store, id, manifest.version, "does not match its hash: " + file.path);
                }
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
