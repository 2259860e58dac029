/*
 * Writes files through a ".new" neighbour that is renamed over the real name, and skips files
 * whose content is unchanged. In a batch, add(), or create() followed by added(), leaves
 * temporaries listed in `pending_`; commit() syncs the file system once, renames them and syncs
 * the folder. The paths should lie in the batch's folder, since that is the one synced.
 */
#include "report/core/durable_batch.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "common/durable_file.h"

namespace {

// Whether `path` holds `text` already: most pages of a run are the same as
// the last run's, and a page not written again costs no sync.
bool holds(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // The size is compared first, so a page of another length is not read at all.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == text.size();
    std::string piece(1 << 16, '\0');
    for (size_t at = 0; same && at < text.size();) {
        const ssize_t n = ::read(fd, piece.data(), std::min(piece.size(), text.size() - at));
        // A read error or an early end, when the file shrank meanwhile, counts as different, so
        // the file is written again.
        same = n > 0 && text.compare(at, static_cast<size_t>(n), piece, 0, static_cast<size_t>(n)) == 0;
        at += n > 0 ? static_cast<size_t>(n) : 0;
    }
    ::close(fd);
    return same;
}

}  // namespace

bool writeWhole(const std::string& path, const std::string& text) {
    return holds(path, text) || replaceFileDurably(path, text);
}

DurableBatch::DurableBatch(std::string folder) : folder_(std::move(folder)) {}

DurableBatch::~DurableBatch() {
    // commit() empties the list, so after it nothing is left to remove here.
    for (const std::string& path : pending_) ::unlink((path + ".new").c_str());
}

int DurableBatch::create(const std::string& path) {
    // O_TRUNC lets a temporary left by a crash be used again.
    return ::open((path + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool DurableBatch::added(int fd, const std::string& path, bool written) {
    // Closed before `written` is looked at, so the descriptor, which this call takes over, is
    // released on failure too.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink((path + ".new").c_str());
        return false;
    }
    pending_.push_back(path);
    return true;
}

bool DurableBatch::add(const std::string& path, const std::string& text) {
    if (holds(path, text)) return true;
    const int fd = create(path);
    if (fd < 0) return false;
    return added(fd, path, writeAll(fd, text));
}

bool DurableBatch::commit() {
    if (pending_.empty()) return true;
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    // Every temporary on disk before any takes its name.
    bool ok = ::syncfs(folder) == 0;
    for (const std::string& path : pending_) {
        // After a failed sync or rename the remaining temporaries are removed and not renamed;
        // files renamed before it keep their new content.
        if (!ok || ::rename((path + ".new").c_str(), path.c_str()) != 0) {
            ::unlink((path + ".new").c_str());
            ok = false;
        }
    }
    pending_.clear();
    // fsync stands on the left so that it runs even when `ok` is already false, for the renames
    // that did succeed.
    ok = ::fsync(folder) == 0 && ok;
    ::close(folder);
    return ok;
}
