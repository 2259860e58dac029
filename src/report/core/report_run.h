// One run of the fleet report: read what is new on the server, then write the
// fleet page, each site's proof-of-play pages and the day CSV files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <vector>

#include "report/core/alert_judge.h"
#include "report/core/calendar.h"
#include "report/core/durable_batch.h"
#include "report/core/ingest.h"
#include "report/core/report_log.h"
#include "report/core/report_store.h"

struct ReportOptions {
    std::string serverFolder;
    std::string outputFolder;
    int64_t nowUtc = 0;  // seconds since 1970; 0 for the clock's
    // The folder tovashel-publish writes into; empty when the sites' content
    // is not compared with what was published.
    std::string contentFolder;
    // Judges the alerts from the sites the run read, before the fleet page
    // is written, so that the page shows the notices of this very run; none
    // when alerting is off.
    std::function<void(const std::vector<AlertSite>&)> judgeAlerts = {};
    // The state folder's tovashel-report.alerts, for each site's last
    // notice on the fleet page; empty for none.
    std::string alertsStatePath = {};
    // fleet.prom and fleet.json; off only where a benchmark weighs them.
    bool toolFiles = true;
};

struct RunResult {
    IngestSummary ingest;
    int sites = 0;
    int dayPagesWritten = 0;
    std::vector<AlertSite> alertSites;  // what the alerts judge
};

RunResult runReport(const ReportOptions& options, ReportStore& store, ReportLog& log);

// The CSV of every day from `from` to `to` (inclusive), of one site or of
// all when `site` (a folder's name) is empty.
std::string rangeCsv(ReportStore& store, const std::string& site, const Day& from, const Day& to);
