/*
 * Judges one site's condition for the alerts, without sending or storing anything. alertSiteOf
 * gathers what the site folder, its status and its fleet row say into an AlertSite; judgeSite then
 * turns that into one Finding for each kind the config judges, with silence worked out in its own
 * function. Missing data gives Unknown rather than Clear, so that "not known" is never taken for
 * "in order". Times are UTC seconds, and the site's offset is applied only to find its midnights
 * and quiet hours.
 */
#include "report/core/alert_judge.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "report/core/fleet.h"

namespace {

// Rounds down for negative `a` too, where plain division rounds toward zero: -1 by 86400 gives -1,
// not 0. `b` must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The offset is positive east of UTC, so it is subtracted: at 7200 the site's midnight is 22:00
// UTC of the day before.
int64_t localMidnightUtc(const Day& day, long offsetSeconds) {
    return static_cast<int64_t>(daysSinceEpoch(day)) * 86400 - offsetSeconds;
}

Finding silence(const AlertSite& site, const AlertsConfig& config, int64_t now) {
    Finding f{TroubleKind::Silent, Verdict::Clear, 0, 0, false, 0, ""};
    // A site that never sent a status is an older player: its silence
    // says nothing.
    if (!site.lastStatusUtc) return {TroubleKind::Silent, Verdict::Unknown, 0, 0, false, 0, ""};
    f.since = *site.lastStatusUtc;
    if (site.onAir) return f;
    f.verdict = Verdict::Trouble;
    // Never before the fleet page shows it late.
    f.notBefore = f.since + 2 * 60 * static_cast<int64_t>(site.intervalMinutes);
    if (const auto hours = config.quietHoursOf(site.shown)) {
        const long offset = offsetSecondsOf(site.offset, now);
        f.quiet = inQuietHours(*hours, offset, now);
        // Screens switched on when the quiet hours end take a few minutes
        // to send: a screen still silent a grace after the end is in trouble.
        const int64_t end = lastQuietEnd(*hours, offset, now);
        // With quiet hours from 22 to 6, a last status at 23:00 and a grace of 15 minutes, trouble
        // counts from 06:15 at the earliest. A site that sent something after the quiet hours
        // ended gets no grace, only the two intervals.
        if (end > f.since) f.notBefore = std::max(f.notBefore, end + 60 * static_cast<int64_t>(config.graceMinutes));
    }
    return f;
}

}  // namespace

AlertSite alertSiteOf(const SiteFolder& site, const SiteStatus& status, const FleetRow& row, const Day& today,
                      const std::string& slug) {
    AlertSite a;
    a.name = site.name;
    a.shown = row.name;
    a.slug = slug;
    // The status file's modification time, cut from nanoseconds to whole seconds, stands for when
    // the site last reported.
    if (site.status) a.lastStatusUtc = site.status->mtimeNs / 1000000000;
    a.intervalMinutes = status.intervalMinutes();
    a.onAir = row.state == stateName(SiteState::OnAir);
    a.offset = row.utcOffset;
    a.today = today;
    a.onScreen = row.onScreen;
    // The status's own, not the row's, which adds today's count to yesterday's line.
    if (const auto failure = status.get("last_failure")) {
        a.lastFailure = shortened(*failure, 160);
        if (const auto at = status.get("last_failure_time")) a.lastFailure += " (" + shortened(*at, 40) + ")";
    }
    a.contentState = row.contentState;
    // A count, or "no program log".
    if (!row.failuresYesterday.empty() &&
        std::all_of(row.failuresYesterday.begin(), row.failuresYesterday.end(), ::isdigit))
        a.failuresYesterday = std::stoll(row.failuresYesterday);
    for (const DatedLog& log : site.logs) a.showLogs = a.showLogs || log.kind == LogKind::Show;
    // Each day takes 12 characters: ten for the date and two for the separator before the next, so
    // dates start at 0, 12, 24. A piece that does not parse as a day is skipped.
    for (size_t at = 0; at < row.missingDays.size(); at += 12) {
        Day day;
        if (parseIsoDay(row.missingDays.substr(at, 10), day)) a.missingDays.push_back(day);
    }
    a.failuresToday = status.number("failures_today");
    a.freeBytes = status.number("free_bytes");
    return a;
}

// Falls back to this machine's own zone, as it stands at `nowUtc`, when the site gives no offset
// or one that cannot be parsed.
long offsetSecondsOf(const std::string& offset, int64_t nowUtc) {
    long seconds = 0;
    if (!offset.empty() && parseUtcOffset(offset, seconds)) return seconds;
    const std::time_t t = static_cast<std::time_t>(nowUtc);
    std::tm local{};
    ::localtime_r(&t, &local);
    return local.tm_gmtoff;
}

