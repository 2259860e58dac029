#include "player/catalogue/directory_search.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

unsigned char folded(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

bool nameMatches(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    // Greedy matching with one backtrack point: the last '*' seen absorbs one
    // more character whenever the rest fails to match.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || folded(*pattern) == folded(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool nameBefore(const char* a, const char* b) {
    const char* x = a;
    const char* y = b;
    while (*x != '\0' && folded(*x) == folded(*y)) {
        ++x;
        ++y;
    }
    if (folded(*x) != folded(*y)) return folded(*x) < folded(*y);
    return std::strcmp(a, b) < 0;
}

bool DirectorySearch::start(const char* pattern) {
    close();
    const char* slash = std::strrchr(pattern, '/');
    char folder[PATH_MAX] = ".";
    if (slash != nullptr) {
        size_t length = slash == pattern ? 1 : static_cast<size_t>(slash - pattern);
        if (length >= sizeof folder) return false;
        std::memcpy(folder, pattern, length);
        folder[length] = '\0';
    }
    const char* namePattern = slash == nullptr ? pattern : slash + 1;

    DIR* dir = ::opendir(folder);
    if (dir == nullptr) return false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!nameMatches(namePattern, entry->d_name)) continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st{};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        size_t length = std::strlen(entry->d_name);
        items_.push_back({static_cast<uint32_t>(names_.size()), isFolder});
        names_.insert(names_.end(), entry->d_name, entry->d_name + length + 1);
    }
    ::closedir(dir);

    for (uint32_t i = 0; i < items_.size(); ++i) order_.push_back(i);
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
        return nameBefore(names_.data() + items_[a].offset, names_.data() + items_[b].offset);
    });
    return !order_.empty();
}

void DirectorySearch::close() {
    names_.clear();
    items_.clear();
    order_.clear();
}
