// Files and folder entries that must survive a power cut: the data of a file
// reaches the device with fsync, but a new name in a folder (a file created or
// renamed) only with an fsync of the folder itself. Every program writes what
// it keeps through these.
#pragma once

#include <cstddef>
#include <string>

// `what`, a colon and the text of errno: the line that names a failed call.
std::string errnoText(const std::string& what);

// Writes all of `bytes`, going on after interruptions; false on an error
// (errno tells which), when part may have been written.
bool writeAll(int fd, const char* bytes, size_t size);
bool writeAll(int fd, const std::string& bytes);
// Reads up to `size` bytes from `fd`, going on after interruptions; fewer
// when the file ends or a read fails first.
std::string readAll(int fd, size_t size);

// Writes `fd` whole to disk and closes it; false when either failed.
bool syncAndClose(int fd);

// The folder `path` is in: "." for a bare name, "/" for a name at the root.
std::string parentFolder(const std::string& path);

// Flushes the entries of `folder` (its new and renamed names) to the device.
// False when the folder cannot be opened or synced; errno tells why.
bool syncFolder(const std::string& folder);

// How replaceFileDurably writes: the temporary's path (beside the file, so
// that the rename stays on one file system; `path` + ".new" when empty), and
// the file's permissions, set exactly whatever the umask when `exactMode`.
struct DurableReplace {
    std::string temporary;
    int mode = 0644;
    bool exactMode = false;
};

// Replaces the file at `path` with `content` so that after a crash or a power
// cut at any moment the file holds either all of the old or all of the new
// content: a temporary file beside it, synced, renamed over it, and the
// folder synced. False when a step failed; the old file is then left as it
// was, errno tells why and `failedAt` (when given) names what it failed on:
// the temporary, the file or the folder.
bool replaceFileDurably(const std::string& path, const std::string& content, const DurableReplace& how = {},
                        std::string* failedAt = nullptr);
