// The state of every screen as the fleet page shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/core/calendar.h"
#include "report/core/server_folder.h"
#include "report/core/status_file.h"

enum class SiteState { OnAir, Late, Silent };

// On air while the last status file is younger than two of the site's
// intervals, silent once it is older than three or when there is none, late
// between the two.
SiteState stateOf(std::optional<int64_t> statusAgeSeconds, int intervalMinutes);
const char* stateName(SiteState state);  // "on air", "late", "silent"

// The name of a site's folder among the pages: only letters, digits, '-' and
// '.', every other byte as "_XX", so that no site name can reach out of it
// or need quoting in a link.
std::string siteSlug(const std::string& folderName);

// Days from `from` to `to` (inclusive) for which `site` has no show log.
std::vector<Day> missingShowDays(const SiteFolder& site, const Day& from, const Day& to);

// The site's own date now: the report's UTC time moved by the site's offset,
// or by the report machine's own offset when the site's is unknown.
Day siteToday(int64_t nowUtc, const std::optional<std::string>& utcOffset);

// Hours of a day with no show line while the show was on: between the day's
// first and last line, the player ran its show, so an hour without a line
// there is a gap in the proof of play.
std::vector<int> gapHours(const int64_t (&perHour)[24]);

// UTF-8 `text` cut to at most `most` bytes at a character's start, with "…"
// where it was cut.
std::string shortened(const std::string& text, size_t most);

// Whether `a` comes before `b` as a person orders names: runs of digits by
// their number ("Site 2" before "Site 10"), everything else byte by byte;
// names that differ only in leading zeros ("Site 02", "Site 2") by their bytes.
bool naturalLess(const std::string& a, const std::string& b);

// "12.3 GB", "512 MB", "0 B".
std::string byteText(long long bytes);
