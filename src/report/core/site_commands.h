// What the fleet report shows of a site's commands: those its files hold
// that its status has not reported yet, the last result of each file, the
// override in force, and whether a command waits longer than the site's
// status runs should take to do it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/command_file.h"
#include "common/command_status.h"

struct FileStamp;

struct SiteCommands {
    std::vector<int64_t> pending;         // ids of the site's own file past its last reported
    std::vector<int64_t> contentPending;  // of the content folder's file
    std::string last, contentLast;        // the last result of each, as the status words it
    std::string overrideText;             // "Slides/a.jpg until 2027-01-05T18:00"
    // A pending command written more than two status intervals before the
    // report's now: a player on air does a command at its next status run.
    bool late = false;
    // Why the site's file was not read ("not UTF-8", ...); empty when read or none.
    std::string siteFileRefused;
};

// The command files of a site (each nullptr when there is none to count) and
// its status's lines, at `nowUtc` (seconds since 1970) with the site's
// status interval.
SiteCommands siteCommandsOf(const CommandFileReading* siteFile, const CommandFileReading* contentFile,
                            const CommandStatus& status, int64_t nowUtc, int intervalMinutes);

// A site's command file, opened as SiteFile opens what a site holds; a file
// that cannot be opened or is too long for one is refused with why.
CommandFileReading readSiteCommandFile(const FileStamp& stamp);
// The command file beside the published manifest; nothing when it has none.
bool readContentCommandFile(const std::string& contentFolder, CommandFileReading& reading);
