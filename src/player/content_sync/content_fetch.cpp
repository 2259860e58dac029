#include "player/content_sync/content_fetch.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/durable_file.h"
#include "common/sha256.h"
#include "player/base/ftp_client.h"
#include "player/base/ftp_connection.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/sync_state.h"

namespace {

// How often the state's count of fetched bytes moves on.
constexpr uint64_t kStateStep = 1u << 20;
// How often a long fetch syncs what came: otherwise a power cut keeps only
// what the kernel happened to write back, and a large file at a low cap
// starts again from nothing. A step of 4 MB costs a sync every few seconds
// at most on a fast link, and loses at most that much.
constexpr uint64_t kKeepStep = 4u << 20;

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
        uint64_t nextKeep = have + kKeepStep;
        bool partNamed = false;  // the part's name in its folder reached the disk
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
                                if (have >= nextKeep) {
                                    nextKeep = have + kKeepStep;
                                    if (::fdatasync(fd) != 0 ||
                                        (!partNamed && !(partNamed = syncFolder(store.incomingFolder())))) {
                                        writeFailed = true;
                                        return false;
                                    }
                                    noteContentStep("piece kept");
                                }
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

}  // namespace

std::string remotePath(const std::string& name) {
    std::string base = ps.CONTENT_SYNC_PATH;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.empty() ? name : base + "/" + name;
}

std::string megabytes(uint64_t bytes) { return formatText("%.1f MB", static_cast<double>(bytes) / 1e6); }

bool FetchPace::took(size_t size) {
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
