// Brings the store up to date with the server folder: reads only what is new
// since the last run, a file that grew from where the last run stopped, and a
// file that shrank or changed again from its start.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "report/core/report_log.h"
#include "report/core/report_store.h"
#include "report/core/server_folder.h"

struct IngestSummary {
    int filesSeen = 0;
    int filesUnchanged = 0;
    int filesNew = 0;
    int filesGrown = 0;
    int filesReadAgain = 0;  // shrank, changed, or sent again inside itself
    int filesSkipped = 0;    // not a log of its kind
    int64_t bytesRead = 0;
    int64_t linesRead = 0;
    int64_t linesSkipped = 0;
    int64_t playsCounted = 0;
    // The (site folder, day) pairs whose counts changed: their pages are made again.
    std::set<std::pair<std::string, std::string>> changedDays;

    int filesRead() const { return filesNew + filesGrown + filesReadAgain; }
};

IngestSummary ingestServerFolder(const ServerScan& scan, ReportStore& store, ReportLog& log);
