// The judging of alerts: what a run read of each site, and which kinds of
// trouble it is in now. Whether a notice goes is decided with what was told
// before (alert_run.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/core/alerts_config.h"
#include "report/core/calendar.h"
#include "report/core/pages.h"
#include "report/core/server_folder.h"
#include "report/core/status_file.h"

// One site as a run read it, from its status file and its logs.
struct AlertSite {
    std::string name;   // the folder's name, bytes as on the server
    std::string shown;  // as the pages show it
    std::string slug;   // its folder among the pages
    std::optional<int64_t> lastStatusUtc;  // when its last status file came
    int intervalMinutes = 5;
    bool onAir = false;
    std::string offset;  // "+01:00"; empty when unknown
    Day today;           // the site's own date
    std::string onScreen, lastFailure, contentState;
    std::optional<long long> failuresYesterday;  // nothing without yesterday's program log
    bool showLogs = false;                       // the site sent a show log once
    std::vector<Day> missingDays;                // days without a show log, up to yesterday
    std::optional<long long> failuresToday, freeBytes;
};

// What the fleet page's row and the status say of the site.
AlertSite alertSiteOf(const SiteFolder& site, const SiteStatus& status, const FleetRow& row, const Day& today,
                      const std::string& slug);

enum class Verdict { Clear, Trouble, Unknown };

struct Finding {
    TroubleKind kind = TroubleKind::Silent;
    // Unknown when the run cannot tell (a log not yet arrived): what was
    // told stays as it was.
    Verdict verdict = Verdict::Unknown;
    int64_t since = 0;      // when it began; 0 when the data cannot tell (then: first seen)
    int64_t notBefore = 0;  // no notice before this, whatever the grace
    bool quiet = false;     // in the site's quiet hours now: no notice
    int64_t lasting = 0;    // seconds it must have lasted, besides the grace
    std::string detail;     // "3", "2026-12-13, 2026-12-14", "failed: not whole", "1.2 GB"
};

// The findings of every kind the configuration judges.
std::vector<Finding> judgeSite(const AlertSite& site, const AlertsConfig& config, int64_t nowUtc);

// The site's offset in seconds, or the report machine's own at `nowUtc`
// when it is unknown (as the fleet page counts its days).
long offsetSecondsOf(const std::string& offset, int64_t nowUtc);

// Whether `nowUtc` is inside the quiet hours at the given offset, and the
// last end of them at or before it.
bool inQuietHours(const QuietHours& hours, long offsetSeconds, int64_t nowUtc);
int64_t lastQuietEnd(const QuietHours& hours, long offsetSeconds, int64_t nowUtc);
