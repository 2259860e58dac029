/*
 * Turns the operator's KEY=VALUE text into an AlertsConfig and answers questions from it.
 * readAlertsConfig checks the file's type, mode and size on the open descriptor, then hands the
 * text to parseAlertsConfig, which goes line by line and stops at the first bad one with a message
 * naming that line. A caller has to look at `error` before using the config: after a bad line it
 * holds just what the lines before it set. The per-site answers match the site's name against
 * shell patterns through siteMatches.
 */
#include "report/core/alerts_config.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "common/durable_file.h"

namespace {

// Indexed by the enum's value in kindName, so the order here must be that of TroubleKind; a kind
// added there needs its name at the same place.
constexpr const char* kKindNames[] = {"silent", "failures-yesterday", "missing-days", "failures-today", "content",
                                      "disk"};

// Drops a '\r' too, so that a file with CRLF line ends reads the same as one with LF.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// from_chars skips no leading space and reports overflow, and `end` must reach the end of the
// text, so "12x", " 12" and "" all give nothing. The range is 0 to `most`, both included.
std::optional<long long> wholeNumber(const std::string& text, long long most) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > most)
        return std::nullopt;
    return value;
}

// "5000000000", "5G", "500M": decimal units, as the fleet page shows bytes.
std::optional<long long> byteCount(std::string text) {
    long long unit = 1;
    if (!text.empty()) {
        const char last = static_cast<char>(::toupper(static_cast<unsigned char>(text.back())));
        const std::string units = "KMGT";
        if (const size_t at = units.find(last); at != std::string::npos) {
            // "G" stands at index 2, so the loop runs three times and the unit is 1000000000.
            // Small letters work as well, through toupper above.
            for (size_t i = 0; i <= at; ++i) unit *= 1000;
            text.pop_back();
        }
    }
    // The limit is divided by the unit beforehand so that the product below cannot overflow: with
    // "G" the number may be at most 4611686018.
    const auto value = wholeNumber(text, (1LL << 62) / unit);
    return value ? std::optional<long long>(*value * unit) : std::nullopt;
}

// "PATTERN: value" or "value". A colon inside a value (none of the values
// that take a pattern has one) would need a pattern before it.
ForSites scoped(const std::string& value) {
    // The first colon splits. A value such as ": x" gives an empty pattern, which the MAIL_TO and
    // QUIET_HOURS branches refuse.
    const size_t colon = value.find(':');
    if (colon == std::string::npos) return {"*", value};
    return {trimmed(value.substr(0, colon)), trimmed(value.substr(colon + 1))};
}

bool parseHours(const std::string& text, int& from, int& to) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    const auto a = wholeNumber(trimmed(text.substr(0, dash)), 24);
    const auto b = wholeNumber(trimmed(text.substr(dash + 1)), 24);
    // "18-24" becomes 18 to 0, ending at midnight. "0-24" passes this line, but both ends turn to
    // 0 below and the last comparison refuses it, so a result with equal ends is not accepted.
    if (!a || !b || *a == *b) return false;
    from = static_cast<int>(*a % 24);
    to = static_cast<int>(*b % 24);
    return from != to;
}

bool plausibleAddresses(const std::string& list) {
    bool any = false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string one = trimmed(list.substr(start, end - start));
        // The search for '@' has to come first: an empty piece, as after a trailing comma, fails
        // there, before front() would look into an empty string. A leading '-' is refused, as
        // command-line programs take such a word for an option.
        if (one.find('@') == std::string::npos || one.front() == '-') return false;
        any = true;
        start = end + 1;
    }
    return any;
}

}  // namespace

