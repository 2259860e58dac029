// The head office, cut anywhere: the real tovashel-report ingests a night of
// the fleet's logs (office_fleet.h says why 100 sites, not a thousand) into
// its SQLite database and writes the fleet's pages and a CSV of every night
// so far, then the real tovashel-publish publishes a content set into the
// pool. Both run as child processes, as their timers start them; the events
// are what can be seen of their durable steps from outside (a page or file
// taking its new name, the process ending).
//
// Boot K's night is night K. The server folder (in the guest's memory, the
// same bytes whenever it is made again) holds the last two nights, as it would
// after the players' nightly uploads; older nights are counted only in the
// database. After a cut the database must open and count no play twice and
// no site in part, every page and CSV must be whole and true, and the
// manifest must name only whole pool files; then a restarted run must bring
// the counts to the logs' own and a publish again must end with the new set.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "guest.h"
#include "office_check.h"
#include "office_fleet.h"
#include "report/core/fleet.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kEvents = {"none",        "ready",       "ingest-begin",  "ingest-done",
                                          "pages-done",  "csv-done",    "report-done",   "publish-begin",
                                          "manifest-replaced", "publish-done", "end"};

constexpr int kRunSeconds = 600;

std::string versionOf(int night) {
    char text[32];
    std::snprintf(text, sizeof text, "night-%03d", night);
    return text;
}

// A file's identity as a rename changes it: its inode and modification time.
std::pair<ino_t, int64_t> identity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A file whose change tells the host that a program got past a step.
struct Watch {
    std::string event;
    std::string path;
    std::pair<ino_t, int64_t> before = {};
};

