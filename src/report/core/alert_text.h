// What the notices say: the mail (headers and plain UTF-8 text), the
// webhook's JSON object and Alertmanager's alerts, each from the notice as
// the outbox keeps it, so that a notice tried again says the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/core/alert_state.h"
#include "report/core/alerts_config.h"

// "silent since 09:12", "on air again since 09:40", "3 failures yesterday".
std::string changePhrase(const Change& change);
// "2026-12-15 09:12 +01:00 (08:12 UTC)"; UTC alone when the offset is unknown.
std::string siteTimeText(int64_t utc, const std::string& offset);
// "Tovashel: North Mall silent since 09:12"; a digest's names its count.
std::string noticeSubject(const Notice& notice);
// The plain text: each change with its site, kind, since, the last status
// and the link to the site's page when PAGE_URL is set.
std::string noticeBody(const Notice& notice, const AlertsConfig& config);
// The message for `sendmail -t -oi`: headers (the subject encoded when it
// is not ASCII, a Message-ID of the notice's own, so that a copy sent again
// after a crash can be told for one) and the body.
std::string mailMessage(const Notice& notice, const AlertsConfig& config, int64_t nowUtc, const std::string& host);
// One JSON object: site, kind, state, since, text (which chat systems'
// incoming webhooks show as it is), and for a digest every change.
std::string webhookJson(const Notice& notice, const AlertsConfig& config);

// An alert for Alertmanager's /api/v2/alerts.
struct ManagedAlert {
    std::string site;  // the folder's name, bytes
    TroubleKind kind = TroubleKind::Silent;
    int64_t startsAt = 0;
    int64_t endsAt = 0;  // a resolved alert's end, or the lease of an active one
    std::string summary;
};
std::string alertmanagerJson(const std::vector<ManagedAlert>& alerts, const AlertsConfig& config);
const char* severityOf(TroubleKind kind);

std::string rfc3339(int64_t utc);  // "2026-12-15T08:12:00Z"
std::string pageLink(const AlertsConfig& config, const std::string& slug);
