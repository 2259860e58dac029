/*
 * Reads the player's logs back into (boot, write) pairs and judges from them what a cut lost,
 * doubled or tore. read() goes through the files of each log in order of day and gathers the
 * pairs; judge() compares them with what the host saw and with a ledger file that carries the
 * known counts from boot to boot. judgeServer() compares the folder with the server in both
 * directions, so it belongs after a completed transfer run. Faults are added to the caller's list
 * as text.
 */
#include "midnight_logs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/durable_file.h"
#include "common/site_files.h"
#include "guest.h"
#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/upload/backlog.h"

namespace fs = std::filesystem;

namespace {

using Write = std::pair<int, int>;  // boot, write

// The scenario's write a line's text names; {0, 0} for any other line.
Write writeOf(const std::string& text) {
    int boot = 0, n = 0;
    const bool named = std::sscanf(text.c_str(), "Midnight Boot %d Write %d", &boot, &n) == 2 ||
                       std::sscanf(text.c_str(), "slide-%d-%d", &boot, &n) == 2;
    // sscanf ignores what follows the last number and does not tell which log a write belongs to,
    // so the text is built again and compared. "slide-2-3.jpg" parses as boot 2, write 3, but
    // write 3 is odd and its text is "Midnight Boot 2 Write 3", so the result is {0, 0}.
    return named && text == writeText(boot, n) ? Write{boot, n} : Write{0, 0};
}

// "MM/DD/YY HH:MM:SS " as the log writer stamps its lines.
bool stamped(const std::string& line) {
    // At least one character must follow the stamp and its space; a bare stamp is not a whole
    // line.
    if (line.size() <= kStampLength + 1 || line[kStampLength] != ' ') return false;
    for (size_t i = 0; i < kStampLength; ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        // Zero marks a place where a digit must stand. Only the shape is checked, so a month of 99
        // would pass.
        const char sep = i == 2 || i == 5 ? '/' : i == 8 ? ' ' : i == 11 || i == 14 ? ':' : 0;
        if (sep ? line[i] != sep : !digit) return false;
    }
    return true;
}

// The scenario's writes in `bytes`, a whole log starting with `header`;
// what is not whole goes to `problems`.
std::vector<Write> linesOf(const std::string& name, const std::string& bytes, const std::string& header,
                           std::vector<std::string>& problems) {
    std::vector<Write> writes;
    // The two extra bytes are the CR LF after the header.
    size_t at = header.size() + 2;
    if (bytes.compare(0, at, header + "\r\n") != 0) {
        problems.push_back(formatText("%s (%zu bytes) does not start with its header", name.c_str(), bytes.size()));
        // Its lines still count: a file without its header need not have lost them.
        at = 0;
    }
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The length 3 is needed, because without it the string would end at the NUL and a line
        // with zero bytes in it would pass as whole.
        if (end == std::string::npos || !stamped(line) || line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            problems.push_back(formatText("%s has a line that is not whole at byte %zu: \"%s\"", name.c_str(), at,
                                          line.substr(0, 60).c_str()));
            // Reading stops at the first torn line, so writes further on in this file are not
            // returned and can show up as lost in judge() too.
            return writes;
        }
        const Write w = writeOf(line.substr(kStampLength + 1));
        // Other lines of the player are checked for wholeness above but do not count as writes.
        if (w.first > 0) writes.push_back(w);
        at = end + 2;
    }
    return writes;
}

std::map<int, int> loadLedger(const std::string& path) {
    std::map<int, int> counts;
    std::ifstream in(path);
    // A missing ledger gives an empty map, as before the first judgement.
    for (int boot = 0, count = 0; in >> boot >> count;) counts[boot] = count;
    return counts;
}

std::string fileOf(const std::string& path) {
    bool exists = false;
    std::string bytes = readWhole(path, exists);
    // A file that cannot be opened looks the same as an empty one to the callers.
    return exists ? bytes : std::string();
}

}  // namespace

std::string writeText(int boot, int n) {
    return toShowLog(n) ? formatText("slide-%d-%d.jpg", boot, n) : formatText("Midnight Boot %d Write %d", boot, n);
}

