// tovashel-report: the fleet report, made at the head office from the folder
// the FTP server writes into. Run by its systemd timer every few minutes and
// by hand:
//   tovashel-report [--state FOLDER] [--postgres CONNECTION] [--content CONTENT_FOLDER] SERVER_FOLDER OUTPUT_FOLDER
//   tovashel-report [...] --csv FILE --from YYYY-MM-DD --to YYYY-MM-DD [--site NAME] SERVER_FOLDER OUTPUT_FOLDER
//   tovashel-report [...] --alerts FILE SERVER_FOLDER OUTPUT_FOLDER
// For tests only, TOVASHEL_REPORT_NOW (seconds since 1970, UTC) sets the
// run's time, so that a test walks a timeline through the real binary.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include <Poco/Exception.h>

#include "report/core/alert_run.h"
#include "report/core/calendar.h"
#include "report/core/report_run.h"
#include "report/core/state_folder.h"
#include "report/database/poco_report_store.h"
#include "report/notices/system_notice_sender.h"

namespace {

int usage() {
    std::cerr << "usage: tovashel-report [--state FOLDER] [--postgres CONNECTION] [--content CONTENT_FOLDER]"
                 " [--alerts FILE] [--csv FILE --from YYYY-MM-DD --to YYYY-MM-DD [--site NAME]] SERVER_FOLDER OUTPUT_FOLDER\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string postgres, csv, site, from, to, state, content, alertsFile;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--postgres" || arg == "--csv" || arg == "--site" || arg == "--from" || arg == "--to" ||
            arg == "--state" || arg == "--content" || arg == "--alerts") {
            std::string& into = arg == "--alerts"   ? alertsFile
                                : arg == "--state"    ? state
                                : arg == "--content"  ? content
                                : arg == "--postgres" ? postgres
                                : arg == "--csv"    ? csv
                                : arg == "--site"   ? site
                                : arg == "--from"   ? from
                                                    : to;
            if (!value(into)) return usage();
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            folders.push_back(arg);
        }
    }
    Day fromDay, toDay;
    if (folders.size() != 2) return usage();
    if (!csv.empty() && (!parseIsoDay(from, fromDay) || !parseIsoDay(to, toDay))) return usage();

    // A bad line stops the run before it writes anything.
    AlertsConfigRead alerts;
    if (!alertsFile.empty()) {
        alerts = readAlertsConfig(alertsFile);
        if (!alerts.error.empty()) {
            std::cerr << "tovashel-report: " << alerts.error << "\n";
            return 1;
        }
    }
    const char* testNow = std::getenv("TOVASHEL_REPORT_NOW");
    const int64_t now = testNow != nullptr ? std::atoll(testNow) : static_cast<int64_t>(std::time(nullptr));
    ReportOptions options{folders[0], folders[1], now, content};
    if (!std::filesystem::is_directory(options.serverFolder)) {
        std::cerr << "tovashel-report: " << options.serverFolder << " is not a folder\n";
        return 1;
    }
    if (state.empty()) state = defaultStateFolder();
    const auto createFolder = [](const std::string& folder) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) std::cerr << "tovashel-report: " << folder << ": " << error.message() << "\n";
        return !error;
    };
    if (!createFolder(state)) return 1;
    // The timer's run and one by hand would write the same pages and rows.
    const std::string lockPath = state + "/tovashel-report.lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        std::cerr << "tovashel-report: cannot lock " << lockPath << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    const std::vector<std::string> moved = moveStateOutOfOutput(options.outputFolder, state);
    ReportLog log(state + "/tovashel-report.log", state + "/tovashel-report.noted");
    for (const std::string& line : moved) log.write(line);
    try {
        auto store = postgres.empty() ? PocoReportStore::openSqlite(state + "/tovashel-report.sqlite")
                                      : PocoReportStore::openPostgres(postgres);
        // Before anything is written: a run refused leaves the output folder
        // and the database as they were.
        if (const std::string refused = claimServerFolder(*store, options.serverFolder, state, !postgres.empty());
            !refused.empty()) {
            log.write(refused);
            std::cerr << "tovashel-report: " << refused << "\n";
            return 1;
        }
        if (!createFolder(options.outputFolder)) return 1;
        const std::string alertsState = state + "/tovashel-report.alerts";
        options.alertsStatePath = alertsState;
        SystemNoticeSender sender;
        if (alerts.config.anyChannel()) {
            options.judgeAlerts = [&](const std::vector<AlertSite>& sites) {
                char host[256] = "localhost";
                ::gethostname(host, sizeof host - 1);
                runAlerts(alerts.config, sites, alertsState, now, sender, log, host);
            };
        }
        runReport(options, *store, log);
        std::cout << log.lines().back() << "\n";
        if (!csv.empty()) {
            if (!writeWhole(csv, rangeCsv(*store, site, fromDay, toDay))) {
                std::cerr << "tovashel-report: cannot write " << csv << "\n";
                return 1;
            }
        }
        return 0;
    } catch (const Poco::Exception& e) {
        log.write("run ended by the database: " + e.displayText());
        std::cerr << "tovashel-report: " << e.displayText() << "\n";
    } catch (const std::exception& e) {
        log.write(std::string("run ended: ") + e.what());
        std::cerr << "tovashel-report: " << e.what() << "\n";
    }
    return 1;
}
