// The status a player uploads every few minutes, Tovashel-Status.txt: UTF-8
// "key=value" lines. Players of different versions send different keys, so
// the file is read by key: keys it does not know are ignored, keys it lacks
// stay unknown.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

struct SiteStatus {
    std::map<std::string, std::string> values;

    // The value of `key`, or nothing when the file did not give it (or gave it empty).
    std::optional<std::string> get(const std::string& key) const;
    // A whole, non-negative number, or nothing.
    std::optional<long long> number(const std::string& key) const;
    // "+01:00" from utc_offset, else from the end of local_time; nothing when neither holds one.
    std::optional<std::string> utcOffset() const;
    // The minutes between two status files; 5 when the file does not say.
    int intervalMinutes() const;
};

SiteStatus parseSiteStatus(std::string_view text);
