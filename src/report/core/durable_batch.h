// Files the report writes to keep: whole or not at all, and on disk before
// they take their name, so that neither a browser, a copy job nor a crash
// ever meets half a page or an empty file.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes `text` to `path` through a temporary file, synced, renamed and the
// folder synced (replaceFileDurably); nothing when `path` holds `text`
// already. False on failure, `path` then as it was.
bool writeWhole(const std::string& path, const std::string& text);

// Files of one folder written together, each as durable as by writeWhole but
// with one sync of the file system for all of them instead of one per file:
// each is written to a temporary name, and commit() syncs them, renames them
// into place and syncs the folder. A site's pages at its first run are
// thousands of files; a sync each would take minutes.
class DurableBatch {
public:
    explicit DurableBatch(std::string folder);
    ~DurableBatch();  // removes the temporaries of a batch not committed
    DurableBatch(const DurableBatch&) = delete;
    DurableBatch& operator=(const DurableBatch&) = delete;

    // False when it could not be written; nothing when `path` holds `text`.
    bool add(const std::string& path, const std::string& text);
    // A descriptor to write `path`'s new content into, then hand to added();
    // -1 on failure.
    int create(const std::string& path);
    bool added(int fd, const std::string& path, bool written);
    bool commit();

private:
    std::string folder_;
    std::vector<std::string> pending_;  // the paths whose temporaries wait
};