std::string datedName(std::string_view prefix, int day) {
    std::tm date{};
    date.tm_year = 2027 - 1900;
    date.tm_mday = day;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    // mktime carries the day over into the following months: day 1 gives 20270101, day 32 gives
    // 20270201. Noon keeps a daylight saving shift from moving the date.
    std::mktime(&date);
    return std::string(prefix) + formatText("%04d%02d%02d.Log", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
}

MidnightLogs::Found MidnightLogs::read(bool emptyAllowed, const std::string& when,
                                       std::vector<std::string>& problems) const {
    Found found;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logs_, ec)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified. The dates in the names run year, month, day, so sorting by
    // name puts the copies of one log in order of time.
    std::sort(names.begin(), names.end());
    for (std::string_view prefix : {kShowLogPrefix, kProgramLogPrefix}) {
        const bool show = prefix == kShowLogPrefix;
        const std::string header = show ? std::string(kShowLogHeader) + ps.SITE_ID_STRING : std::string(kProgramLogHeader);
        // The dated copies, oldest first, then the live log: one day after the other.
        std::vector<std::string> files;
        for (const std::string& name : names) {
            if (isDatedLogName(name, prefix)) {
                files.push_back(name);
                found.dated.insert(name);
            }
        }
        // The live log's name is the prefix without its last character.
        const std::string live = std::string(prefix.substr(0, prefix.size() - 1)) + ".Log";
        if (fs::exists(logs_ + "/" + live, ec)) files.push_back(live);
        // Carried from file to file within one log, so a line that stands both in a dated copy and
        // in the live log is found as doubled. Each of the two logs starts afresh.
        Write previous{0, 0};
        for (const std::string& name : files) {
            const std::string bytes = fileOf(logs_ + "/" + name);
            // A cut between a new file's name and its first sync leaves it
            // empty; what the player writes next must then start it whole.
            if (bytes.empty() && emptyAllowed) continue;
            std::vector<std::string> faults;
            const std::vector<Write> writes = linesOf(name, bytes, header, faults);
            for (const std::string& fault : faults) problems.push_back(when + fault);
            for (const Write& w : writes) {
                // Pairs compare by boot first, then by write: {2, 1} may follow {1, 6}, but a
                // second {1, 5} may not follow the first.
                if (w <= previous) {
                    problems.push_back(when + formatText("%s holds write %d of boot %d after write %d of boot %d: doubled or out of order",
                                                         name.c_str(), w.second, w.first, previous.second, previous.first));
                }
                // Keeping the highest pair means that after writes 5, 2, 3 both the 2 and the 3
                // are reported, not just the 2.
                previous = std::max(previous, w);
                found.present.insert(w);
            }
        }
    }
    return found;
}

MidnightLogs::Found MidnightLogs::judge(int lastBoot, int synced, std::vector<std::string>& problems) {
    const Found found = read(true, "", problems);
    const std::set<Write>& present = found.present;
    // The last boot's lines are a beginning of its writes, each synced
    // before the next was written, and hold at least those the host saw.
    int kept = 0;
    while (kept < kWrites && present.count({lastBoot, kept + 1})) ++kept;
    // With writes 1, 2 and 4 on the disk kept is 2, and write 4 is reported because write 3 before
    // it is gone.
    for (int n = kept + 1; n <= kWrites; ++n) {
        if (present.count({lastBoot, n})) problems.push_back(formatText("boot %d's write %d is there but its write %d is lost", lastBoot, n, kept + 1));
    }
    if (kept < synced) {
        problems.push_back(formatText("boot %d's write %d (\"%s\") is lost although the player had synced it before the cut",
                                      lastBoot, kept + 1, writeText(lastBoot, kept + 1).c_str()));
    }
    std::map<int, int> ledger = loadLedger(ledger_);
    // The larger count is what later cuts must leave. With 5 lines found and 3 seen by the host
    // the entry is 5, since lines that outlived one cut are on the disk and may not vanish at the
    // next.
    ledger[lastBoot] = std::max(kept, synced);
    std::string text;
    for (const auto& [boot, count] : ledger) {
        text += formatText("%d %d\n", boot, count);
        std::string lost;
        for (int n = 1; n <= count; ++n) {
            // The last boot is left out because its losses were reported above.
            if (boot != lastBoot && !present.count({boot, n})) lost += (lost.empty() ? "" : ", ") + std::to_string(n);
        }
        if (!lost.empty()) problems.push_back(formatText("boot %d's writes %s, kept by an earlier cut, are lost", boot, lost.c_str()));
    }
    // Replaced durably because the ledger has to outlast the next cut as well; it is written even
    // when problems were found.
    if (!replaceFileDurably(ledger_, text)) problems.push_back("the judge cannot keep its record " + ledger_);
    return found;
}

void MidnightLogs::expectOnServer(const std::string& name, std::vector<std::string>& problems) const {
    bool exists = false;
    const std::string remote = readWhole(server_ + "/" + name, exists);
    const std::string local = fileOf(logs_ + "/" + name);
    if (!exists) {
        problems.push_back("the server lacks " + name);
    } else if (remote != local) {
        problems.push_back(formatText("the server's %s has %zu bytes, not the %zu of the local copy%s", name.c_str(),
                                      remote.size(), local.size(),
                                      remote.size() == 2 * local.size() ? " (twice)" : ""));
    }
}

void MidnightLogs::judgeServer(std::vector<std::string>& problems) const {
    const ConfirmedLogs confirmed = ConfirmedLogs::load();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(logs_, ec)) {
        const std::string name = entry.path().filename().string();
        if (!isDatedLogName(name, kShowLogPrefix) && !isDatedLogName(name, kProgramLogPrefix)) continue;
        expectOnServer(name, problems);
        if (!confirmed.covers({name, entry.path().string(), localFileSize(entry.path().c_str())})) {
            problems.push_back("after the restart's run Uploaded.Lst still lacks " + name);
        }
    }
    // The other direction: a file that was sent under a wrong name, or whose local copy is gone,
    // would pass the loop above unnoticed.
    for (const auto& entry : fs::directory_iterator(server_, ec)) {
        const std::string name = entry.path().filename().string();
        if (!fs::exists(logs_ + "/" + name) || (!isDatedLogName(name, kShowLogPrefix) && !isDatedLogName(name, kProgramLogPrefix))) {
            problems.push_back("the server holds " + name + ", which is no dated copy in Logs");
        }
    }
}
