// A night of many sites: N players upload their dated logs to one FTP server
// on 127.0.0.1, all starting at the same minute past midnight. Each site is a
// process of its own, as each player is (the transfer works on the
// process-wide player state), and runs the real transfer thread with the real
// client of the program, over libcurl. The night runs on a clock of its own, a "minute" shortened to
// --minute-ms: each site's first try comes at 00:01, and after a failed run
// the next try when the run says it is due (the site's own wait, as the time
// thread starts it). With --outage-minutes the server refuses every
// connection (nothing listens on its port) until that many minutes past
// midnight, as a server that is down or overrun. Two servers take turns:
// Debian's vsftpd, started here with a configuration of its own in a
// temporary folder, and pyftpdlib (tests/support/ftp_test_server.py).
//
// On pyftpdlib it is each site's first night, when the site's folder is made;
// on vsftpd a later one (see startVsftpd). Prints for each server the time
// from midnight until every file was whole on the server, the connections
// the server saw per minute (the peak, and the peak after the outage) and
// the tries it refused, the failed runs with their reasons, the retries, and
// whether any file landed twice (an upload appended again), only in part, or
// not at all.
//
//   bench_night_of_sites [--sites 200] [--megabytes 3] [--minute-ms 1000]
//                        [--outage-minutes 0] [--server both|vsftpd|pyftpdlib]
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "player/base/pending_logs.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "player/log/program_log.h"
#include "player/upload/transfer_thread.h"
#include "support/loopback_ports.h"

#ifndef FTP_TEST_SERVER_SCRIPT
#error "the build must name ftp_test_server.py"
#endif

namespace fs = std::filesystem;
using Wall = std::chrono::steady_clock;

namespace {

struct Options {
    int sites = 200;
    double megabytes = 3.0;
    int minuteMs = 1000;
    int outageMinutes = 0;
    std::string server = "both";
};

// The night's clock: starts at midnight when the sites are let go and runs
// 60000 / minuteMs times as fast as the wall clock.
class NightClock : public Clock {
public:
    NightClock(Wall::time_point midnight, int minuteMs) : midnight_(midnight), minuteMs_(minuteMs) {}
    double steadyMs() const override {
        return std::chrono::duration<double, std::milli>(Wall::now() - midnight_).count() * 60000.0 / minuteMs_;
    }
    LocalTime now() const override {
        return decodeDateTime(encodeDateTime({2026, 3, 29, 0, 0, 0, 0}) + steadyMs() / 86400000.0);
    }
    // The wall time at which the night's clock reads `ms`.
    Wall::time_point wallAt(double ms) const {
        return midnight_ + std::chrono::microseconds(static_cast<long long>(ms * minuteMs_ / 60.0));
    }

private:
    Wall::time_point midnight_;
    int minuteMs_;
};

struct Server {
    std::string name;
    pid_t pid = -1;
    uint16_t port = 0;
    std::string user, password;
};

const char kShowName[] = "VidShows-20260328.Log";
const char kProgramName[] = "Tovashel-20260328.Log";

std::string siteName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Site %03d", i + 1);
    return name;
}