bool inQuietHours(const QuietHours& hours, long offsetSeconds, int64_t nowUtc) {
    const int64_t second = nowUtc + offsetSeconds - floorDiv(nowUtc + offsetSeconds, 86400) * 86400;
    const int64_t from = hours.from * 3600, to = hours.to * 3600;
    // Hours that run past midnight, such as 22 to 6, are two pieces of the day, hence the "or".
    // The end hour itself is no longer quiet, and equal hours make the whole day quiet.
    return from < to ? second >= from && second < to : second >= from || second < to;
}

int64_t lastQuietEnd(const QuietHours& hours, long offsetSeconds, int64_t nowUtc) {
    const int64_t local = nowUtc + offsetSeconds;
    int64_t end = floorDiv(local, 86400) * 86400 + hours.to * 3600;
    // Today's end may still lie ahead: with an end at 6, local 05:00 gives yesterday's 06:00,
    // while 06:00 sharp gives today's.
    if (end > local) end -= 86400;
    return end - offsetSeconds;
}

std::vector<Finding> judgeSite(const AlertSite& site, const AlertsConfig& config, int64_t now) {
    std::vector<Finding> found;
    const long offset = offsetSecondsOf(site.offset, now);
    const int64_t midnight = localMidnightUtc(site.today, offset);
    for (TroubleKind kind : kTroubleKinds) {
        // The limits for today's failures and free bytes are dereferenced below without a test, so
        // judges() must refuse those kinds when their limit is not set.
        if (!config.judges(kind)) continue;
        Finding f{kind, Verdict::Clear, 0, 0, false, 0, ""};
        switch (kind) {
            case TroubleKind::Silent: f = silence(site, config, now); break;
            case TroubleKind::FailuresYesterday:
                if (!site.failuresYesterday) {
                    f.verdict = Verdict::Unknown;
                } else if (*site.failuresYesterday > 0) {
                    f.verdict = Verdict::Trouble;
                    // Yesterday's count is complete once the site's day turns, so the trouble
                    // dates from the midnight that began today.
                    f.since = midnight;
                    f.detail = std::to_string(*site.failuresYesterday);
                }
                break;
            case TroubleKind::MissingDays: {
                // Yesterday's show log comes with the night's upload; before
                // noon of the site's day it may still be on its way.
                // A site that logs no show (ENABLE_SHOW_LOGGING off) misses nothing.
                if (!site.showLogs) {
                    f.verdict = Verdict::Unknown;
                    break;
                }
                const Day yesterday = addDays(site.today, -1);
                const bool morning = now - midnight < 12 * 3600;
                std::vector<Day> missed;
                for (const Day& day : site.missingDays) {
                    // Only yesterday is excused, and only before noon; an older missing day counts
                    // at any hour.
                    if (day != yesterday || !morning) missed.push_back(day);
                }
                if (missed.empty()) break;
                f.verdict = Verdict::Trouble;
                // A day is missed once it is over, so the trouble starts at the midnight after the
                // first one. The front and back serve as the range's ends, so missingDays has to
                // be in date order: 3, 4 and 5 May read as "3 days" from the 3rd to the 5th, since
                // the start of 4 May.
                f.since = localMidnightUtc(addDays(missed.front(), 1), offset);
                f.detail = missed.size() == 1 ? isoDay(missed.front())
                                              : std::to_string(missed.size()) + " days, " + isoDay(missed.front()) +
                                                    " to " + isoDay(missed.back());
                break;
            }
            case TroubleKind::FailuresToday:
                if (!site.failuresToday) {
                    f.verdict = Verdict::Unknown;
                } else {
                    f.detail = std::to_string(*site.failuresToday);
                    // Strictly above the limit: with a limit of 10, ten failures are still clear.
                    // The detail is filled in either way.
                    if (*site.failuresToday > *config.failuresTodayAt) f.verdict = Verdict::Trouble;
                }
                break;
            case TroubleKind::Content: {
                const std::string& state = site.contentState;
                f.detail = state;
                if (state.rfind("failed:", 0) == 0 || state.rfind("refused:", 0) == 0) {
                    f.verdict = Verdict::Trouble;
                    // One reporting interval in seconds, so 300 for a site that reports every 5
                    // minutes.
                    f.lasting = 60 * static_cast<int64_t>(site.intervalMinutes);
                } else if (state.empty()) {
                    f.verdict = Verdict::Unknown;
                }
                break;
            }
            case TroubleKind::Disk:
                if (!site.freeBytes) {
                    f.verdict = Verdict::Unknown;
                } else {
                    f.detail = byteText(*site.freeBytes);
                    if (*site.freeBytes < *config.freeBytesBelow) f.verdict = Verdict::Trouble;
                }
                break;
        }
        // Clear and Unknown findings are returned as well, so the caller gets an answer for each
        // judged kind and not only the troubles.
        found.push_back(f);
    }
    return found;
}
