#include "report/core/alert_run.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "report/core/alert_text.h"
#include "report/core/calendar.h"
#include "common/durable_file.h"
#include "report/core/text_encoding.h"

namespace {

Change changeOf(const AlertSite& site, const Finding& f, bool trouble, int64_t since) {
    return {site.name, site.shown, site.slug, f.kind, trouble, since, site.offset, f.detail, site.onScreen,
            site.lastFailure};
}

// The changes of this run, the told state moved on with them.
std::vector<Change> judgeFleet(const AlertsConfig& config, const std::vector<AlertSite>& sites, AlertState& state,
                               int64_t now) {
    std::vector<Change> changes;
    const int64_t grace = 60 * static_cast<int64_t>(config.graceMinutes);
    for (const AlertSite& site : sites) {
        for (const Finding& f : judgeSite(site, config, now)) {
            if (f.verdict == Verdict::Unknown) continue;
            if (f.verdict == Verdict::Clear) {
                auto found = std::find_if(state.watches.begin(), state.watches.end(),
                                          [&](const Watch& w) { return w.site == site.name && w.kind == f.kind; });
                if (found == state.watches.end()) continue;
                if (found->told) {
                    // Silence ends with the status that came; the rest when this run saw it end.
                    changes.push_back(changeOf(site, f, false, f.kind == TroubleKind::Silent ? f.since : now));
                }
                state.watches.erase(found);
                continue;
            }
            Watch& w = state.watch(site.name, f.kind);
            if (f.since != 0) w.startedAt = f.since;
            if (w.startedAt == 0) w.startedAt = now;
            const int64_t due = std::max({w.startedAt + grace, w.startedAt + f.lasting, f.notBefore});
            if (w.told || f.quiet || now < due) continue;
            changes.push_back(changeOf(site, f, true, w.startedAt));
            w.told = true;
            w.toldSince = w.startedAt;
            w.detail = site.shown + " " + changePhrase(changes.back());
        }
    }
    return changes;
}

// Every site that sends a status silent at once: the FTP server or its
// folder, not the screens.
bool serverSide(const std::vector<AlertSite>& sites, const std::vector<Change>& changes) {
    int sending = 0;
    for (const AlertSite& site : sites) {
        if (!site.lastStatusUtc) continue;
        if (site.onAir) return false;
        ++sending;
    }
    for (const Change& c : changes) {
        if (c.kind != TroubleKind::Silent || !c.trouble) return false;
    }
    return sending > 1;
}

void decideNotices(const AlertsConfig& config, const std::vector<AlertSite>& sites, const std::vector<Change>& changes,
                   AlertState& state, int64_t now) {
    std::set<std::string> changed;
    for (const Change& c : changes) changed.insert(c.site);
    const bool digest = static_cast<int>(changed.size()) > config.digestThreshold(static_cast<int>(sites.size()));
    const bool server = digest && serverSide(sites, changes);
    const auto add = [&](Channel channel, const std::string& target, std::vector<Change> told) {
        if (told.empty()) return;
        Notice n{state.nextId++, channel, target, now, 0, server && told.size() > 1, std::move(told)};
        state.outbox.push_back(std::move(n));
    };
    const auto spread = [&](Channel channel, const std::string& target, const std::vector<Change>& told) {
        if (digest) {
            add(channel, target, told);
        } else {
            for (const Change& c : told) add(channel, target, {c});
        }
    };
    // One mail per list of recipients, in the order their first site changed.
    std::vector<std::pair<std::string, std::vector<Change>>> byRecipients;
    for (const Change& c : changes) {
        const std::string to = config.recipientsOf(c.shown);
        if (to.empty()) continue;
        auto group = std::find_if(byRecipients.begin(), byRecipients.end(), [&](const auto& g) { return g.first == to; });
        if (group == byRecipients.end()) group = byRecipients.insert(byRecipients.end(), {to, {}});
        group->second.push_back(c);
    }
    for (const auto& [to, told] : byRecipients) spread(Channel::Mail, to, told);
    if (!config.webhookUrl.empty()) spread(Channel::Webhook, "", changes);
    // Alertmanager hears of every active trouble at every run; only an end
    // must reach it once, whatever runs fail meanwhile.
    if (!config.alertmanagerUrl.empty()) {
        std::vector<Change> ended;
        for (const Change& c : changes) {
            if (!c.trouble) ended.push_back(c);
        }
        add(Channel::Alertmanager, "", ended);
    }
}

const char* channelWords(Channel channel) {
    switch (channel) {
        case Channel::Mail: return "mail";
        case Channel::Webhook: return "webhook";
        case Channel::Alertmanager: return "Alertmanager";
    }
    return "";
}

}  // namespace

