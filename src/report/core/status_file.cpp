/*
 * Turns the text of a status file into a map of keys and values, then answers typed questions from
 * that map. Parsing refuses nothing: a line it cannot use is passed over, and a key given twice
 * keeps its last value. Checks on a value wait until number(), utcOffset() or intervalMinutes()
 * asks for it, and all three go through get(), so an empty value counts as missing.
 */
#include "report/core/status_file.h"

#include <charconv>

#include "report/core/calendar.h"
#include "report/core/text_encoding.h"

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

SiteStatus parseSiteStatus(std::string_view text) {
    SiteStatus status;
    // A byte order mark left in place would become part of the first key, which no lookup would
    // then find.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; then all that is left is taken, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // Split at the first "=", so "a=b=c" gives the key "a" and the value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.empty()) continue;
        // A file cut off or written by hand in another code page must not
        // put bytes that are no text into the page or the database.
        status.values[std::string(key)] = utf8FromFileName(trimmed(line.substr(equals + 1)));
    }
    return status;
}

std::optional<std::string> SiteStatus::get(const std::string& key) const {
    const auto found = values.find(key);
    if (found == values.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<long long> SiteStatus::number(const std::string& key) const {
    const auto text = get(key);
    if (!text) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text must be the number: "12" passes, while "12x", "-3" and a value too large for
    // long long give nothing.
    if (error != std::errc() || end != text->data() + text->size() || value < 0) return std::nullopt;
    return value;
}

std::optional<std::string> SiteStatus::utcOffset() const {
    long seconds;
    if (const auto offset = get("utc_offset"); offset && parseUtcOffset(*offset, seconds)) return offset;
    if (const auto local = get("local_time"); local && local->size() >= 6) {
        // The last six characters of "2026-12-14T10:00:00+01:00" are "+01:00".
        const std::string tail = local->substr(local->size() - 6);
        if (parseUtcOffset(tail, seconds)) return tail;
    }
    return std::nullopt;
}

int SiteStatus::intervalMinutes() const {
    const auto minutes = number("status_interval_minutes");
    // 0 or 1441 minutes is out of range and falls back to 5, like a missing value.
    return minutes && *minutes >= 1 && *minutes <= 24 * 60 ? static_cast<int>(*minutes) : 5;
}
