// The alerts of one report run: each site judged from what the run read,
// each change told once, through the channels the configuration names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/core/alert_judge.h"
#include "report/core/alert_state.h"
#include "report/core/alerts_config.h"
#include "report/core/report_log.h"

// The channels (src/report/notices/). Each returns an empty text when its
// receiver took the notice, else why not, without the webhook's address.
class NoticeSender {
public:
    virtual ~NoticeSender() = default;
    virtual std::string sendMail(const std::string& sendmail, const std::string& message) = 0;
    virtual std::string postWebhook(const std::string& url, const std::string& json) = 0;
    virtual std::string postAlerts(const std::string& alertmanagerUrl, const std::string& json) = 0;
};

struct AlertRunResult {
    int decided = 0;  // notices decided by this run
    int sent = 0;     // notices sent by this run, earlier ones tried again among them
    int waiting = 0;  // notices left for the next run
};

// `statePath` is the state folder's tovashel-report.alerts; `host` names
// the machine in the mails' Message-ID.
AlertRunResult runAlerts(const AlertsConfig& config, const std::vector<AlertSite>& sites, const std::string& statePath,
                         int64_t nowUtc, NoticeSender& sender, ReportLog& log, const std::string& host);

// For the fleet page: per site (its folder's name) when its last notice went
// and what it said, "2026-12-15 09:27 UTC: silent since 09:12".
std::map<std::string, std::string> lastAlertTexts(const std::string& statePath);

// How long Alertmanager keeps an active alert that the report stops
// sending: a few of the timer's runs, so that one late run resolves nothing.
constexpr int64_t kAlertLeaseSeconds = 30 * 60;
