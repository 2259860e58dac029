/*
 * Puts changes and notices into words: mail subjects and bodies, webhook JSON and Alertmanager
 * JSON. changePhrase gives the short wording of one change; noticeSubject and noticeBody build on
 * it, and mailMessage and webhookJson wrap those two. Times come in as UTC seconds and are shifted
 * by the site's offset only when shown to people. Nothing is sent or remembered here, so a notice
 * tried again is built anew from what the outbox holds.
 */
#include "report/core/alert_text.h"

#include <ctime>
#include <set>

#include "report/core/alert_judge.h"
#include "report/core/calendar.h"
#include "report/core/fleet.h"
#include "report/core/text_encoding.h"

namespace {

// The site's clock, "09:12"; UTC with its name when the offset is unknown.
std::string siteClock(int64_t utc, const std::string& offset) {
    long seconds = 0;
    if (offset.empty() || !parseUtcOffset(offset, seconds)) return utcTimeText(utc, "%H:%M UTC");
    // Shifting first and then formatting as UTC gives the site's wall clock: 08:12 UTC with
    // "+01:00" becomes "09:12".
    return utcTimeText(utc + seconds, "%H:%M");
}

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Through unsigned char, since a plain char may be signed and a byte from 0x80 up would
        // then spill ones into the higher bits.
        uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        // A last group of one or two bytes is filled up with "=": "Hi" gives "SGk=".
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// RFC 2047: encoded words of whole characters, each within a header line's
// 76 characters, folded onto lines of their own.
std::string encodedHeader(const std::string& text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Short ASCII goes as it is. Longer ASCII is encoded too, because that also folds it into
    // several lines.
    if (ascii && text.size() <= 900) return text;
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // 45 bytes make 60 base64 digits, and with the 12 characters around them a word of 72. The
        // cut then moves back while it stands on a UTF-8 continuation byte, so a two-byte
        // character at bytes 44 and 45 goes whole into the next word.
        size_t end = std::min(text.size(), at + 45);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        // A line end and a space continue the header. Readers drop the space between two encoded
        // words, so the pieces join without a gap.
        out += (out.empty() ? "" : "\n ") + std::string("=?UTF-8?B?") + base64(text.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

std::string kindWords(TroubleKind kind) {
    switch (kind) {
        case TroubleKind::Silent: return "silent (no status from the screen)";
        case TroubleKind::FailuresYesterday: return "failures in yesterday's program log";
        case TroubleKind::MissingDays: return "days without a show log";
        case TroubleKind::FailuresToday: return "failures today";
        case TroubleKind::Content: return "content not fetched";
        case TroubleKind::Disk: return "free disk low";
    }
    return "";
}

}  // namespace

std::string rfc3339(int64_t utc) { return utcTimeText(utc, "%Y-%m-%dT%H:%M:%SZ"); }

// The date moves with the offset as well: 23:30 UTC at "+01:00" shows the next day at 00:30,
// followed by "(23:30 UTC)".
std::string siteTimeText(int64_t utc, const std::string& offset) {
    long seconds = 0;
    if (offset.empty() || !parseUtcOffset(offset, seconds)) {
        return utcTimeText(utc, "%Y-%m-%d %H:%M UTC") + " (the site's offset is unknown)";
    }
    return utcTimeText(utc + seconds, "%Y-%m-%d %H:%M ") + offset + utcTimeText(utc, " (%H:%M UTC)");
}

// Gives only the words after the site's name, without a full stop, because callers put the name in
// front and go on in their own way. runAlerts also stores it as the last notice's text.
std::string changePhrase(const Change& c) {
    const std::string since = siteClock(c.since, c.offset);
    switch (c.kind) {
        case TroubleKind::Silent: return c.trouble ? "silent since " + since : "on air again since " + since;
        case TroubleKind::FailuresYesterday:
            // The detail is a count already turned into text, hence the comparison with "1".
            return c.trouble ? c.detail + (c.detail == "1" ? " failure" : " failures") + " yesterday"
                             : "no failures yesterday";
        case TroubleKind::MissingDays:
            return c.trouble ? "show log missing for " + c.detail : "show logs complete again";
        case TroubleKind::FailuresToday:
            return c.trouble ? c.detail + " failures today" : "failures today down to " + c.detail;
        case TroubleKind::Content:
            return c.trouble ? "content " + c.detail + " since " + since : "content " + c.detail + " again";
        case TroubleKind::Disk:
            return c.trouble ? "free disk " + c.detail + " since " + since : "free disk " + c.detail + " again";
    }
    return "";
}

std::string noticeSubject(const Notice& notice) {
    if (notice.changes.size() == 1) {
        const Change& c = notice.changes.front();
        return "Tovashel: " + c.shown + " " + changePhrase(c);
    }
    // A site may change in several kinds at once, so sites are counted once but trouble and back
    // count changes: one site with a trouble and a recovery plus another with a trouble gives "2
    // sites changed (2 in trouble, 1 back)".
    std::set<std::string> sites;
    int trouble = 0, back = 0;
    for (const Change& c : notice.changes) {
        sites.insert(c.site);
        (c.trouble ? trouble : back) += 1;
    }
    // decideNotices sets this only when each change is a new silence, so the counts below would
    // add nothing.
    if (notice.serverSide) {
        return "Tovashel: all " + std::to_string(sites.size()) + " sites silent at once: the server's side?";
    }
    std::string counts;
    if (trouble > 0) counts += std::to_string(trouble) + " in trouble";
    if (back > 0) counts += (counts.empty() ? "" : ", ") + std::to_string(back) + " back";
    return "Tovashel: " + std::to_string(sites.size()) + " sites changed (" + counts + ")";
}

std::string noticeBody(const Notice& notice, const AlertsConfig& config) {
    std::string body;
    if (notice.changes.size() > 1) {
        if (notice.serverSide) {
            body += "Every site of the fleet is silent at once. Screens seldom stop together: look at the FTP\n"
                    "server and the folder it writes into first.\n\n";
        }
        body += std::to_string(notice.changes.size()) + " changes in one run:\n\n";
        for (const Change& c : notice.changes) {
            body += "- " + c.shown + ": " + changePhrase(c) + " (" + siteTimeText(c.since, c.offset) + ")";
            if (!c.onScreen.empty()) body += "; on screen: " + c.onScreen;
            body += "\n";
            if (!config.pageUrl.empty()) body += "  " + pageLink(config, c.slug) + "\n";
        }
    } else {
        for (const Change& c : notice.changes) {
            body += c.shown + ": " + changePhrase(c) + ".\n\n";
            body += "Site:         " + c.shown + "\n";
            body += "Trouble:      " + kindWords(c.kind) + "\n";
            body += std::string("State:        ") + (c.trouble ? "in trouble" : "back to normal") + "\n";
            body += std::string(c.trouble ? "Since:        " : "Back since:   ") + siteTimeText(c.since, c.offset) + "\n";
            if (!c.detail.empty() && c.kind != TroubleKind::Silent) body += "Detail:       " + c.detail + "\n";
            // This comes from the last status, which may be old when the site is silent; the label
            // says so.
            body += "On screen:    " + (c.onScreen.empty() ? std::string("(not known)") : c.onScreen) +
                    " (the last status)\n";
            if (!c.lastFailure.empty()) body += "Last failure: " + c.lastFailure + "\n";
            if (!config.pageUrl.empty()) body += "Page:         " + pageLink(config, c.slug) + "\n";
        }
    }
    // "-- " with its trailing space is the usual mark before a mail signature; without the space,
    // mail clients do not recognise it.
    body += "\n-- \ntovashel-report, notice " + std::to_string(notice.id) + "\n";
    return body;
}

std::string mailMessage(const Notice& notice, const AlertsConfig& config, int64_t now, const std::string& host) {
    std::string m;
    m += "To: " + notice.target + "\n";
    m += "Subject: " + encodedHeader(noticeSubject(notice)) + "\n";
    m += "Date: " + utcTimeText(now, "%a, %d %b %Y %H:%M:%S +0000") + "\n";
    // Built from saved values, so a retry on the same host carries the same ID although its Date
    // differs. decidedAt is needed besides the id, since ids begin at 1 again with a fresh state.
    m += "Message-ID: <tovashel-report." + std::to_string(notice.id) + "." + std::to_string(notice.decidedAt) + "@" +
         host + ">\n";
    // Asks automatic responders not to answer.
    m += "Auto-Submitted: auto-generated\n";
    m += "MIME-Version: 1.0\n";
    m += "Content-Type: text/plain; charset=UTF-8\n";
    // The second line end makes the empty line that closes the headers.
    m += "Content-Transfer-Encoding: 8bit\n\n";
    m += noticeBody(notice, config);
    return m;
}


std::string pageLink(const AlertsConfig& config, const std::string& slug) {
    return config.pageUrl.empty() ? "" : config.pageUrl + "/sites/" + slug + "/index.html";
}

std::string webhookJson(const Notice& notice, const AlertsConfig& config) {
    // Returns the members without braces, so that a single notice can add "id" and "text" to the
    // same object while a digest wraps each change by itself.
    const auto object = [&](const Change& c) {
        return "\"site\":" + jsonString(c.shown) + ",\"kind\":" + jsonString(kindName(c.kind)) +
               ",\"state\":" + jsonString(c.trouble ? "trouble" : "back") + ",\"since\":" + jsonString(rfc3339(c.since)) +
               ",\"site_time\":" + jsonString(siteTimeText(c.since, c.offset)) + ",\"detail\":" + jsonString(c.detail) +
               ",\"page\":" + jsonString(pageLink(config, c.slug));
    };
    const std::string text = noticeSubject(notice) + "\n" + noticeBody(notice, config);
    if (notice.changes.size() == 1) {
        return "{" + object(notice.changes.front()) + ",\"id\":" + std::to_string(notice.id) +
               ",\"text\":" + jsonString(text) + "}";
    }
    std::string changes;
    for (const Change& c : notice.changes) changes += (changes.empty() ? "{" : ",{") + object(c) + "}";
    // A digest keeps the keys site, kind, state, since, id and text of a single notice. Its
    // changes may have begun at different times, so "since" is when the notice was decided.
    return "{\"site\":\"\",\"kind\":\"digest\",\"state\":" + jsonString(notice.serverSide ? "server" : "changes") +
           ",\"since\":" + jsonString(rfc3339(notice.decidedAt)) + ",\"id\":" + std::to_string(notice.id) +
           ",\"text\":" + jsonString(text) + ",\"changes\":[" + changes + "]}";
}

// This becomes a label, and Alertmanager tells alerts apart by their labels. It must depend on the
// kind alone, or one trouble would turn into two alerts.
const char* severityOf(TroubleKind kind) {
    return kind == TroubleKind::Silent || kind == TroubleKind::Disk ? "critical" : "warning";
}

std::string alertmanagerJson(const std::vector<ManagedAlert>& alerts, const AlertsConfig& config) {
    std::string out = "[";
    for (const ManagedAlert& a : alerts) {
        // Derived from the folder's name for active and ended alerts alike, so that an end carries
        // the label its trouble had.
        const std::string shown = shownName(a.site);
        out += (out.size() == 1 ? "" : ",");
        out += "{\"labels\":{\"alertname\":\"TovashelSiteTrouble\",\"site\":" + jsonString(shown) +
               ",\"kind\":" + jsonString(kindName(a.kind)) + ",\"severity\":" + jsonString(severityOf(a.kind)) + "}";
        // The summary's wording varies between start and end, so it belongs in the annotations,
        // which do not identify the alert.
        out += ",\"annotations\":{\"summary\":" + jsonString(a.summary) + "}";
        // For an active trouble runAlerts sets the end 30 minutes ahead and renews it at each run;
        // for an ended one it passes a time already reached, which resolves the alert.
        out += ",\"startsAt\":" + jsonString(rfc3339(a.startsAt)) + ",\"endsAt\":" + jsonString(rfc3339(a.endsAt));
        if (!config.pageUrl.empty()) out += ",\"generatorURL\":" + jsonString(pageLink(config, siteSlug(a.site)));
        out += "}";
    }
    return out + "]";
}
