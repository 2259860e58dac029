// What the player keeps of the head office's commands, Tovashel.Commands in
// the program folder: the last id done of each command file, the results
// of the last few as the status reports them, and the override in force.
// It is replaced whole and durably after each command, so a power cut
// neither forgets a command that was done nor loses its result before the
// status has carried it.
//
//   Tovashel-Command-Record 1
//   last site 17
//   last content 4
//   command_done=17 status-now done 2027-01-05 10:32:00 +01:00
//   content_command_done=4 show Slides/a.jpg until 2027-01-05T18:00 done 2027-01-05 10:35:00 +01:00
//   override=Slides/a.jpg until 2027-01-05T18:00
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/command_file.h"
#include "player/base/clock.h"

// The two command files: the site's own, in its folder on the server, and
// the one beside the manifest of the content folder it syncs from.
enum class CommandSource { Site, Content };

// How many results of each file the record keeps and the status reports:
// enough for a burst of commands between two status runs.
constexpr size_t kKeptResults = 5;

struct CommandRecord {
    int64_t lastSite = 0;
    int64_t lastContent = 0;
    std::vector<std::string> siteResults;     // "<id> <command> <result> <local time>", oldest first
    std::vector<std::string> contentResults;
    bool overrideHolds = false;
    std::string overridePath;                 // a content path of the current set
    CommandMinute overrideUntil;              // local time

    // Whether the override still holds at the local time `now`; it ends at
    // the first second of its until minute.
    bool overrideHoldsAt(const LocalTime& now) const;

    int64_t& last(CommandSource source) { return source == CommandSource::Site ? lastSite : lastContent; }
    // Adds a result, dropping the oldest beyond kKeptResults.
    void addResult(CommandSource source, std::string result);
};

// What an override's path names, by its content folder: a slide (a BMP or
// JPEG picture of Slides/ or AltSlides/), a video (a file of Videos/ or
// AltVideos/), or neither, which no override may show.
enum class OverrideKind { Slide, Video, Neither };
OverrideKind overrideKind(const std::string& path);

// The record's text and its reading; a text that is not a whole record
// gives false and `why`.
std::string commandRecordText(const CommandRecord& record);
bool readCommandRecord(const std::string& text, CommandRecord& record, std::string& why);

// The status file's lines of the record, each ended by LF: the results of
// the site's file (command_done=), of the content folder's
// (content_command_done=), and override= while an override holds.
std::string commandStatusLines(const CommandRecord& record);

// Tovashel.Commands under the program folder.
std::string commandRecordPath();
// The record on disk; an empty record when there is none. A record that
// cannot be read is logged once and read as empty.
CommandRecord loadCommandRecord();
// Replaces the record durably; false (logged once per streak) when it could
// not be written.
bool saveCommandRecord(const CommandRecord& record);
