// A fleet taking new content: N sites fetch a version published by the
// publish tool's own code from one Debian vsftpd on 127.0.0.1, started here
// with a configuration of its own. Each site is a process of its own, as each
// player is (content sync works on the process-wide player state), running
// the real look (runContentLook, as the time thread's look thread does) with
// the program's real FTP client under CONTENT_SYNC_KBPS, then the switch the
// time thread makes between two items. A site looks at its own second of the
// interval (contentOffsetSeconds of its SITE_ID_STRING, the interval being
// --spread-minutes) after the publication, as a fleet running for a while
// does, and again an interval later while it has no set. --minute-ms shortens
// only the clock that places the looks; fetches run at the real speed. First
// the whole set (files of 1 MB and a list), then a version with one file
// changed, to the same sites. With --restart the fleet has just started
// together (a building's power cut) with the version pending: each site's
// first look comes at its own second of the first five minutes, as the time
// thread places it after a start, and the busiest second of logins is held
// against 5 % of the fleet.
//   bench_content_fleet [--sites 1000] [--megabytes 10] [--spread-minutes 10]
//                       [--kbps 1000] [--minute-ms 60000] [--tries 3] [--restart]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/content_manifest.h"
#include "common/sha256.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/content_sync/content_look.h"
#include "player/content_sync/content_store.h"
#include "player/content_sync/content_switch.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "player/log/program_log.h"
#include "publish/core/publish_run.h"
#include "support/loopback_ports.h"

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

namespace {

struct Options {
    int sites = 1000, megabytes = 10, spreadMinutes = 10, kbps = 1000, minuteMs = 60000, tries = 3;
    bool restart = false;
};

constexpr size_t kFileBytes = 1000000;
constexpr int kPhases = 2;

// What a site did in one phase; in memory shared with the parent, written
// before the site's byte on the done pipe.
struct Look {
    double start = -1, lastStart = -1, end = -1, switched = -1;  // seconds after publication
    int tries = 0, whole = 0;
    char why[120] = {};
};
struct Shared {
    int64_t published[kPhases];  // steady clock, ns: the whole machine's CLOCK_MONOTONIC
    Look looks[1];               // sites * kPhases
};

// The sites' clock: 10:00 at the first publication, running 60000 / minuteMs
// times as fast as the wall clock.
class FleetClock : public Clock {
public:
    FleetClock(Wall::time_point start, int minuteMs) : start_(start), minuteMs_(minuteMs) {}
    double steadyMs() const override {
        return std::chrono::duration<double, std::milli>(Wall::now() - start_).count() * 60000.0 / minuteMs_;
    }
    LocalTime now() const override {
        return decodeDateTime(encodeDateTime({2026, 12, 14, 10, 0, 0, 0}) + steadyMs() / 86400000.0);
    }
    const Wall::time_point start_;
    const int minuteMs_;
};

std::string siteName(int i) { return "Site " + std::to_string(10001 + i).substr(1); }

std::string readAll(const std::string& path) {
    std::ostringstream out;
    out << std::ifstream(path, std::ios::binary).rdbuf();
    return out.str();
}

double secondsSince(int64_t ns) { return (Wall::now().time_since_epoch().count() - ns) / 1e9; }

// The head office's source folder of a version: the clips (bytes no
// compression or chance shares) and their list; `changed` clips (from the
// first) have bytes of their own in this version.
std::string layOutSource(const std::string& folder, int files, int version, int changed) {
    std::string list;
    fs::create_directories(folder + "/Videos");
    for (int i = 0; i < files; ++i) {
        const std::string name = "clip-" + std::to_string(101 + i).substr(1) + ".mp4";
        std::mt19937_64 random(static_cast<uint64_t>(i + 1) * 1000 + (i < changed ? version : 1));
        std::string bytes(kFileBytes, '\0');
        for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            const uint64_t v = random();
            std::memcpy(&bytes[at], &v, 8);
        }
        std::ofstream(folder + "/Videos/" + name, std::ios::binary) << bytes;
        list += name + "\r\n";
    }
    std::ofstream(folder + "/Tovashel.svl", std::ios::binary) << list;
    return folder;
}

