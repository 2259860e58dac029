// Files and folder entries that must survive a power cut: the data of a file
// reaches the device with fsync, but a new name in a folder (a file created or
// renamed) only with an fsync of the folder itself.
#pragma once

#include <string>

// Writes all of `bytes`, going on after interruptions; false on an error
// (errno tells which), when part may have been written.
bool writeAll(int fd, const std::string& bytes);

// Flushes the entries of `folder` (its new and renamed names) to the device.
// False when the folder cannot be opened or synced; errno tells why.
bool syncFolder(const std::string& folder);

// Replaces the file at `path` with `content` so that after a crash or a power
// cut at any moment the file holds either all of the old or all of the new
// content: a temporary file beside it, synced, renamed over it, and the
// folder synced. False when a step failed; the old file is then left as it was.
bool replaceFileDurably(const std::string& path, const std::string& content);