// What a crash does. The outbox reaches the disk before the first send, so
// a run that dies between deciding and sending leaves its notices there and
// the next run sends them; judging again finds them told, so it decides
// nothing twice. A notice leaves the outbox (durably) once its channel has
// taken it. Mail and webhooks cannot be asked whether a notice came: one
// whose send succeeded just before a crash, before the outbox was written
// again, goes once more at the next run (at least once: a lost alert is
// worse than a copy), with the same Message-ID or "id", by which a mail
// client or a receiver can drop it. Alertmanager merges an alert posted
// again with the one it has, so there a copy changes nothing.
AlertRunResult runAlerts(const AlertsConfig& config, const std::vector<AlertSite>& sites, const std::string& statePath,
                         int64_t now, NoticeSender& sender, ReportLog& log, const std::string& host) {
    AlertRunResult result;
    AlertStateRead read = readAlertState(statePath);
    if (!read.ok) {
        // Starting afresh would tell every trouble again.
        log.writeOnce("alerts not judged: " + read.error + "; move it away to start afresh");
        return result;
    }
    AlertState& state = read.state;
    const std::string before = alertStateText(state);
    if (sites.empty()) {
        // An empty or unreadable server folder ends no trouble.
        log.writeOnce("alerts: the server folder holds no site; nothing judged");
    } else {
        const std::vector<Change> changes = judgeFleet(config, sites, state, now);
        const size_t waiting = state.outbox.size();
        decideNotices(config, sites, changes, state, now);
        result.decided = static_cast<int>(state.outbox.size() - waiting);
    }
    std::string failedAt;
    const auto save = [&] {
        if (writeAlertState(statePath, state, &failedAt)) return true;
        log.write("alerts: " + errnoText(failedAt) + "; no notice sent");
        return false;
    };
    if (alertStateText(state) != before && !save()) {
        // Sending what is not on disk would send it again at the next run.
        return result;
    }

    std::vector<ManagedAlert> managed;
    std::vector<int64_t> managedIds;
    for (size_t i = 0; i < state.outbox.size();) {
        Notice& n = state.outbox[i];
        std::string why;
        if (n.channel == Channel::Alertmanager) {
            for (const Change& c : n.changes) {
                managed.push_back({c.site, c.kind, c.since, c.since, c.shown + " " + changePhrase(c)});
            }
            managedIds.push_back(n.id);
            ++i;
            continue;
        }
        if (n.channel == Channel::Mail) {
            why = config.mailTo.empty() ? "no MAIL_TO" : sender.sendMail(config.sendmail, mailMessage(n, config, now, host));
        } else {
            why = config.webhookUrl.empty() ? "no WEBHOOK_URL" : sender.postWebhook(config.webhookUrl, webhookJson(n, config));
        }
        if (!why.empty()) {
            ++n.tries;
            log.writeOnce(std::string("alerts: ") + channelWords(n.channel) + " not sent: " + why +
                          "; tried again at the next run");
            ++i;
            continue;
        }
        log.write(std::string("alerts: ") + channelWords(n.channel) + " sent" +
                  (n.channel == Channel::Mail ? " to " + n.target : std::string()) + ": " + noticeSubject(n));
        for (const Change& c : n.changes) state.lastSent[c.site] = {now, changePhrase(c)};
        state.outbox.erase(state.outbox.begin() + static_cast<long>(i));
        ++result.sent;
        save();
    }
    if (!config.alertmanagerUrl.empty()) {
        for (const Watch& w : state.watches) {
            if (w.told) managed.push_back({w.site, w.kind, w.toldSince, now + kAlertLeaseSeconds, w.detail});
        }
        const std::string why = managed.empty() ? "" : sender.postAlerts(config.alertmanagerUrl, alertmanagerJson(managed, config));
        if (!why.empty()) {
            log.writeOnce("alerts: Alertmanager not told: " + why + "; told again at the next run");
            for (Notice& n : state.outbox) n.tries += n.channel == Channel::Alertmanager;
        } else if (!managedIds.empty()) {
            std::erase_if(state.outbox, [&](const Notice& n) { return n.channel == Channel::Alertmanager; });
            result.sent += static_cast<int>(managedIds.size());
        }
    }
    if (alertStateText(state) != before) save();
    result.waiting = static_cast<int>(state.outbox.size());
    return result;
}

std::map<std::string, std::string> lastAlertTexts(const std::string& statePath) {
    std::map<std::string, std::string> texts;
    const AlertStateRead read = readAlertState(statePath);
    for (const auto& [site, last] : read.state.lastSent) texts[site] = utcTimeText(last.at, "%Y-%m-%d %H:%M UTC") + ": " + last.what;
    return texts;
}
