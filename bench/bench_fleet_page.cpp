// The fleet page at a thousand sites as a browser opens it: a generated fleet
// (a status file, a screen picture and DAYS short show logs per site, a tenth
// of the sites silent and a tenth late), a report run from scratch and one
// five minutes later, then headless
// Chromium loading index.html to its DOM, against an empty page loaded the
// same way (the browser's own start), the median of a few loads each. A fleet
// of several pages also times its last page and index.html with a filter
// given in its address, which loads the list of every site and finds one.
// Then runs five minutes apart, in turn without alerts and without fleet.prom
// and fleet.json, and with both (the alerts judged, their outbox and state
// written, the notices taken by a receiver in memory): the median of each.
//   bench_fleet_page [--sites 1000] [--days 30] [--loads 5] [--runs 5] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "report/core/alert_run.h"
#include "report/core/pages.h"
#include "report/core/report_run.h"
#include "report/database/poco_report_store.h"

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets access and modification time alike, counted back from the made-up time that the report is
// given, not from the machine's clock.
void setAge(const std::string& path, int64_t now, int64_t ageSeconds) {
    const timespec times[2] = {{static_cast<time_t>(now - ageSeconds), 0}, {static_cast<time_t>(now - ageSeconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Times whole browser runs and returns the middle one in seconds, or -1 as soon as one run fails.
// It needs at least one load, for the middle is read without a check. Five loads give the third
// fastest; an even number gives the upper of the two middle ones. All loads share one profile
// folder, so only the very first has to create it.
double medianLoad(const std::string& home, const std::string& page, int loads) {
    std::vector<double> seconds;
    for (int i = 0; i < loads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // With --dump-dom the browser prints the loaded document and exits, so the end of the
        // command marks the end of the load. HOME and the profile folder keep it away from the
        // user's own settings.
        const std::string command = "HOME=" + home + " /usr/bin/chromium --headless --no-sandbox --disable-gpu"
                                    " --no-first-run --disable-background-networking --disable-component-update"
                                    " --disable-sync --user-data-dir=" + home + "/profile --dump-dom 'file://" + page +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return -1;
        seconds.push_back(secondsSince(start));
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

// Takes every notice at once: what the runs cost, not what a mail server does.
class AcceptingSender : public NoticeSender {
public:
    std::string sendMail(const std::string&, const std::string&) override { return ""; }
    std::string postWebhook(const std::string&, const std::string&) override { return ""; }
    std::string postAlerts(const std::string&, const std::string&) override { return ""; }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int sites = 1000, days = 30, loads = 5, runs = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sites" && i + 1 < argc) sites = std::atoi(argv[++i]);
        else if (arg == "--days" && i + 1 < argc) days = std::atoi(argv[++i]);
        else if (arg == "--loads" && i + 1 < argc) loads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: bench_fleet_page [--sites 1000] [--days 30] [--loads 5] [--runs 5] [--keep]\n");
            return 2;
        }
    }
    if (!fs::exists("/usr/bin/chromium")) {
        std::fprintf(stderr, "bench_fleet_page: needs /usr/bin/chromium\n");
        return 1;
    }
    std::string pattern = (fs::temp_directory_path() / "bench-page-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string root = pattern, server = root + "/server", out = root + "/out";
    const Day today{2026, 12, 15};
    const int64_t now = daysSinceEpoch(today) * 86400L + 12 * 3600;
    const std::string picture = root + "/screen.jpg";
    if (std::system(("/usr/bin/convert -size 640x360 gradient:navy-orange '" + picture + "' 2>/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "bench_fleet_page: needs ImageMagick's convert\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < sites; ++s) {
        const std::string folder = server + "/Site " + std::to_string(s);
        fs::create_directories(folder);
        for (int d = 1; d <= days; ++d) {
            const Day day = addDays(today, -d);
            char name[64];
            std::snprintf(name, sizeof name, "/VidShows-%04d%02d%02d.Log", day.year, day.month, day.day);
            std::ofstream log(folder + name, std::ios::binary);
            log << "Video Player Log For Site Site " << s << "\r\n";
            for (int hour = 8; hour < 20; ++hour) {
                char line[64];
                std::snprintf(line, sizeof line, "%02d/%02d/%02d %02d:00:00 item %02d.jpg\r\n", day.month, day.day,
                              day.year % 100, hour, hour);
                log << line;
            }
        }
        const std::string status = folder + "/Tovashel-Status.txt";
        std::ofstream(status) << "utc_offset=+00:00\non_screen=item 11.jpg\nfree_bytes=52000000000\n";
        setAge(status, now, s % 10 == 0 ? 3600 : s % 10 == 1 ? 700 : 60);
        fs::copy_file(picture, folder + "/Tovashel-Screen.jpg");
    }
    std::printf("fleet: %d sites x %d days, made in %.1f s\n", sites, days, secondsSince(start));

    {
        auto store = PocoReportStore::openSqlite(root + "/state.sqlite");
        ReportLog log;
        start = std::chrono::steady_clock::now();
        runReport({server, out, now, ""}, *store, log);
        const double first = secondsSince(start);
        start = std::chrono::steady_clock::now();
        runReport({server, out, now + 300, ""}, *store, log);
        std::printf("report run: %.1f s from scratch, %.1f s five minutes later; fleet page %.0f kB\n", first,
                    secondsSince(start), fs::file_size(out + "/index.html") / 1e3);

        AlertsConfig alerts;
        alerts.mailTo.push_back({"*", "ops@example.com"});
        AcceptingSender sender;
        std::vector<double> plain, alerting;
        int64_t at = now + 300;
        for (int r = 0; r < runs; ++r) {
            ReportOptions without{server, out, at += 300, ""};
            without.toolFiles = false;
            start = std::chrono::steady_clock::now();
            runReport(without, *store, log);
            plain.push_back(secondsSince(start));
            ReportOptions with{server, out, at += 300, ""};
            with.alertsStatePath = root + "/tovashel-report.alerts";
            with.judgeAlerts = [&](const std::vector<AlertSite>& judged) {
                runAlerts(alerts, judged, with.alertsStatePath, with.nowUtc, sender, log, "bench");
            };
            start = std::chrono::steady_clock::now();
            runReport(with, *store, log);
            alerting.push_back(secondsSince(start));
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("runs five minutes apart (median of %d): %.2f s without alerts and the two files, %.2f s with"
                    " them (%+.1f %%); fleet.prom %.0f kB, fleet.json %.0f kB; peak resident %.0f MB\n",
                    runs, median(plain), median(alerting), 100.0 * (median(alerting) / median(plain) - 1.0),
                    fs::file_size(out + "/fleet.prom") / 1e3, fs::file_size(out + "/fleet.json") / 1e3,
                    usage.ru_maxrss / 1024.0);
    }
    int pages = 0;
    uintmax_t allBytes = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (name == "index.html" || isFleetPageFile(name)) allBytes += entry.file_size();
        if (name == "index.html" || (isFleetPageFile(name) && name.find(".html") != std::string::npos)) ++pages;
    }
    std::printf("fleet page files: %d pages, %.0f kB with the list of all sites\n", pages, allBytes / 1e3);

    const std::string home = root + "/browser";
    fs::create_directories(home);
    std::ofstream(root + "/empty.html") << "<!DOCTYPE html><title>empty</title>";
    const double empty = medianLoad(home, root + "/empty.html", loads);
    const double fleet = medianLoad(home, out + "/index.html", loads);
    std::printf("headless Chromium to the DOM (median of %d): fleet page %.2f s, empty page %.2f s, the page's own %.2f s\n",
                loads, fleet, empty, fleet - empty);
    if (pages > 1) {
        const std::string last = out + "/fleet-" + std::to_string(pages) + ".html";
        const double lastPage = medianLoad(home, last, loads);
        // The site last in the order, wherever its page is.
        const double filtered = medianLoad(home, out + "/index.html#filter=Site%20" + std::to_string(sites - 1), loads);
        std::printf("its page %d: %.2f s, its own %.2f s; index.html#filter= one site: %.2f s, its own %.2f s\n", pages,
                    lastPage, lastPage - empty, filtered, filtered - empty);
    }
    if (!keep) fs::remove_all(root);
    else std::printf("kept %s\n", root.c_str());
    return 0;
}
