// Files the report writes to keep: whole or not at all, and on disk before
// they take their name, so that neither a browser, a copy job nor a crash
// ever meets half a page or an empty file.
#pragma once

#include <string>

// Writes `text` to `path` through a temporary file, synced, renamed and the
// folder synced; nothing when `path` holds `text` already. False on failure,
// `path` then as it was.
bool writeWhole(const std::string& path, const std::string& text);

// Writes `fd` whole to disk and closes it; false when any of it failed.
bool syncAndClose(int fd);

// The folder's entry of a file just renamed into it, on disk as well.
void syncFolderOf(const std::string& path);
