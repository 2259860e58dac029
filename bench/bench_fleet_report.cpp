// The fleet report over a generated fleet: SITES sites x DAYS days of show
// logs in the player's format, a line every 10 s. Times a run from scratch
// and the run after one more day, in SQLite and in a private PostgreSQL
// server, beside `cat | sort | uniq -c` of the same lines as the floor.
//   bench_fleet_report [--sites 1000] [--days 30] [--items 12] [--keep]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "report/core/report_run.h"
#include "report/database/poco_report_store.h"
#include "report/postgres_server.h"

namespace fs = std::filesystem;

namespace {

// Writes a synthetic fleet of logs to a temporary folder, then times a shell pipeline and
// runReport over it. The databases take turns through measure, which does a full run, has one more
// day written and runs again with the clock a day on. They share the same log folder and the same
// addDay, so the day added for SQLite is still there when PostgreSQL starts. Each has its own
// output folder and store.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes one site's log for one day and returns its show lines, 86400 / 10 = 8640, without the
// header. The item shifts with the site, so sites differ at the same moment: at second 120, site 3
// of 12 items gets (12 + 3) % 12, item 03. The count of items must not be 0, as it is the divisor.
int64_t writeDay(const std::string& server, int site, const Day& day, int items) {
    const std::string folder = server + "/Site " + std::to_string(site);
    fs::create_directories(folder);
    char name[64];
    std::snprintf(name, sizeof name, "/VidShows-%04d%02d%02d.Log", day.year, day.month, day.day);
    std::string text = "Video Player Log For Site Site " + std::to_string(site) + "\r\n";
    int64_t lines = 0;
    for (int second = 0; second < 86400; second += 10, ++lines) {
        char line[96];
        std::snprintf(line, sizeof line, "%02d/%02d/%02d %02d:%02d:%02d item %02d.jpg\r\n", day.month, day.day,
                      day.year % 100, second / 3600, second / 60 % 60, second % 60,
                      static_cast<int>((second / 10 + site) % items));
        text += line;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // timed run reads it.
    std::ofstream(folder + name, std::ios::binary) << text;
    return lines;
}

struct Figures {
    double scratch = 0, incremental = 0;
    int64_t size = 0;
    IngestSummary first, second;
};

// Expects an empty store, or the first figure is not a run from scratch. The call to addDay sits
// between the two timings, so writing the new logs counts in neither; the size is taken after both
// runs.
Figures measure(const std::string& server, const std::string& out, ReportStore& store,
                const std::function<void()>& addDay, int64_t now) {
    Figures f;
    ReportLog log;
    auto start = std::chrono::steady_clock::now();
    f.first = runReport({server, out, now, ""}, store, log).ingest;
    f.scratch = secondsSince(start);
    addDay();
    start = std::chrono::steady_clock::now();
    f.second = runReport({server, out, now + 86400, ""}, store, log).ingest;
    f.incremental = secondsSince(start);
    f.size = store.sizeBytes();
    return f;
}

void print(const char* name, const Figures& f) {
    std::printf("%-11s from scratch %8.2f s (%6.0f k lines/s, %lld files)   one more day %7.2f s (%lld files read, %lld lines)   database %7.1f MB\n",
                name, f.scratch, f.first.linesRead / f.scratch / 1000, static_cast<long long>(f.first.filesSeen),
                f.incremental, static_cast<long long>(f.second.filesRead()), static_cast<long long>(f.second.linesRead),
                f.size / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    int sites = 1000, days = 30, items = 12;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails the check on i + 1 and ends in the usage
        // message with exit code 2.
        if (arg == "--sites" && i + 1 < argc) sites = std::atoi(argv[++i]);
        else if (arg == "--days" && i + 1 < argc) days = std::atoi(argv[++i]);
        else if (arg == "--items" && i + 1 < argc) items = std::atoi(argv[++i]);
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: bench_fleet_report [--sites 1000] [--days 30] [--items 12] [--keep]\n");
            return 2;
        }
    }
    std::string pattern = (fs::temp_directory_path() / "bench-fleet-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string root = pattern, server = root + "/server";
    const Day first{2026, 11, 1};
    const Day last = addDays(first, days - 1);
    auto start = std::chrono::steady_clock::now();
    int64_t lines = 0;
    for (int s = 0; s < sites; ++s) {
        for (int d = 0; d < days; ++d) lines += writeDay(server, s, addDays(first, d), items);
    }
    std::printf("fleet: %d sites x %d days, %lld show lines, %.0f MB, made in %.1f s\n", sites, days,
                static_cast<long long>(lines), [&] {
                    double bytes = 0;
                    for (const auto& e : fs::recursive_directory_iterator(server)) bytes += e.is_regular_file() ? e.file_size() : 0;
                    return bytes / 1e6;
                }(), secondsSince(start));

    // The floor: the same lines counted per site file, day and item by the shell.
    start = std::chrono::steady_clock::now();
    // The cut keeps the date (columns 1-8) and the item (from 19) and drops the time. The sites'
    // lines are merged, so the defaults give 30 x 12 = 360 groups, plus one per site for its
    // header line.
    const std::string floor = "cd '" + server + "' && cat */VidShows-*.Log | cut -c1-8,19- | LC_ALL=C sort | uniq -c | wc -l";
    std::FILE* pipe = ::popen(floor.c_str(), "r");
    char groups[64] = "";
    // If nothing could be read, groups stays empty. Otherwise fgets keeps the newline of wc, which
    // ends the line printed below.
    if (pipe && std::fgets(groups, sizeof groups, pipe)) {}
    if (pipe) ::pclose(pipe);
    const double shell = secondsSince(start);
    std::printf("%-11s %8.2f s (%6.0f k lines/s), %s", "cat|sort|uniq", shell, lines / shell / 1000, groups);

    // Noon on the day after the last log: with the default 30 days the logs end on 30 November and
    // the first run happens on 1 December at 12:00.
    const int64_t now = daysSinceEpoch(addDays(last, 1)) * 86400L + 12 * 3600;
    // Kept outside the lambda so that the count goes on from one database to the next: SQLite's
    // extra day is last + 1, PostgreSQL's last + 2.
    int nextDay = 0;
    auto addDay = [&] {
        const Day day = addDays(last, 1 + nextDay++);
        for (int s = 0; s < sites; ++s) writeDay(server, s, day, items);
    };
    {
        auto store = PocoReportStore::openSqlite(root + "/sqlite.db");
        print("SQLite", measure(server, root + "/out-sqlite", *store, addDay, now));
    }
    if (PostgresServer::available()) {
        PostgresServer postgres;
        const std::string why = postgres.start();
        if (why.empty()) {
            // Declared after the server in a narrower scope, so the store is destroyed before
            // postgres is.
            auto store = PocoReportStore::openPostgres(postgres.connection());
            // Starts a day later than SQLite because the fleet has grown by a day; its run from
            // scratch therefore reads 31 days instead of 30 by default.
            print("PostgreSQL", measure(server, root + "/out-postgres", *store, addDay, now + 86400));
        } else {
            std::printf("PostgreSQL  not measured: %s\n", why.c_str());
        }
    }
    if (!keep) fs::remove_all(root);
    else std::printf("kept %s\n", root.c_str());
    return 0;
}
