// The midnight rotation in a process of its own, for the tests that kill it
// at every step: run as `rotation_driver FOLDER rotate|start`.
//
//   rotate  renames the day's logs of FOLDER/Logs to their dated copies as
//           the time thread does at 00:00 on 29 March 2026, then writes the
//           first lines of the new day;
//   start   does what a start does to the logs before its first line, then
//           writes that line.
//
// Every call that changes a file or a folder entry (open, write, close,
// rename, link, unlink, fsync, fdatasync, ftruncate) goes through this
// file's stand-ins of the C library's functions, which the core, linked in
// statically, calls instead. While `rotate` runs they can
//   KILL_AT=N      kill the process with SIGKILL before the Nth such call,
//   TRACE=FILE     append one line per call to FILE,
//   NO_NOREPLACE=1 refuse renameat2's RENAME_NOREPLACE with EINVAL, as a file
//                  system without it does.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/log/program_log.h"

namespace {

bool active = false;
long killAt = 0;
long calls = 0;
int traceFd = -1;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string pathOf(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
}

// Called before each call that changes the disk.
void step(const std::string& what) {
    if (!active) return;
    if (++calls == killAt) ::raise(SIGKILL);
    if (traceFd >= 0) {
        static auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
        const std::string line = what + "\n";
        realWrite(traceFd, line.data(), line.size());
    }
}

bool exists(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0;
}

class FixedClock : public Clock {
public:
    LocalTime now() const override { return {2026, 3, 29, 0, 0, 0, 0}; }
    double steadyMs() const override { return 0; }
};

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const bool created = (flags & O_CREAT) && !exists(path);
    step(std::string(created ? "create " : "open ") + path);
    return real<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return open(path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    step("write " + pathOf(fd));
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, size);
}

int close(int fd) {
    step("close " + pathOf(fd));
    return real<int (*)(int)>("close")(fd);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    step(std::string("rename ") + from + " " + to);
    if ((flags & RENAME_NOREPLACE) && std::getenv("NO_NOREPLACE")) {
        errno = EINVAL;
        return -1;
    }
    return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to) {
    step(std::string("rename ") + from + " " + to);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int link(const char* from, const char* to) {
    step(std::string("link ") + from + " " + to);
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

int unlink(const char* path) {
    step(std::string("unlink ") + path);
    return real<int (*)(const char*)>("unlink")(path);
}

int fsync(int fd) {
    step("fsync " + pathOf(fd));
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    step("fdatasync " + pathOf(fd));
    return real<int (*)(int)>("fdatasync")(fd);
}

int ftruncate(int fd, off_t length) {
    step("ftruncate " + pathOf(fd));
    return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

}  // extern "C"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string folder = argv[1], mode = argv[2];
    copyText(ps.programFolder, folder.c_str());
    copyText(ps.programLogPath, (folder + "/Logs/Tovashel.Log").c_str());
    copyText(ps.showLogPath, (folder + "/Logs/VidShows.Log").c_str());
    copyText(ps.SITE_ID_STRING, "Lobby");
    ps.ENABLE_SHOW_LOGGING = 1;
    static FixedClock clock;
    Seams seams;
    seams.clock = &clock;
    installSeams(std::move(seams));

    if (mode == "start") {
        finishCutRotation();
        initLogLock();
        writeProgramLog("BOJ");
        return 0;
    }
    if (mode != "rotate") return 2;
    if (const char* n = std::getenv("KILL_AT")) killAt = std::atol(n);
    if (const char* trace = std::getenv("TRACE")) {
        traceFd = real<int (*)(const char*, int, mode_t)>("open")(trace, O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    initLogLock();
    active = true;
    // The midnight pass of the time thread.
    rotateProgramLog();
    rotateShowLog();
    writeProgramLog("first line of the 29th");
    writeShowLog("first slide of the 29th");
    active = false;
    return 0;
}
