// The fetch of one file of a version from the pool: on from what an earlier
// look left of it, hashed as it arrives, within the look's cap, stopped at
// the disk's floor or when another run waits for the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/content_manifest.h"

class ContentStore;
class FtpClient;

// A path under CONTENT_SYNC_PATH on the server.
std::string remotePath(const std::string& name);
std::string megabytes(uint64_t bytes);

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
    bool took(size_t size);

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

// Fetches one file into incoming/<sha256>, a step of the look. False when
// the bytes did not match the hash twice (the file is then deleted), or
// with `noRoom` said when the disk filled meanwhile; TurnGiven when another
// run waits for the connection; StepFailed naming the version and the file
// when the fetch failed. What came is kept for the next look but for a
// mismatch.
bool fetchStep(FtpClient& client, ContentStore& store, FetchPace& pace, const ContentManifest& manifest,
               const ManifestFile& file, uint64_t doneBefore, uint64_t total, std::string& noRoom);
