// A file system of its own, of a given size, mounted on a folder while this
// lives: for what a full or nearly full disk does. Mounting needs root; a
// test skips when it could not mount.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

class SmallTmpfs {
public:
    SmallTmpfs(const std::string& folder, const std::string& size) : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    // Lazily: a player killed after a failed check may still hold a file open.
    ~SmallTmpfs() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};
