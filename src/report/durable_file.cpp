/*
 * Replaces a file in one step: the text goes to a neighbour named with ".new", is synced and
 * closed, takes the final name by rename, and the folder is synced last so that the rename itself
 * lasts.
 */
#include "report/durable_file.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

bool syncAndClose(int fd) {
    const bool synced = ::fsync(fd) == 0;
    // The close stands left of && so that it runs even when the sync failed and the descriptor is
    // given back.
    return ::close(fd) == 0 && synced;
}

void syncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (!syncAndClose(out) || done != text.size() || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}