const char* kindName(TroubleKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::optional<TroubleKind> kindOfName(const std::string& name) {
    for (TroubleKind kind : kTroubleKinds) {
        if (name == kindName(kind)) return kind;
    }
    return std::nullopt;
}

// With flags 0 a '*' also matches '/' and a leading dot. An error from fnmatch is nonzero too and
// so counts as no match.
bool siteMatches(const std::string& pattern, const std::string& site) {
    return ::fnmatch(pattern.c_str(), site.c_str(), 0) == 0;
}

// ALERTS_OFF wins over a threshold that is set; the two kinds that need a threshold are not judged
// until the file gives one.
bool AlertsConfig::judges(TroubleKind kind) const {
    if (off.count(kind)) return false;
    if (kind == TroubleKind::FailuresToday) return failuresTodayAt.has_value();
    if (kind == TroubleKind::Disk) return freeBytesBelow.has_value();
    return true;
}

std::string AlertsConfig::recipientsOf(const std::string& site) const {
    std::vector<std::string> all;
    for (const ForSites& line : mailTo) {
        if (!siteMatches(line.pattern, site)) continue;
        size_t start = 0;
        while (start <= line.value.size()) {
            size_t end = line.value.find(',', start);
            if (end == std::string::npos) end = line.value.size();
            const std::string one = trimmed(line.value.substr(start, end - start));
            // Compared as trimmed text, case included. The list is searched instead of kept in a
            // set, which would lose the file's order.
            bool known = false;
            for (const std::string& other : all) known = known || other == one;
            if (!known) all.push_back(one);
            start = end + 1;
        }
    }
    std::string list;
    for (const std::string& one : all) list += (list.empty() ? "" : ", ") + one;
    return list;
}

std::optional<QuietHours> AlertsConfig::quietHoursOf(const std::string& site) const {
    // A line with its own pattern wins wherever it stands: with "22-06" first and "North*: 20-08"
    // after it, the site "North Mall" gets 20 to 8.
    for (const QuietHours& hours : quiet) {
        if (hours.ownPattern && siteMatches(hours.pattern, site)) return hours;
    }
    for (const QuietHours& hours : quiet) {
        if (!hours.ownPattern && siteMatches(hours.pattern, site)) return hours;
    }
    return std::nullopt;
}

int AlertsConfig::digestThreshold(int sites) const {
    // Whole-number division rounds down: 20% of 12 sites is 240 / 100 = 2. Of 3 sites it would be
    // 0, which max() lifts to 1.
    return digestPercent ? std::max(1, sites * digestAt / 100) : digestAt;
}

AlertsConfigRead parseAlertsConfig(const std::string& text, const std::string& shownPath) {
    AlertsConfigRead read;
    AlertsConfig& c = read.config;
    // Kept aside until the last line is read, because QUIET_SITES may stand below the QUIET_HOURS
    // lines it applies to.
    std::string quietSites = "*";
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        // Moved on before any `continue`, or a blank line or comment would be read forever. The
        // line number also counts those lines, so messages agree with an editor.
        start = end + 1;
        ++number;
        if (line.empty() || line.front() == '#') continue;
        const std::string where = shownPath + " line " + std::to_string(number) + ": ";
        // Split at the first '=', so a value may itself hold more of them, as the query of an
        // address does.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            read.error = where + "not KEY=VALUE";
            return read;
        }
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        // The value is shown in no message: WEBHOOK_URL holds a secret.
        const auto bad = [&](const std::string& why) {
            read.error = where + key + " " + why;
            return read;
        };
        // A '\r' or tab at the end of the line is trimmed away by now; a control character further
        // in, other than a tab, is refused.
        for (char ch : value) {
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t') return bad("holds a control character");
        }
        if (key == "MAIL_TO") {
            ForSites line = scoped(value);
            if (line.pattern.empty() || !plausibleAddresses(line.value))
                return bad("is not a list of addresses (\"[SITE PATTERN:] a@example.com, b@example.com\")");
            // MAIL_TO lines add up, as do QUIET_HOURS and ALERTS_OFF; for the other keys a later
            // line replaces an earlier one.
            c.mailTo.push_back(line);
        } else if (key == "SENDMAIL") {
            if (value.empty() || value.front() != '/') return bad("is not an absolute path");
            c.sendmail = value;
        } else if (key == "WEBHOOK_URL") {
            // The prefix alone is 8 characters long, so something must follow it.
            if (value.rfind("https://", 0) != 0 || value.size() <= 8) return bad("is not an https:// address");
            c.webhookUrl = value;
        } else if (key == "ALERTMANAGER_URL") {
            if ((value.rfind("https://", 0) != 0 && value.rfind("http://", 0) != 0) ||
                value.find_first_of(" \t") != std::string::npos)
                return bad("is not an http:// or https:// address");
            // Slashes at the end are dropped, so that a path starting with "/" can be appended
            // without doubling it.
            c.alertmanagerUrl = value;
            while (!c.alertmanagerUrl.empty() && c.alertmanagerUrl.back() == '/') c.alertmanagerUrl.pop_back();
        } else if (key == "PAGE_URL") {
            if (value.find_first_of(" \t") != std::string::npos || value.find("://") == std::string::npos)
                return bad("is not an address (\"https://fleet.example/report\")");
            c.pageUrl = value;
            while (!c.pageUrl.empty() && c.pageUrl.back() == '/') c.pageUrl.pop_back();
        } else if (key == "GRACE_MINUTES") {
            const auto minutes = wholeNumber(value, 24 * 60);
            if (!minutes || *minutes < 1) return bad("is not a number of minutes from 1 to 1440");
            c.graceMinutes = static_cast<int>(*minutes);
        } else if (key == "QUIET_HOURS") {
            const ForSites line = scoped(value);
            QuietHours hours;
            // Judged by the colon and not by the pattern: "*: 22-06" counts as a pattern of its
            // own, so it goes before the lines without one and QUIET_SITES leaves it alone.
            hours.ownPattern = value.find(':') != std::string::npos;
            hours.pattern = line.pattern;
            if (hours.pattern.empty() || !parseHours(line.value, hours.from, hours.to))
                return bad("is not [SITE PATTERN:] HH-HH (\"22-06\", hours from 0 to 24)");
            c.quiet.push_back(hours);
        } else if (key == "QUIET_SITES") {
            if (value.empty()) return bad("is empty");
            quietSites = value;
        } else if (key == "DIGEST_AT") {
            const bool percent = !value.empty() && value.back() == '%';
            // "20%" is read as 20 with a limit of 100, and a plain "20" with a limit of 1000000. A
            // lone "%" leaves an empty text, which is no number.
            const auto at = wholeNumber(percent ? trimmed(value.substr(0, value.size() - 1)) : value, percent ? 100 : 1000000);
            if (!at || *at < 1) return bad("is not a number of sites or a percentage of the fleet (\"10\", \"20%\")");
            c.digestAt = static_cast<int>(*at);
            c.digestPercent = percent;
        } else if (key == "FAILURES_TODAY_AT") {
            const auto at = wholeNumber(value, 1000000000);
            // Zero is accepted here, unlike for GRACE_MINUTES and DIGEST_AT.
            if (!at) return bad("is not a number of failures");
            c.failuresTodayAt = *at;
        } else if (key == "FREE_BYTES_BELOW") {
            const auto bytes = byteCount(value);
            if (!bytes) return bad("is not a number of bytes (\"5000000000\", \"5G\", \"500M\")");
            c.freeBytesBelow = *bytes;
        } else if (key == "ALERTS_OFF") {
            size_t from = 0;
            // An empty value switches nothing off; without the first condition the loop would take
            // one empty name and refuse it. `from` may equal the size, so a trailing comma is
            // still refused.
            while (!value.empty() && from <= value.size()) {
                size_t to = value.find(',', from);
                if (to == std::string::npos) to = value.size();
                const std::string name = trimmed(value.substr(from, to - from));
                const auto kind = kindOfName(name);
                if (!kind) {
                    return bad("names no kind of trouble (silent, failures-yesterday, missing-days, failures-today, "
                               "content, disk)");
                }
                c.off.insert(*kind);
                from = to + 1;
            }
        } else {
            // A misspelt key stops the parse, so that a setting is not silently left at its
            // default.
            read.error = where + "unknown key " + key;
            return read;
        }
    }
    for (QuietHours& hours : c.quiet) {
        if (!hours.ownPattern) hours.pattern = quietSites;
    }
    return read;
}

AlertsConfigRead readAlertsConfig(const std::string& path) {
    AlertsConfigRead read;
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the check
    // below then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.error = errnoText(path);
        return read;
    }
    struct stat st {};
    std::string text;
    // Asked of the descriptor and not of the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        read.error = path + ": not a plain file";
    } else if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        read.error = path + ": others may read or change it (mode " + mode +
                     "); it may hold secrets: chmod 600, owned by the report's user";
    } else if (st.st_size > (1 << 20)) {
        read.error = path + ": larger than 1 MB";
    } else {
        text = readAll(fd, static_cast<size_t>(st.st_size));
    }
    ::close(fd);
    if (!read.error.empty()) return read;
    return parseAlertsConfig(text, path);
}
