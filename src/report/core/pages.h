// The report's HTML pages. Every text that comes from a site (its folder's
// name, item names, status values) goes through the template's escaping;
// only numbers and the pages' own markup are written as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/core/published_content.h"
#include "report/core/report_store.h"
#include "report/core/site_commands.h"

struct FleetRow {
    std::string name;     // the site, as text
    std::string link;     // its page, relative to index.html
    std::string state;    // "on air", "late", "silent"
    std::string stateDetail;
    std::string utcOffset;  // empty when unknown
    std::string screen;     // the picture, relative to index.html; empty when none
    std::string onScreen, onScreenSince;
    bool lastNightArrived = false;
    std::string missingDays;  // "2026-12-10, 2026-12-11"
    std::string failuresYesterday;
    std::string lastFailure;
    std::string freeDisk;
    std::string playerVersion;  // the status's "version"; empty when unknown
    // When the site's last alert went out; empty when none did.
    std::string lastAlert;
    // Failures yesterday or days without a show log: after the silent and
    // the late sites, before the rest.
    bool trouble = false;
    // From the status: the content version on the screen, how its fetch of
    // the next is going and when it last switched; empty from older players.
    std::string contentVersion, contentState, contentSwitchedAt;
    // Another version than the published one: after the sites with trouble.
    bool contentBehind = false;
    // The head office's commands: ids not reported yet, the last result of
    // the site's file and of its content folder's, the override in force.
    std::vector<int64_t> commandsPending, contentCommandsPending;
    std::string commandLast, contentCommandLast, overrideText;
    bool commandLate = false;
    std::string commandFileRefused;
};

struct ChartDay {
    std::string day;
    int64_t perHour[24] = {};
    std::vector<int> gaps;
};

struct SitePage {
    std::string name;
    std::string state;
    std::string utcOffset;
    SiteCommands commands;
    std::vector<ChartDay> week;  // the last seven days, oldest first
    struct DayLink {
        std::string day;
        int64_t plays = 0;
    };
    std::vector<DayLink> days;  // newest first
};

// A file of the fleet page, named relative to the output folder.
struct PageFile {
    std::string name;
    std::string text;
};

// A fleet of up to this many sites is one page; a larger one has pages of
// this many rows.
constexpr size_t kFleetPageRows = 500;

// The fleet page. Trouble first: silent sites, then late ones, then those
// with trouble, then those behind the published content, then the rest, each
// group in the natural order of the names; the counts of each at the top,
// and a filter by name (a small script: the page reads the same without it,
// and "index.html#filter=NAME" opens it filtered). The published version, or
// why it was not read, stands above the table when one was asked for.
//
// One file, index.html, while the fleet fits in `rowsPerPage` rows. A larger
// fleet is cut into pages of that many rows in the same order (index.html,
// fleet-2.html, ...), linked to each other by plain links, so that a browser
// opens one page in the time of a small fleet's and a reader without scripts
// still finds every site. Then fleet-sites.js holds every site's row for the
// filter, which searches all of them; a page loads it only once a filter is
// typed or given in its address.
std::vector<PageFile> fleetPages(std::vector<FleetRow> rows, const std::string& generatedUtc,
                                 const PublishedContent& published = {}, size_t rowsPerPage = kFleetPageRows);
// Whether `name` in the output folder is one of the files fleetPages makes.
bool isFleetPageFile(const std::string& name);
std::string sitePageHtml(const SitePage& page);
std::string dayPageHtml(const std::string& site, const std::string& day, const std::string& utcOffset,
                        const std::vector<ItemPlays>& items);
// Plays per hour as bars, the gaps marked; SVG that needs no script.
std::string hourlyChartSvg(const std::vector<ChartDay>& week);
