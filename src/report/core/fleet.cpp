/*
 * Small rules for showing a fleet of sites: a site's state by the age of its last sign, its page
 * name, the days and hours without data, and the order and shortening of texts. The functions keep
 * no state, and apart from siteToday, which may fall back on this machine's time zone, their
 * results depend on their arguments alone.
 */
#include "report/core/fleet.h"

#include <cstdio>
#include <ctime>

SiteState stateOf(std::optional<int64_t> ageSeconds, int intervalMinutes) {
    if (!ageSeconds) return SiteState::Silent;
    const int64_t interval = static_cast<int64_t>(intervalMinutes) * 60;
    // With an interval of 15 minutes, an age under 30 minutes is on air, 30 to 45 minutes
    // inclusive is late, and more is silent. A negative age, from a clock running ahead, counts as
    // on air.
    if (*ageSeconds < 2 * interval) return SiteState::OnAir;
    if (*ageSeconds <= 3 * interval) return SiteState::Late;
    return SiteState::Silent;
}

const char* stateName(SiteState state) {
    switch (state) {
        case SiteState::OnAir: return "on air";
        case SiteState::Late: return "late";
        case SiteState::Silent: return "silent";
    }
    return "silent";
}

std::string siteSlug(const std::string& folderName) {
    std::string slug;
    for (char c : folderName) {
        const auto u = static_cast<unsigned char>(c);
        // '_' is not in this list because it starts an escape: it becomes "_5F", so two different
        // names cannot give the same slug. "North Mall" becomes "North_20Mall", and a UTF-8 letter
        // is escaped byte by byte.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.') {
            slug += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02X", u);
            slug += hex;
        }
    }
    return slug;
}

std::vector<Day> missingShowDays(const SiteFolder& site, const Day& from, const Day& to) {
    std::vector<Day> missing;
    // Both ends are included; when `from` is after `to` the result is empty.
    for (long d = daysSinceEpoch(from); d <= daysSinceEpoch(to); ++d) {
        const Day day = dayFromEpoch(d);
        bool found = false;
        for (const DatedLog& log : site.logs) found = found || (log.kind == LogKind::Show && log.day == day);
        if (!found) missing.push_back(day);
    }
    return missing;
}

Day siteToday(int64_t nowUtc, const std::optional<std::string>& utcOffset) {
    long offset = 0;
    // An unknown or unreadable offset falls back to the local zone's offset at that moment, summer
    // time included.
    if (!utcOffset || !parseUtcOffset(*utcOffset, offset)) {
        const std::time_t now = static_cast<std::time_t>(nowUtc);
        std::tm local{};
        ::localtime_r(&now, &local);
        offset = local.tm_gmtoff;
    }
    const int64_t shifted = nowUtc + offset;
    // Division rounds toward zero, so a negative time is moved down first: -1 gives -86400 / 86400
    // = -1, the day before the epoch, and not day 0.
    return dayFromEpoch(static_cast<long>((shifted >= 0 ? shifted : shifted - 86399) / 86400));
}

std::vector<int> gapHours(const int64_t (&perHour)[24]) {
    int first = -1, last = -1;
    for (int h = 0; h < 24; ++h) {
        if (perHour[h] == 0) continue;
        if (first < 0) first = h;
        last = h;
    }
    std::vector<int> gaps;
    // Hours before the first and after the last count are no gaps: with counts at 9, 10 and 13 the
    // result is 11 and 12. With no counts `first` stays -1 and the loop does not start.
    for (int h = first + 1; first >= 0 && h < last; ++h) {
        if (perHour[h] == 0) gaps.push_back(h);
    }
    return gaps;
}

std::string shortened(const std::string& text, size_t most) {
    if (text.size() <= most) return text;
    // The cut moves back to the start of a UTF-8 character, so none is split. The ellipsis adds 3
    // bytes, so the result may be longer than `most`.
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "\u2026";
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            // Digits are compared as runs and not converted, so a number of any length cannot
            // overflow. "Screen 2" comes before "Screen 10" because its run is shorter.
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Without leading zeros, the longer run is the larger number.
            if (endA - i != endB - j) return endA - i < endB - j;
            const int digits = a.compare(i, endA - i, b, j, endB - j);
            if (digits != 0) return digits < 0;
            i = endA, j = endB;
        } else {
            if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i, ++j;
        }
    }
    // When one name is used up, the shorter goes first. Names equal but for leading zeros, such as
    // "a01" and "a1", fall to the byte comparison below, so different names do not count as equal
    // in a sort.
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;
}

std::string byteText(long long bytes) {
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) value /= 1000, ++unit;
    char text[32];
    // One decimal below 100 and none from there on: 1500 is "1.5 KB", 150000 is "150 KB". Plain
    // bytes have no decimal.
    std::snprintf(text, sizeof text, unit == 0 || value >= 100 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}
