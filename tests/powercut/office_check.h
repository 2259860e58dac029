// What the head office's files must be after any cut, read straight from the
// disk: the report's database by SQLite's own library, its pages and CSV
// files byte by byte, the content pool by hashing every file the manifest
// names. Each check adds a line to `problems` for each fault it finds.
#pragma once

#include <string>
#include <vector>

#include "office_fleet.h"

// How far the report's counts must have come.
enum class Counted {
    WholeSites,  // each site's counts of a day are all there or none are
    Everything,  // every count of `truth` is there
};

// The database opens, is sound, and holds no count that is not `truth`'s:
// none doubled, none of a day or item the logs do not have. Every site-day
// of `truth` is counted whole, but with WholeSites a site may still lack
// `openDay` (the night a run was reading when the power went) altogether.
void checkDatabase(const std::string& path, const NightCounts& truth, Counted how, const std::string& openDay,
                   std::vector<std::string>& problems);

// Every page of the output folder ends as a page does and every CSV file
// has its header and whole rows whose plays are those of `truth`. With
// `wholeDay`, every site's CSV of that day holds each of its counts.
void checkPages(const std::string& output, const NightCounts& truth, const std::string& wholeDay,
                std::vector<std::string>& problems);

// The range CSV at `path` (when it exists, or when `mustExist`): whole rows,
// each of `truth`; with `complete`, every count of `truth` is a row.
void checkRangeCsv(const std::string& path, const NightCounts& truth, bool mustExist, bool complete,
                   std::vector<std::string>& problems);

// The manifest reads whole, of one of `versions` ("" for none published
// yet), and every pool file it names holds the bytes its name and size say.
void checkContent(const std::string& contentFolder, const std::vector<std::string>& versions,
                  std::vector<std::string>& problems);