// vsftpd as Debian ships it, anonymous and read-only over the folder the
// publish tool wrote, with both its logs: its own (logins) and the transfer
// log (the bytes of each download, also of one cut short).
pid_t startVsftpd(const std::string& work, const std::string& root, uint16_t port) {
    fs::create_directories(work + "/empty");
    std::ofstream conf(work + "/vsftpd.conf");
    conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port << "\n"
         << "background=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=NO\nno_anon_password=YES\n"
         << "anon_root=" << root << "\n"
         << "max_clients=0\nmax_per_ip=0\n"
         << "connect_from_port_20=NO\npasv_enable=NO\nport_enable=YES\n"
         // No seccomp filter and no namespaces: containers refuse them.
         << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
         << "secure_chroot_dir=" << work << "/empty\ndirmessage_enable=NO\n"
         << "xferlog_enable=YES\nxferlog_std_format=YES\ndual_log_enable=YES\nuse_localtime=NO\n"
         << "xferlog_file=" << work << "/xferlog\nvsftpd_log_file=" << work << "/vsftpd-own.log\n";
    conf.close();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (FILE* out = std::fopen((work + "/vsftpd.out").c_str(), "w")) ::dup2(::fileno(out), 1), ::dup2(::fileno(out), 2);
        ::execl("/usr/sbin/vsftpd", "vsftpd", (work + "/vsftpd.conf").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 500 && !listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return listening(port) ? pid : -1;
}

// Whether the program folder shows exactly the published set: the set's
// manifest is the published one, every file named holds its bytes, and the
// set holds no other file. "" when it is whole, else what is wrong.
std::string verifySet(const std::string& folder, const std::string& published) {
    const ManifestReading reading = readManifest(published);
    if (!reading.ok) return "published manifest unreadable: " + reading.reason;
    if (ContentStore(folder).currentManifestText() != published) return "the current set is another version";
    for (const ManifestFile& file : reading.manifest.files) {
        std::string hash, error;
        if (!sha256OfFile(folder + "/" + file.path, hash, error)) return error;
        if (hash != file.sha256) return file.path + " differs";
    }
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder + "/Content/current/")) files += entry.is_regular_file();
    return files == reading.manifest.files.size() ? "" : "the set holds " + std::to_string(files) + " files";
}

// One site, in a child process, for each phase: waits for the publication,
// looks at its own second of the interval (again an interval later while no
// set is made, as the time thread would), switches as the time thread does
// between two items, and checks what the show now reads.
[[noreturn]] void runSite(int index, const std::string& folder, const std::string& manifestPath, uint16_t port,
                          const Options& o, const int goPipes[kPhases], int donePipe, Shared* shared) {
    resetPlayerState();
    copyText(ps.programFolder, folder.c_str());
    copyText(ps.programLogPath, (folder + "/Logs/Tovashel.Log").c_str());
    copyText(ps.SITE_ID_STRING, siteName(index).c_str());
    copyText(ps.FTP_HOST, "127.0.0.1");
    copyText(ps.FTP_USER_NAME, "anonymous");
    copyText(ps.FTP_PASSWORD, "player@example.com");
    copyText(ps.CONTENT_SYNC_PATH, "content");
    ps.CONTENT_SYNC_MINUTES = o.spreadMinutes;
    ps.CONTENT_SYNC_KBPS = o.kbps;
    ps.DEBUG_LOGGING = 0;
    initLogLock();
    CurlTransferClient::Limits limits;
    limits.port = port;
    auto* client = new CurlTransferClient(limits);  // outlives every look, as the console's does
    // After a start the first look comes within the first five minutes;
    // later ones at the site's second of the interval.
    const int offset = o.restart ? contentOffsetSeconds(ps.SITE_ID_STRING, std::min(5, o.spreadMinutes))
                                 : contentOffsetSeconds(ps.SITE_ID_STRING, o.spreadMinutes);
    FleetClock* clock = nullptr;
    for (int phase = 0; phase < kPhases; ++phase) {
        char go;
        while (::read(goPipes[phase], &go, 1) > 0) {
        }  // EOF: the version is published
        const int64_t published = shared->published[phase];
        if (clock == nullptr) {
            clock = new FleetClock(Wall::time_point(Wall::duration(published)), o.minuteMs);
            Seams seams;
            seams.ftpClient = client, seams.clock = clock;
            installSeams(std::move(seams));
        }
        Look& look = shared->looks[phase * o.sites + index];
        for (int t = 0; t < o.tries; ++t) {
            const double at = (offset + t * o.spreadMinutes * 60.0) * o.minuteMs / 60.0;  // ms after publication
            std::this_thread::sleep_until(Wall::time_point(Wall::duration(published)) +
                                          std::chrono::microseconds(static_cast<int64_t>(at * 1000)));
            look.lastStart = secondsSince(published);
            if (look.start < 0) look.start = look.lastStart;
            look.tries = t + 1;
            runContentLook(clock->now());
            look.end = secondsSince(published);
            if (switchToReadyContent() && (look.switched = secondsSince(published)) >= 0) break;
        }
        const std::string why = verifySet(folder, readAll(manifestPath));
        look.whole = why.empty();
        std::snprintf(look.why, sizeof look.why, "%s", why.c_str());
        [[maybe_unused]] ssize_t n = ::write(donePipe, "x", 1);
    }
    std::fflush(nullptr);
    ::_exit(0);
}

