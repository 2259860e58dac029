// fleet.prom in the output folder: the fleet's state in Prometheus's text
// exposition format, for node-exporter's textfile collector or any scraper
// that reads a file. Written at every run, whole (through a rename, so a
// collector never reads half of it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/core/ingest.h"
#include "report/core/pages.h"
#include "report/core/status_file.h"

// One site as the metrics tell it: its fleet page row and the status behind it.
struct FleetSite {
    FleetRow row;
    SiteStatus status;
    std::optional<int64_t> statusUtc;  // when its last status file came; none without one
};

struct ReportRunFacts {
    int64_t nowUtc = 0;
    double seconds = 0;  // how long the run took up to the fleet's files
    IngestSummary ingest;
};

std::string fleetMetricsText(const std::vector<FleetSite>& sites, const ReportRunFacts& run);
