/*
 * Carries one boot of a scenario from check to verdict to steps, and holds the small helpers for
 * files, paths and event names around it. runBoot turns the problems a check has collected into a
 * single verdict line. That line goes out before the steps start, so a cut during the steps cannot
 * take it back.
 */
#include "guest.h"

#include <net/if.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/durable_file.h"
#include "player/base/player_state.h"
#include "player/log/program_log.h"

void report(const std::string& line) { writeAll(STDOUT_FILENO, line + "\n"); }

std::string readWhole(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void setPath(char* field, const std::string& path) {
    std::memset(field, 0, kPathSize);
    // After the memset the last byte stays zero, so a path too long for the field is cut to
    // kPathSize - 1 characters and still ends.
    std::strncpy(field, path.c_str(), kPathSize - 1);
}

int eventRank(const std::vector<std::string>& events, const std::string& event) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] == event) return static_cast<int>(i);
    }
    return -1;
}

std::string joined(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& p : problems) all += (all.empty() ? "" : "; ") + p;
    return all;
}

bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    struct ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The flag is added to those just read; writing IFF_UP alone would clear the interface's other
    // flags.
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

void usePlayerFolder(const std::string& folder) {
    setPath(ps.programFolder, folder);
    setPath(ps.programLogPath, folder + "/Logs/Tovashel.Log");
    setPath(ps.showLogPath, folder + "/Logs/VidShows.Log");
    ::mkdir((folder + "/Logs").c_str(), 0755);
    initLogLock();
}

int runBoot(const Options& options, std::vector<std::string>& problems, const std::function<void()>& check,
            const std::function<void()>& steps) {
    if (options.boot > 1) check();
    report(problems.empty() ? "verdict ok" : "verdict FAIL " + joined(problems));
    if (options.final) {
        report("final");
        return problems.empty() ? 0 : 1;
    }
    steps();
    // Zero even after a FAIL verdict: before the final boot only the verdict line tells how the
    // check went.
    return 0;
}
