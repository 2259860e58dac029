/*
 * Picks the lines about commands out of a site's status text. Results go into two lists by their
 * key, in the order of the text, and the lookups work on one list at a time. Other lines are
 * dropped without an error.
 */
#include "common/command_status.h"

#include <algorithm>
#include <charconv>

namespace {

bool readId(std::string_view value, int64_t& id) {
    const size_t space = value.find(' ');
    const std::string_view digits = value.substr(0, space);
    // The number must fill everything before the first blank: "17 reload done" gives 17, while
    // "17x", "-3", "0" and a number past 64 bits are refused.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size() && id > 0;
}

int64_t highest(const std::vector<ReportedCommand>& results) {
    int64_t last = 0;
    for (const ReportedCommand& r : results) last = std::max(last, r.id);
    return last;
}

}  // namespace

int64_t CommandStatus::lastSite() const { return highest(site); }
int64_t CommandStatus::lastContent() const { return highest(content); }

CommandStatus readCommandStatus(std::string_view text) {
    CommandStatus status;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without its LF is taken as well, unlike in a command file.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // A status carried through a server that turned its lines into CRLF.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        for (const auto& [key, results] : {std::pair{kSiteDoneKey, &status.site},
                                           std::pair{kContentDoneKey, &status.content}}) {
            // The keys cannot be confused although one ends in the other, because they are
            // compared at the line's start.
            if (line.substr(0, key.size()) != key) continue;
            ReportedCommand reported;
            reported.value = std::string(line.substr(key.size()));
            if (readId(reported.value, reported.id)) results->push_back(std::move(reported));
        }
        if (line.substr(0, kOverrideKey.size()) == kOverrideKey) {
            // With several such lines the last one holds.
            status.overrideText = std::string(line.substr(kOverrideKey.size()));
        }
    }
    return status;
}

const ReportedCommand* reportedResult(const std::vector<ReportedCommand>& results, int64_t id) {
    for (const ReportedCommand& r : results) {
        // The first match wins. The pointer leads into the caller's vector and ends with it, so
        // resultLine copies the value before its status goes.
        if (r.id == id) return &r;
    }
    return nullptr;
}