// A day's log of about `bytes` bytes whose lines name the site, so that a
// file landing in the wrong folder would show.
void writeDayLog(const std::string& path, const std::string& header, const std::string& site, size_t bytes) {
    std::string text = header + "\r\n";
    text.reserve(bytes + 128);
    for (int i = 0; text.size() < bytes; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "03/28/26 %02d:%02d:%02d %s slide-%06d.jpg\r\n", i / 3600 % 24, i / 60 % 60,
                      i % 60, site.c_str(), i);
        text += line;
    }
    std::ofstream(path, std::ios::binary) << text;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
    pid_t pid = ::fork();
    if (pid == 0) {
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            ::dup2(::fileno(out), 1);
            ::dup2(::fileno(out), 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// vsftpd as Debian ships it, on its own port and folder. The sites log in
// anonymously: a local user would need an account on this machine. vsftpd
// refuses an anonymous login into a root it may write to, so the sites'
// folders are there already, writable, as from the first night on.
Server prepareVsftpd(const std::string& work, const std::string& root, int sites) {
    Server s{"vsftpd", -1, freePort(), "anonymous", "bench@example.com"};
    fs::create_directories(work + "/empty");
    for (int i = 0; i < sites; ++i) {
        fs::create_directories(root + "/" + siteName(i));
        fs::permissions(root + "/" + siteName(i), fs::perms::all);  // vsftpd's anonymous user ("ftp") writes here
    }
    std::ofstream conf(work + "/vsftpd.conf");
    conf << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << s.port << "\n"
         << "background=NO\nanonymous_enable=YES\nlocal_enable=NO\nwrite_enable=YES\n"
         << "anon_root=" << root << "\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
         << "anon_other_write_enable=YES\nanon_umask=022\n"
         // A night's rush comes from many sites at once; a real server lets
         // them in as a farm of players needs.
         << "max_clients=0\nmax_per_ip=0\n"
         << "connect_from_port_20=NO\npasv_enable=NO\nport_enable=YES\n"
         // No seccomp filter and no namespaces: containers refuse them.
         << "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
         << "secure_chroot_dir=" << work << "/empty\nxferlog_enable=NO\ndirmessage_enable=NO\n";
    conf.close();
    return s;
}

// On a port chosen here, so that the sites know it before the server listens.
Server preparePyftpdlib() { return Server{"pyftpdlib", -1, freePort(), "player", "Secret7"}; }

// Starts the server and waits until it listens; false when it did not.
bool launch(Server& s, const std::string& work, const std::string& root) {
    if (s.name == "vsftpd") {
        s.pid = spawn({"/usr/sbin/vsftpd", work + "/vsftpd.conf"}, work + "/vsftpd.log");
    } else {
        s.pid = spawn({"/usr/bin/python3", FTP_TEST_SERVER_SCRIPT, "--root", root, "--port", std::to_string(s.port),
                       "--port-file", work + "/port"},
                      work + "/pyftpdlib.log");
    }
    for (int i = 0; i < 500 && !listening(s.port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return listening(s.port);
}

// One site's night, in a child process: the upload is requested at
// midnight and a run is started at 00:01; while the request stands, the next
// run starts when the failed one set it due, or at the next minute change
// after a completed one, as the time thread does. Writes "runs milliseconds"
// and the night's second of each run's start to result.txt; the exit code
// says done or not.
[[noreturn]] void runSite(const std::string& folder, const std::string& site, const Server& server,
                          const Options& o, int startPipe) {
    char go;
    [[maybe_unused]] ssize_t n = ::read(startPipe, &go, 1);  // returns when the parent closes the pipe
    const NightClock night(Wall::now(), o.minuteMs);
    resetPlayerState();
    copyText(ps.programFolder, folder.c_str());
    copyText(ps.programLogPath, (folder + "/Logs/Tovashel.Log").c_str());
    copyText(ps.SITE_ID_STRING, site.c_str());
    copyText(ps.FTP_HOST, "127.0.0.1");
    copyText(ps.FTP_USER_NAME, server.user.c_str());
    copyText(ps.FTP_PASSWORD, server.password.c_str());
    ps.AUTO_TRANSFER_MODE = 3;
    ps.DEBUG_LOGGING = 0;
    initLogLock();
    fillPendingLog(PendingLog::Show, (folder + "/Logs/" + kShowName).c_str(), kShowName);
    fillPendingLog(PendingLog::Program, (folder + "/Logs/" + kProgramName).c_str(), kProgramName);
    CurlTransferClient::Limits limits;
    limits.port = server.port;
    auto* client = new CurlTransferClient(limits);  // outlives every run, as the console's does
    Seams seams;
    seams.ftpClient = client;
    seams.clock = &night;
    installSeams(std::move(seams));

    ps.transferRequested = 1;
    std::vector<long> starts;  // the night's seconds
    double nextMinute = 60000.0;
    const double lastTry = 24 * 3600 * 1000.0;
    while (ps.transferRequested == 1 && night.steadyMs() < lastTry) {
        const double due = ps.transferRetryAt > 0 ? ps.transferRetryAt.load() : nextMinute;
        std::this_thread::sleep_until(night.wallAt(due));
        starts.push_back(static_cast<long>(night.steadyMs() / 1000.0));
        if (startTransferThread() == 0) {
            while (ps.transferThreadRunning == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        nextMinute = (std::floor(night.steadyMs() / 60000.0) + 1) * 60000.0;
    }
    const long ms = static_cast<long>(night.steadyMs());
    std::ofstream result(folder + "/result.txt");
    result << starts.size() << " " << ms;
    for (long start : starts) result << " " << start;
    result << "\n";
    result.close();
    std::fflush(nullptr);
    ::_exit(ps.transferRequested == 0 ? 0 : 1);
}

// The failure reasons of a site's program log, with the site's own words taken out.
void countFailures(const std::string& log, const std::string& site, std::map<std::string, int>& reasons) {
    std::istringstream in(readAll(log));
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 18 || line.find("Exception") == std::string::npos) continue;
        std::string text = line.substr(18);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t at = text.find(site);
        if (at != std::string::npos) text.replace(at, site.size(), "<site>");
        // The first night of a site finds no folder yet; that is no failure.
        if (text.rfind("ftpGoDir ChangeDir Got An Exception", 0) == 0) continue;
        ++reasons[text];
    }
}

void night(const Options& o, const std::string& kind, const std::string& work, const std::vector<std::string>& folders) {
    const std::string root = work + "/" + kind + "-root";
    fs::create_directories(root);
    Server server = kind == "vsftpd" ? prepareVsftpd(work, root, static_cast<int>(folders.size())) : preparePyftpdlib();
    if (o.outageMinutes == 0 && !launch(server, work, root)) {
        std::printf("%s: the server did not start; see %s\n", kind.c_str(), work.c_str());
        return;
    }
    for (const std::string& folder : folders) {
        fs::remove(folder + "/Logs/Tovashel.Log");
        fs::remove(folder + "/result.txt");
    }

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    std::vector<pid_t> children;
    for (size_t i = 0; i < folders.size(); ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[1]);
            runSite(folders[i], siteName(static_cast<int>(i)), server, o, pipeFds[0]);
        }
        children.push_back(pid);
    }
    ::close(pipeFds[0]);
    const auto start = Wall::now();
    ::close(pipeFds[1]);  // midnight for every site
    if (o.outageMinutes > 0) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(o.outageMinutes * o.minuteMs));
        if (!launch(server, work, root)) std::printf("%s: the server did not start after the outage; see %s\n", kind.c_str(), work.c_str());
    }
    int unfinished = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++unfinished;
    }
    const double seconds = std::chrono::duration<double>(Wall::now() - start).count();
    if (server.pid > 0) {
        ::kill(server.pid, SIGTERM);
        ::waitpid(server.pid, nullptr, 0);
    }

    std::vector<long> times;
    std::map<long, int> startsPerMinute;  // runs started in each minute of the night
    int runs = 0, retried = 0;
    std::map<std::string, int> reasons;
    int whole = 0, twice = 0, part = 0, missing = 0, other = 0, extra = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string site = siteName(static_cast<int>(i));
        std::ifstream result(folders[i] + "/result.txt");
        int r = 0;
        long ms = 0;
        if (result >> r >> ms) {
            runs += r;
            retried += r > 1;
            times.push_back(ms);
            for (long at; result >> at;) ++startsPerMinute[at / 60];
        }
        countFailures(folders[i] + "/Logs/Tovashel.Log", site, reasons);
        const std::string remote = root + "/" + site;
        for (const char* name : {kShowName, kProgramName}) {
            const std::string mine = readAll(folders[i] + "/Logs/" + name);
            if (!fs::exists(remote + "/" + name)) {
                ++missing;
                continue;
            }
            const std::string theirs = readAll(remote + "/" + name);
            if (theirs == mine) ++whole;
            else if (theirs == mine + mine) ++twice;
            else if (theirs.size() < mine.size() && mine.compare(0, theirs.size(), theirs) == 0) ++part;
            else ++other;
        }
        if (fs::is_directory(remote)) {
            extra += static_cast<int>(std::distance(fs::directory_iterator(remote), fs::directory_iterator())) - 2;
        }
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<size_t>(q * (times.size() - 1))] / 1000.0; };
    int failures = 0;
    for (const auto& [text, count] : reasons) failures += count;

    std::printf("%s: %zu sites; every file whole on the server %.1f minutes after midnight (%.1f s here)%s\n",
                kind.c_str(), folders.size(), at(1.0) / 60.0, seconds, unfinished ? " (not every site finished)" : "");
    std::printf("  per site until done: median %.1f min, 90th percentile %.1f min, max %.1f min\n", at(0.5) / 60.0,
                at(0.9) / 60.0, at(1.0) / 60.0);
    std::printf("  runs %d: %d sites needed more than one (%d retries)\n", runs, retried,
                runs - static_cast<int>(times.size()));
    // What the server saw: a try during the outage met no listening server.
    long peakMinute = -1, peakAfterMinute = -1, refusedMinute = -1;
    int peak = 0, peakAfter = 0, refused = 0;
    for (const auto& [minute, count] : startsPerMinute) {
        if (minute < o.outageMinutes) {
            if (count > refused) refused = count, refusedMinute = minute;
            continue;
        }
        if (count > peak) peak = count, peakMinute = minute;
        if (minute >= o.outageMinutes && o.outageMinutes > 0 && count > peakAfter) peakAfter = count, peakAfterMinute = minute;
    }
    std::printf("  connections the server saw per minute: peak %d (00:%02ld)", peak, peakMinute);
    if (o.outageMinutes > 0) {
        std::printf("; tries refused in the outage: peak %d per minute (00:%02ld); after the outage: peak %d (00:%02ld), "
                    "%.1f%% of the sites",
                    refused, refusedMinute, peakAfter, peakAfterMinute, 100.0 * peakAfter / folders.size());
    }
    std::printf("\n    per minute:");
    for (const auto& [minute, count] : startsPerMinute) std::printf(" %02ld:%d", minute, count);
    std::printf("\n");
    std::printf("  failed steps %d%s\n", failures, failures ? ":" : "");
    for (const auto& [text, count] : reasons) std::printf("    %4d  %s\n", count, text.c_str());
    std::printf("  files: %d whole, %d twice, %d in part, %d otherwise different, %d missing, %d extra; sites unfinished %d\n",
                whole, twice, part, other, missing, extra, unfinished);
    fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--sites") o.sites = std::atoi(value.c_str());
        else if (key == "--megabytes") o.megabytes = std::atof(value.c_str());
        else if (key == "--minute-ms") o.minuteMs = std::atoi(value.c_str());
        else if (key == "--outage-minutes") o.outageMinutes = std::atoi(value.c_str());
        else if (key == "--server") o.server = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    char pattern[] = "/tmp/tovashel-night-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string work = pattern;
    // vsftpd's anonymous user must reach the server's folder inside it.
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

    // Two thirds show log, one third program log.
    const size_t bytes = static_cast<size_t>(o.megabytes * 1024 * 1024);
    std::vector<std::string> folders;
    for (int i = 0; i < o.sites; ++i) {
        const std::string folder = work + "/site-" + std::to_string(i + 1);
        fs::create_directories(folder + "/Logs");
        writeDayLog(folder + "/Logs/" + kShowName, "Video Player Log For Site " + siteName(i), siteName(i), bytes * 2 / 3);
        writeDayLog(folder + "/Logs/" + kProgramName, "Video Player Log", siteName(i), bytes / 3);
        folders.push_back(folder);
    }
    std::printf("night of %d sites, %.1f MB of logs each (two dated logs), a minute of the night lasting %d ms, "
                "the server refusing connections for the first %d minutes\n",
                o.sites, o.megabytes, o.minuteMs, o.outageMinutes);
    std::fflush(stdout);
    for (const char* kind : {"vsftpd", "pyftpdlib"}) {
        if (o.server == "both" || o.server == kind) night(o, kind, work, folders);
        std::fflush(stdout);
    }
    fs::remove_all(work);
    return 0;
}
