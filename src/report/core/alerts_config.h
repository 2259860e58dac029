// What the operator sets for alerts (--alerts FILE): KEY=VALUE lines and
// "#" comments. The file may hold a webhook's secret address, so only the
// report's user may read it, and no message ever shows WEBHOOK_URL.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The kinds of trouble a site is judged for; the names are those of the
// notices, the webhook's "kind" and Alertmanager's label.
enum class TroubleKind { Silent, FailuresYesterday, MissingDays, FailuresToday, Content, Disk };
constexpr TroubleKind kTroubleKinds[] = {TroubleKind::Silent,        TroubleKind::FailuresYesterday,
                                         TroubleKind::MissingDays,   TroubleKind::FailuresToday,
                                         TroubleKind::Content,       TroubleKind::Disk};
const char* kindName(TroubleKind kind);  // "silent", "failures-yesterday", ...
std::optional<TroubleKind> kindOfName(const std::string& name);

// Sites whose names match `pattern` (a shell pattern, fnmatch) get `value`.
struct ForSites {
    std::string pattern = "*";
    std::string value;
};

// Hours of the site's own clock in which its screens are off on purpose:
// from `from` o'clock up to `to` o'clock, across midnight when to < from.
struct QuietHours {
    std::string pattern = "*";
    bool ownPattern = false;  // "PATTERN: HH-HH"; else QUIET_SITES's
    int from = 0, to = 0;
};

struct AlertsConfig {
    std::vector<ForSites> mailTo;  // each: addresses, comma-separated
    std::string sendmail = "/usr/sbin/sendmail";
    std::string webhookUrl;
    std::string alertmanagerUrl;
    int graceMinutes = 15;
    std::vector<QuietHours> quiet;
    // More sites changing in one run than this go into one digest; a
    // percentage counts of the fleet's sites.
    int digestAt = 10;
    bool digestPercent = false;
    std::optional<long long> failuresTodayAt;
    std::optional<long long> freeBytesBelow;
    std::string pageUrl;  // without a trailing "/"
    std::set<TroubleKind> off;

    bool anyChannel() const { return !mailTo.empty() || !webhookUrl.empty() || !alertmanagerUrl.empty(); }
    bool judges(TroubleKind kind) const;
    // The addresses of every MAIL_TO line whose sites include `site` (a
    // shown name), in the file's order, each once.
    std::string recipientsOf(const std::string& site) const;
    // The quiet hours of `site`, when it has any: the first line naming a
    // pattern of its own that matches, else one that applies to all.
    std::optional<QuietHours> quietHoursOf(const std::string& site) const;
    // How many sites changing at once make a digest, in a fleet of `sites`.
    int digestThreshold(int sites) const;
};

struct AlertsConfigRead {
    AlertsConfig config;
    std::string error;  // empty when the file was read and every line is good
};

AlertsConfigRead parseAlertsConfig(const std::string& text, const std::string& shownPath);
// Refuses a file that anyone but its owner may read or write, or that is no
// plain file.
AlertsConfigRead readAlertsConfig(const std::string& path);

bool siteMatches(const std::string& pattern, const std::string& site);