// Runs `args` with `environment` added, its output to the guest's log (the
// standard output is the host's port); reports each watch's event when its
// file changes, in order, and `done` when the program ended well. The exit
// code, or -1 when it had to be killed.
int runWatched(const std::vector<std::string>& args, const std::vector<std::string>& environment,
               std::vector<Watch> watches, const std::string& done) {
    for (Watch& w : watches) w.before = identity(w.path);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    size_t next = 0;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // After the end, the steps the polls missed, as long as they happened.
        while (next < watches.size() && identity(watches[next].path) != watches[next].before) {
            report(watches[next++].event);
        }
        if (ended == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (next < watches.size()) {
        report("error " + args[0] + " ended (" + std::to_string(code) + ") without " + watches[next].event);
    } else if (code == 0 && !done.empty()) {
        report(done);
    }
    return code;
}

// Bytes of a content file, the same for the same seed at every boot.
std::string contentBytes(uint32_t seed, size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

class OfficeScenario {
public:
    explicit OfficeScenario(const Options& o)
        : options(o),
          office(o.folder + "/office"),
          state(office + "/state"),
          www(office + "/www"),
          content(office + "/content"),
          csv(www + "/fleet.csv") {}

    int run() {
        fs::create_directories(state);
        return runBoot(options, problems, [this] { check(options.boot - 1); }, [this] { steps(options.boot); });
    }

private:
    const Options& options;
    const std::string office, state, www, content, csv;
    // On the guest's /tmp, a tmpfs of half its memory (its /run is smaller).
    const std::string server = "/tmp/server", source = "/tmp/source";
    std::vector<std::string> problems;

    NightCounts truthUpTo(int night) {
        NightCounts truth;
        for (int n = 1; n <= night; ++n) layNight("", n, truth);
        return truth;
    }

    // The head office's set of `night`: a few slides and a video, two of
    // the slides and the video new at every publish.
    void laySource(int night) {
        std::error_code error;
        fs::remove_all(source, error);
        fs::create_directories(source + "/Slides");
        fs::create_directories(source + "/Videos");
        for (int i = 0; i < 6; ++i) {
            const uint32_t seed = i < 2 ? 1000 * night + i : i;
            std::ofstream(source + "/Slides/slide-" + std::to_string(i) + ".jpg", std::ios::binary)
                << contentBytes(seed, 256 * 1024 + i * 1000);
        }
        std::ofstream(source + "/Videos/promo.mp4", std::ios::binary) << contentBytes(7000 + night, 2 << 20);
    }

    int runReport(int night, bool watched) {
        const std::vector<std::string> args = {options.payload + "/tovashel-report", "--state", state, "--csv", csv,
                                               "--from", nightDay(1), "--to", nightDay(night), server, www};
        const std::vector<std::string> env = {"TOVASHEL_REPORT_NOW=" + std::to_string(morningAfter(night))};
        std::vector<Watch> watches;
        if (watched) {
            // The pages come after the whole ingest; the first site's first.
            watches = {{"ingest-done", www + "/sites/" + siteSlug("Site 0001") + "/index.html"},
                       {"pages-done", www + "/index.html"},
                       {"csv-done", csv}};
            report("ingest-begin");
        }
        return runWatched(args, env, watches, watched ? "report-done" : "");
    }

    int runPublish(int night, bool watched) {
        const std::vector<std::string> args = {options.payload + "/tovashel-publish", source, content, "--version",
                                               versionOf(night)};
        std::vector<Watch> watches;
        if (watched) {
            watches = {{"manifest-replaced", content + "/Tovashel-Content.txt"}};
            report("publish-begin");
        }
        return runWatched(args, {}, watches, watched ? "publish-done" : "");
    }

    void check(int night) {
        const int last = eventRank(kEvents, options.last);
        if (last < 0) {
            problems.push_back("unknown last event " + options.last);
            return;
        }
        const auto after = [&](const char* event) { return last >= eventRank(kEvents, event); };
        const NightCounts truth = truthUpTo(night);
        const std::string database = state + "/tovashel-report.sqlite";
        // What the cut left. A run that ended closed its database, which
        // then holds all it counted; the run before this boot's ended too.
        const bool reportEnded = after("report-done");
        if (fs::exists(database)) {
            checkDatabase(database, truth, Counted::WholeSites, reportEnded ? "" : nightDay(night), problems);
        } else if (reportEnded || options.boot > 2) {
            problems.push_back("the database is gone");
        }
        checkPages(www, truth, reportEnded ? nightDay(night) : "", problems);
        checkRangeCsv(csv, truth, after("csv-done"), after("csv-done"), problems);
        std::vector<std::string> versions = {versionOf(night)};
        if (!after("publish-done")) versions.insert(versions.begin(), night > 1 ? versionOf(night - 1) : "");
        checkContent(content, versions, problems);
        if (!problems.empty()) return;

        // The restarted runs, on the server as it was: the next timer's
        // report mends what the cut interrupted, and a publish again.
        if (!layServer(server, night)) {
            problems.push_back("the server folder could not be made again");
            return;
        }
        if (const int code = runReport(night, false); code != 0) {
            problems.push_back("the report run after the cut ended with " + std::to_string(code));
            return;
        }
        checkDatabase(database, truth, Counted::Everything, "", problems);
        checkPages(www, truth, nightDay(night), problems);
        checkRangeCsv(csv, truth, true, true, problems);
        laySource(night);
        if (const int code = runPublish(night, false); code != 0) {
            problems.push_back("the publish after the cut ended with " + std::to_string(code));
            return;
        }
        checkContent(content, {versionOf(night)}, problems);
    }

    void steps(int night) {
        // The night's logs and the set are in the guest's memory, the
        // office's files on the data disk: only what the programs write is
        // at stake when the power goes.
        if (!layServer(server, night)) {
            report("error the server folder could not be made");
            return;
        }
        laySource(night);
        ::sync();
        report("ready");
        if (runReport(night, true) != 0) return;
        if (runPublish(night, true) != 0) return;
        report("end");
    }
};

}  // namespace

int runOfficeScenario(const Options& options) { return OfficeScenario(options).run(); }
