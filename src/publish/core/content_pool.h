// The content folder the FTP server serves: pool/ holds every published
// file once, named by its SHA-256, and Tovashel-Content.txt names the files
// of the current version. A pool file's bytes always match its name, and the
// manifest is replaced only after every file it names is on disk, so a
// player that fetches at any moment, or a power cut at any moment, never
// meets a version with a file missing or wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/content_manifest.h"

class ContentPool {
public:
    ~ContentPool();

    // Makes the content folder and its pool when missing, takes the pool's
    // lock against a second publish and removes the temporary files a
    // crashed run left there. False with `error`.
    bool open(const std::string& contentFolder, std::string& error);

    // Puts the file at `diskPath` into the pool unless a file of its hash is
    // there and holds those bytes (it is hashed: one damaged byte on the
    // server makes every player refuse the version); fills `file`'s size and
    // hash from the bytes the pool file holds.
    // A file that changes meanwhile is published as it was read into the pool.
    bool put(const std::string& diskPath, ManifestFile& file, std::string& error);

    // Makes the pool's new names durable, then replaces the manifest with
    // `text` through a synced temporary file.
    bool publish(const std::string& text, std::string& error);

    int filesWritten() const { return filesWritten_; }
    uint64_t bytesWritten() const { return bytesWritten_; }
    // Pool files that did not hold the bytes their name says, written again.
    const std::vector<std::string>& repaired() const { return repaired_; }

private:
    // The hash of the pool file `name`, "" when it cannot be read.
    std::string pooledHash(const std::string& name) const;
    bool copyIntoPool(int source, const std::string& diskPath, ManifestFile& file, std::string& error);

    std::string folder_;
    std::string pool_;
    int poolFd_ = -1;
    int filesWritten_ = 0;
    uint64_t bytesWritten_ = 0;
    std::vector<std::string> repaired_;
};
