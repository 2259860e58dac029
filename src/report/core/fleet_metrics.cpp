#include "report/core/fleet_metrics.h"

#include <cstdio>

#include "report/core/fleet.h"
#include "report/core/fleet_rank.h"
#include "report/core/text_encoding.h"

namespace {

// What a label value or a status value may take of a line.
constexpr size_t kLabelText = 160;

// A label value as the format reads it back: a backslash, a double quote and
// a line feed escaped, and no byte that is not UTF-8 (a scraper refuses the
// whole file for one).
std::string labelValue(const std::string& text) {
    std::string out;
    for (char c : utf8FromFileName(text)) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

class Exposition {
public:
    // Every sample of a family follows its HELP and TYPE lines, as the format
    // requires; all are gauges, since each run writes what is true now.
    void family(const char* name, const char* help) {
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
        name_ = name;
    }
    void sample(const std::string& labels, long long value) { sample(labels, std::to_string(value)); }
    void sample(const std::string& labels, const std::string& value) {
        text_ += name_ + (labels.empty() ? "" : "{" + labels + "}") + " " + value + "\n";
    }
    const std::string& text() const { return text_; }

private:
    std::string text_, name_;
};

std::string siteLabel(const FleetSite& site) { return "site=\"" + labelValue(site.row.name) + "\""; }

}  // namespace

std::string fleetMetricsText(const std::vector<FleetSite>& sites, const ReportRunFacts& run) {
    Exposition out;
    // One series per state, 1 for the site's and 0 for the others, as
    // node-exporter's and kube-state-metrics' state sets do: a query or an
    // alert says tovashel_site_state{state="silent"} == 1, and a site's
    // series stay the same as it goes from one state to another instead of
    // one ending and another starting.
    out.family("tovashel_site_state",
               "1 for the site's state as the fleet page ranks it (silent, late, trouble, content_behind, fine), "
               "0 for the others.");
    for (const FleetSite& site : sites) {
        const FleetRank rank = fleetRank(site.row);
        for (int r = 0; r < kFleetRanks; ++r) {
            const auto each = static_cast<FleetRank>(r);
            out.sample(siteLabel(site) + ",state=\"" + fleetRankName(each) + "\"", each == rank ? 1 : 0);
        }
    }
    // A site without a status file has no series of what its status says:
    // unknown is absent, not zero.
    out.family("tovashel_site_status_age_seconds", "Seconds from the site's last status file to the report's run.");
    for (const FleetSite& site : sites) {
        if (site.statusUtc) out.sample(siteLabel(site), run.nowUtc - *site.statusUtc);
    }
    // The age is as old as the file; the time of the status lets a query
    // take time() - tovashel_site_last_status_timestamp_seconds between runs.
    out.family("tovashel_site_last_status_timestamp_seconds",
               "When the site's last status file came, in seconds since 1970.");
    for (const FleetSite& site : sites) {
        if (site.statusUtc) out.sample(siteLabel(site), *site.statusUtc);
    }
    const struct {
        const char* name;
        const char* key;
        const char* help;
    } numbers[] = {
        {"tovashel_site_items_today", "items_today", "Items shown today by the site's clock, from its last status."},
        {"tovashel_site_failures_today", "failures_today", "Items that failed today by the site's clock, from its last status."},
        {"tovashel_site_free_bytes", "free_bytes", "Bytes free on the disk of the player's folder, from its last status."},
        {"tovashel_site_resident_bytes", "resident_bytes", "Bytes of memory the player held, from its last status."},
    };
    for (const auto& number : numbers) {
        out.family(number.name, number.help);
        for (const FleetSite& site : sites) {
            if (const auto value = site.status.number(number.key)) out.sample(siteLabel(site), *value);
        }
    }
    out.family("tovashel_site_info", "1, with the player's version and its content version as labels (empty when unknown).");
    for (const FleetSite& site : sites) {
        out.sample(siteLabel(site) + ",player_version=\"" +
                       labelValue(shortened(site.status.get("version").value_or(""), kLabelText)) +
                       "\",content_version=\"" + labelValue(site.row.contentVersion) + "\"",
                   1);
    }

    int ranks[kFleetRanks] = {};
    for (const FleetSite& site : sites) ++ranks[static_cast<int>(fleetRank(site.row))];
    out.family("tovashel_report_sites", "Sites in each state as the fleet page ranks them.");
    for (int r = 0; r < kFleetRanks; ++r) {
        out.sample(std::string("state=\"") + fleetRankName(static_cast<FleetRank>(r)) + "\"", ranks[r]);
    }
    out.family("tovashel_report_run_timestamp_seconds", "When the report ran, in seconds since 1970.");
    out.sample("", run.nowUtc);
    out.family("tovashel_report_run_duration_seconds", "How long the report's run took, up to these files.");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", run.seconds);
    out.sample("", seconds);
    const IngestSummary& in = run.ingest;
    const struct {
        const char* name;
        const char* help;
        long long value;
    } counts[] = {
        {"tovashel_report_files_seen", "Log files on the server at the last run.", in.filesSeen},
        {"tovashel_report_files_read", "Log files the last run read, new, grown or read again.", in.filesRead()},
        {"tovashel_report_lines_read", "Log lines the last run read.", in.linesRead},
        {"tovashel_report_plays_counted", "Plays the last run counted.", in.playsCounted},
        {"tovashel_report_lines_skipped", "Log lines the last run skipped.", in.linesSkipped},
    };
    for (const auto& count : counts) {
        out.family(count.name, count.help);
        out.sample("", count.value);
    }
    return out.text();
}
