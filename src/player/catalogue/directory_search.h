// The directory search of the content folders. The player's lists were made
// on a file system that matches name patterns without regard to case and
// returns names in case-insensitive order; this search gives the same on any
// Linux file system, so a folder lists identically wherever it lives.
#pragma once

#include <cstdint>
#include <vector>

// True when `name` matches `pattern`: '*' stands for any run of characters,
// '?' for one, and letters match in either case. "*.*" matches every name,
// also one without a dot, as the original search did.
bool nameMatches(const char* pattern, const char* name);

// Orders two names as the original file system listed them: letters folded
// to upper case, other bytes by value; names equal but for case fall back to
// byte order so the result never depends on the directory's own order.
bool nameBefore(const char* a, const char* b);

// One search: the items of one folder whose names match a pattern, sorted.
// An object keeps its buffers from one search to the next, so a fill that
// reuses it allocates nothing once the buffers have grown to the folder.
class DirectorySearch {
public:
    // Searches for `pattern`, a folder path, '/', and a name pattern. Returns
    // false when the folder cannot be read or nothing matches. "." and ".."
    // take part like any other name.
    bool start(const char* pattern);

    int count() const { return static_cast<int>(order_.size()); }
    const char* name(int index) const { return names_.data() + items_[order_[index]].offset; }
    // Whether the item is a folder, following symbolic links; a link that
    // points nowhere is not a folder.
    bool isFolder(int index) const { return items_[order_[index]].folder; }

    // Drops the results but keeps the buffers.
    void close();

private:
    struct Item {
        uint32_t offset;
        bool folder;
    };
    std::vector<char> names_;
    std::vector<Item> items_;
    std::vector<uint32_t> order_;
};
