/*
 * Turns the alerts' memory into text and back, and moves that text to and from the disk. Saving
 * builds the whole text in alertStateText and replaces the file; reading loads it and hands it to
 * parseAlertState. Each line is one record whose first field names it, and a notice's changes
 * follow it directly, so their order carries meaning. Writer and parser must agree on the field
 * count of each record, since one line of another shape gets the whole file refused. runAlerts
 * also compares two such texts to learn whether the state changed.
 */
#include "report/core/alert_state.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/durable_file.h"

namespace {

constexpr const char* kHeader = "tovashel-report alerts 1";
// 64 MiB. A larger file is not loaded and is reported like a damaged one.
constexpr off_t kMaxStateBytes = 64 << 20;

// Fields are tab-separated; a tab, a line end or a backslash in one (a site's
// name may hold any byte but "/") is escaped.
std::string field(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Undoes field() in one pass, taking a backslash together with the character after it, so an
// escaped backslash followed by "t" gives those two characters and not a tab. A lone backslash at
// the end stays.
std::string unfield(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Splits before it unescapes, so a tab inside a name cannot be taken for a separator. Empty fields
// are kept, and an empty line still gives one field, so f[0] exists for the parser.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        out.push_back(unfield(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// The whole text must be a number: "", "12x" and values beyond int64_t fail. "12x" has already put
// 12 into `value`, so use it only after true.
bool number(const std::string& text, int64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// These words are stored in the file: after changing one, notices saved under the old word no
// longer parse.
const char* channelName(Channel channel) {
    switch (channel) {
        case Channel::Mail: return "mail";
        case Channel::Webhook: return "webhook";
        case Channel::Alertmanager: return "alertmanager";
    }
    return "mail";
}

bool channelOfName(const std::string& name, Channel& channel) {
    for (Channel c : {Channel::Mail, Channel::Webhook, Channel::Alertmanager}) {
        if (name == channelName(c)) {
            channel = c;
            return true;
        }
    }
    return false;
}

// The tab is left out while `out` is empty, so the first value must not be empty; callers pass the
// record's name there. Later empty values still get their tab.
template <typename... Fields>
std::string line(const Fields&... values) {
    std::string out;
    ((out += (out.empty() ? "" : "\t") + field(values)), ...);
    return out + "\n";
}

}  // namespace

// The reference points into the vector and is good only until `watches` next grows or shrinks.
Watch& AlertState::watch(const std::string& site, TroubleKind kind) {
    for (Watch& w : watches) {
        if (w.site == site && w.kind == kind) return w;
    }
    watches.push_back({site, kind, 0, false, 0, ""});
    return watches.back();
}

std::string alertStateText(const AlertState& state) {
    std::string text = std::string(kHeader) + "\n" + line(std::string("next"), std::to_string(state.nextId));
    for (const Watch& w : state.watches) {
        // A watch neither begun nor told says nothing, so it makes no difference to the text.
        if (w.startedAt == 0 && !w.told) continue;
        text += line(std::string("watch"), w.site, std::string(kindName(w.kind)), std::to_string(w.startedAt),
                     std::string(w.told ? "told" : "untold"), std::to_string(w.toldSince), w.detail);
    }
    for (const auto& [site, last] : state.lastSent) {
        text += line(std::string("last"), site, std::to_string(last.at), last.what);
    }
    for (const Notice& n : state.outbox) {
        text += line(std::string("notice"), std::to_string(n.id), std::string(channelName(n.channel)), n.target,
                     std::to_string(n.decidedAt), std::to_string(n.tries), std::string(n.serverSide ? "server" : "sites"));
        for (const Change& c : n.changes) {
            text += line(std::string("change"), c.site, c.shown, c.slug, std::string(kindName(c.kind)),
                         std::string(c.trouble ? "trouble" : "back"), std::to_string(c.since), c.offset, c.detail,
                         c.onScreen, c.lastFailure);
        }
    }
    return text;
}

// On false, `state` holds the records before the bad line, not its former content.
bool parseAlertState(const std::string& text, AlertState& state) {
    state = {};
    size_t start = 0;
    bool header = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // a whole file ends with a line end
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        if (!header) {
            if (raw != kHeader) return false;
            header = true;
            continue;
        }
        const std::vector<std::string> f = fields(raw);
        if (f[0] == "next" && f.size() == 2) {
            if (!number(f[1], state.nextId)) return false;
        } else if (f[0] == "watch" && f.size() == 7) {
            Watch w;
            w.site = f[1];
            const auto kind = kindOfName(f[2]);
            if (!kind || !number(f[3], w.startedAt) || !number(f[5], w.toldSince)) return false;
            w.kind = *kind;
            w.told = f[4] == "told";
            w.detail = f[6];
            state.watches.push_back(w);
        } else if (f[0] == "last" && f.size() == 4) {
            LastNotice last;
            if (!number(f[2], last.at)) return false;
            last.what = f[3];
            state.lastSent[f[1]] = last;
        } else if (f[0] == "notice" && f.size() == 7) {
            Notice n;
            int64_t tries = 0;
            if (!number(f[1], n.id) || !channelOfName(f[2], n.channel) || !number(f[4], n.decidedAt) ||
                !number(f[5], tries))
                return false;
            n.target = f[3];
            n.tries = static_cast<int>(tries);
            n.serverSide = f[6] == "server";
            state.outbox.push_back(n);
        } else if (f[0] == "change" && f.size() == 11 && !state.outbox.empty()) {
            Change c;
            const auto kind = kindOfName(f[4]);
            if (!kind || !number(f[6], c.since)) return false;
            c.site = f[1];
            c.shown = f[2];
            c.slug = f[3];
            c.kind = *kind;
            c.trouble = f[5] == "trouble";
            c.offset = f[7];
            c.detail = f[8];
            c.onScreen = f[9];
            c.lastFailure = f[10];
            state.outbox.back().changes.push_back(c);
        } else {
            return false;
        }
    }
    // An empty file has no header and so is an error, unlike a missing one.
    return header;
}

AlertStateRead readAlertState(const std::string& path) {
    AlertStateRead read;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // No file yet, as at a first run: `read` stays ok with an empty state.
        if (errno == ENOENT) return read;
        read.ok = false;
        read.error = errnoText(path);
        return read;
    }
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStateBytes) {
        text = readAll(fd, static_cast<size_t>(st.st_size));
    } else {
        // Text without a line end never parses, so a folder, an oversized file or a failed fstat
        // ends in the error below.
        text = "-";
    }
    ::close(fd);
    if (!parseAlertState(text, read.state)) {
        read.ok = false;
        read.error = path + ": not a state of the alerts";
    }
    return read;
}

bool writeAlertState(const std::string& path, const AlertState& state, std::string* failedAt) {
    // Only the report's user: the file names the sites and their troubles.
    return replaceFileDurably(path, alertStateText(state), {path + ".new", 0600, true}, failedAt);
}