// The server's established control connections, sampled: each is a session.
std::atomic<int> samplerPhase{-1};
std::atomic<bool> samplerStop{false};
int peakSessions[kPhases] = {};
void sampleSessions(uint16_t port) {
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    while (!samplerStop) {
        std::ifstream tcp("/proc/net/tcp");
        int count = 0;
        for (std::string line; std::getline(tcp, line);) {
            std::string slot, local, remote, state;
            std::istringstream(line) >> slot >> local >> remote >> state;
            count += local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0 && state == "01";
        }
        if (const int phase = samplerPhase; phase >= 0) peakSessions[phase] = std::max(peakSessions[phase], count);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct ServerView {
    std::map<long, int> loginsPerMinute;  // minutes after publication
    std::map<long, int> loginsPerSecond;  // the log's whole seconds
    int logins = 0;
    uint64_t poolBytes = 0, manifestBytes = 0;
    int downloads = 0, incomplete = 0;
};

ServerView readServerLogs(const std::string& work, uint64_t ownFrom, uint64_t xferFrom, double publishedUnix,
                          int minuteMs) {
    ServerView view;
    std::istringstream own(readAll(work + "/vsftpd-own.log").substr(ownFrom));
    for (std::string line; std::getline(own, line);) {
        tm stamp{};  // the first five words, in UTC
        if (line.find("] OK LOGIN:") == std::string::npos ||
            ::strptime(line.c_str(), "%a %b %d %H:%M:%S %Y", &stamp) == nullptr) {
            continue;
        }
        const time_t at = ::timegm(&stamp);
        ++view.logins;
        ++view.loginsPerSecond[static_cast<long>(at)];
        // The log's stamps are whole seconds: a login in the second of the
        // publication is counted in its first minute.
        ++view.loginsPerMinute[static_cast<long>(std::floor((at - std::floor(publishedUnix)) * 1000.0 / minuteMs))];
    }
    std::istringstream xfer(readAll(work + "/xferlog").substr(xferFrom));
    for (std::string line; std::getline(xfer, line);) {
        // "Mon Dec 14 10:00:01 2026 1 127.0.0.1 1000000 /content/pool/... b _ o a ... c"
        std::istringstream words(line);
        std::string w, bytes, name, last;
        for (int i = 0; i < 7; ++i) words >> w;
        words >> bytes >> name;
        while (words >> w) last = w;
        if (name.empty()) continue;
        const uint64_t n = std::strtoull(bytes.c_str(), nullptr, 10);
        (name.find("/pool/") != std::string::npos ? view.poolBytes : view.manifestBytes) += n;
        ++view.downloads;
        view.incomplete += last != "c";
    }
    return view;
}

void report(const char* title, const Options& o, const std::vector<const Look*>& looks, const ServerView& server,
            int peakSampled, uint64_t neededPerSite, const char* neededText) {
    std::vector<double> lengths, switchTimes;
    int switched = 0, whole = 0, retried = 0, missing = 0;
    double lastStart = 0;
    std::map<std::string, int> faults;
    for (const Look* l : looks) {
        if (l->start < 0 && ++missing) continue;
        lengths.push_back(l->end - l->lastStart);
        lastStart = std::max(lastStart, l->start);
        retried += l->tries > 1;
        if (l->switched >= 0) ++switched, switchTimes.push_back(l->switched);
        if (l->whole) ++whole;
        else ++faults[l->why];
    }
    std::sort(lengths.begin(), lengths.end());
    std::sort(switchTimes.begin(), switchTimes.end());
    auto q = [](const std::vector<double>& v, double p) { return v.empty() ? 0.0 : v[static_cast<size_t>(p * (v.size() - 1))]; };
    const double all = switchTimes.empty() ? 0 : switchTimes.back();
    std::printf("%s\n", title);
    std::printf("  every site switched %.1f minutes (%.1f s) after publication%s; the last look began at %.1f s\n",
                all / 60.0, all, switched == o.sites ? "" : " (NOT every site switched)", lastStart);
    std::printf("  sites switched %d of %d, needing a second look %d, never started %d\n", switched, o.sites, retried, missing);
    std::printf("  a look, connect to disconnect: median %.2f s, 90th percentile %.2f s, max %.2f s\n", q(lengths, 0.5),
                q(lengths, 0.9), q(lengths, 1.0));
    std::printf("  peak sessions on the server at once: %d (its established control connections, sampled every 50 ms)\n",
                peakSampled);
    // The minutes the looks spread over: after a start, the first five.
    const int spread = o.restart ? std::min(5, o.spreadMinutes) : o.spreadMinutes;
    const double mean = static_cast<double>(server.logins) / spread;
    int maxMinute = 0;
    std::printf("  logins per minute after publication (vsftpd's log, %d in all):", server.logins);
    for (const auto& [minute, count] : server.loginsPerMinute) {
        std::printf(" %02ld:%d", minute, count);
        maxMinute = std::max(maxMinute, count);
    }
    std::printf("\n  busiest minute %d against twice the mean of the %d-minute spread %.1f: %s\n", maxMinute, spread,
                2 * mean, maxMinute <= 2 * mean ? "within" : "OVER");
    int maxSecond = 0;
    for (const auto& [second, count] : server.loginsPerSecond) maxSecond = std::max(maxSecond, count);
    std::printf("  busiest second of logins %d against 5 %% of the fleet %.1f: %s\n", maxSecond, 0.05 * o.sites,
                maxSecond <= 0.05 * o.sites ? "within" : "OVER");
    const uint64_t served = server.poolBytes + server.manifestBytes;
    const double bound = 1.02 * o.sites * static_cast<double>(neededPerSite);
    std::printf("  bytes served (vsftpd's transfer log): %llu (pool %llu, manifests %llu; %d downloads, %d cut short)\n",
                static_cast<unsigned long long>(served), static_cast<unsigned long long>(server.poolBytes),
                static_cast<unsigned long long>(server.manifestBytes), server.downloads, server.incomplete);
    std::printf("    against 1.02 x %d sites x %s (%llu bytes) = %.0f: %s (%.4f of sites x %s)\n", o.sites, neededText,
                static_cast<unsigned long long>(neededPerSite), bound, served <= bound ? "within" : "OVER",
                served / (static_cast<double>(o.sites) * neededPerSite), neededText);
    std::printf("  sites whole (the set's manifest the published one, every file's SHA-256, no other file): %d of %d\n",
                whole, o.sites);
    for (const auto& [why, count] : faults) std::printf("    %4d  %s\n", count, why.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const std::map<std::string, int*> keys = {{"--sites", &o.sites},         {"--megabytes", &o.megabytes},
                                              {"--spread-minutes", &o.spreadMinutes}, {"--kbps", &o.kbps},
                                              {"--minute-ms", &o.minuteMs},   {"--tries", &o.tries}};
    for (int i = 1; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--restart") == 0) {
            o.restart = true;
            --i;
            continue;
        }
        const auto key = keys.find(argv[i]);
        if (key == keys.end() || i + 1 >= argc) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        *key->second = std::atoi(argv[i + 1]);
    }
    if (o.sites < 1 || o.megabytes < 1 || o.spreadMinutes < 1 || o.minuteMs < 1 || o.tries < 1) return 2;
    char pattern[] = "/tmp/tovashel-content-fleet-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string work = pattern;
    struct RemovedAtEnd {  // by the parent alone: the sites end with _exit
        std::string path;
        ~RemovedAtEnd() { fs::remove_all(path); }
    } removed{work};
    // vsftpd's anonymous user must reach the server's folder inside it.
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // Every site keeps both versions: the players' own check of the disk would refuse them otherwise.
    uint64_t total = 0, free = 0;
    const uint64_t wanted = static_cast<uint64_t>(o.sites) * (o.megabytes + 1) * kFileBytes * 11 / 10;
    if (diskSpace(work, total, free) && free < wanted + reservedBytes(total)) {
        return std::fprintf(stderr, "the sites need %.1f GB and the reserve; %.1f GB free\n", wanted / 1e9, free / 1e9), 1;
    }

    const std::string server = work + "/server", manifest = server + "/content/Tovashel-Content.txt";
    fs::create_directories(server);
    std::ostringstream published;
    if (publishContent({layOutSource(work + "/head-office/v1", o.megabytes, 1, 0), server + "/content", "v1"},
                       published, std::cerr) != 0) return 1;
    uint64_t setBytes = 0;
    for (const ManifestFile& f : readManifest(readAll(manifest)).manifest.files) setBytes += f.size;
    const uint16_t port = freePort();
    const pid_t vsftpd = startVsftpd(work, server, port);
    if (vsftpd < 0) return std::printf("vsftpd did not start; see %s\n", work.c_str()), 1;
    std::printf("content fleet: %d sites, version v1 of %d files of 1 MB and a list (%llu bytes), "
                "each site capped at CONTENT_SYNC_KBPS=%d (%d bytes/s); looks at contentOffsetSeconds over "
                "%d minutes (a minute lasting %d ms), fetches at real speed; vsftpd on 127.0.0.1; %u cores\n",
                o.sites, o.megabytes, static_cast<unsigned long long>(setBytes), o.kbps, o.kbps * 1024, o.spreadMinutes,
                o.minuteMs, std::thread::hardware_concurrency());
    std::fflush(stdout);

    const size_t sharedBytes = sizeof(Shared) + sizeof(Look) * (static_cast<size_t>(o.sites) * kPhases);
    void* memory = ::mmap(nullptr, sharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int go[kPhases][2], done[2];
    if (memory == MAP_FAILED || ::pipe(go[0]) != 0 || ::pipe(go[1]) != 0 || ::pipe(done) != 0) return 1;
    Shared* shared = new (memory) Shared;
    for (int i = 0; i < o.sites * kPhases; ++i) new (&shared->looks[i]) Look;
    std::vector<pid_t> children;
    for (int i = 0; i < o.sites; ++i) {
        const std::string folder = work + "/sites/" + std::to_string(i + 1);
        for (const char* sub : {"Slides", "AltSlides", "Videos", "AltVideos", "Logs"}) fs::create_directories(folder + "/" + sub);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int reads[kPhases] = {go[0][0], go[1][0]};
            for (auto& p : go) ::close(p[1]);
            ::close(done[0]);
            runSite(i, folder, manifest, port, o, reads, done[1], shared);
        }
        children.push_back(pid);
    }
    for (auto& p : go) ::close(p[0]);
    ::close(done[1]);
    std::thread sampler(sampleSessions, port);

    for (int phase = 0; phase < kPhases; ++phase) {
        if (phase == 1 && publishContent({layOutSource(work + "/head-office/v2", o.megabytes, 2, 1),
                                          server + "/content", "v2"}, published, std::cerr) != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t ownFrom = fs::exists(work + "/vsftpd-own.log") ? fs::file_size(work + "/vsftpd-own.log") : 0;
        const uint64_t xferFrom = fs::exists(work + "/xferlog") ? fs::file_size(work + "/xferlog") : 0;
        const double publishedUnix = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        shared->published[phase] = Wall::now().time_since_epoch().count();
        samplerPhase = phase;
        ::close(go[phase][1]);  // every site learns of the version
        const auto deadline = Wall::now() + std::chrono::milliseconds(
                                                static_cast<int64_t>(o.tries) * o.spreadMinutes * o.minuteMs + 600000);
        int got = 0;
        while (got < o.sites && Wall::now() < deadline) {
            pollfd p{done[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) > 0) {
                char bytes[256];
                const ssize_t n = ::read(done[0], bytes, sizeof bytes);
                if (n <= 0) break;  // every site has ended
                got += static_cast<int>(n);
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the server's last log lines
        std::vector<const Look*> looks;
        for (int i = 0; i < o.sites; ++i) looks.push_back(&shared->looks[phase * o.sites + i]);
        const ServerView view = readServerLogs(work, ownFrom, xferFrom, publishedUnix, o.minuteMs);
        if (phase == 0) report("v1, the whole set:", o, looks, view, peakSessions[0], setBytes, "the set");
        else report("v2, one 1 MB file changed:", o, looks, view, peakSessions[1], kFileBytes, "1 MB");
        if (got < o.sites) std::printf("  %d sites did not report in time\n", o.sites - got);
    }
    samplerStop = true;
    sampler.join();
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);  // only those that never reported are still there
        ::waitpid(pid, nullptr, 0);
    }
    // The sites' own log lines of a failure, with the stamp taken off.
    std::map<std::string, int> reasons;
    for (int i = 0; i < o.sites; ++i) {
        std::istringstream in(readAll(work + "/sites/" + std::to_string(i + 1) + "/Logs/Tovashel.Log"));
        for (std::string line; std::getline(in, line);) {
            if (line.find("Content Sync Failed") != std::string::npos || line.find("Refused") != std::string::npos) {
                ++reasons[line.size() > 18 ? line.substr(18) : line];
            }
        }
    }
    std::printf("failures in the sites' program logs: %zu kinds\n", reasons.size());
    for (const auto& [text, count] : reasons) std::printf("  %5d  %s\n", count, text.c_str());
    ::kill(vsftpd, SIGTERM);
    ::waitpid(vsftpd, nullptr, 0);
    return 0;
}
