// The lines of a site's status that report the head office's commands: the
// player writes them, the head office's command tool waits for them and the
// fleet report shows them.
//
//   command_done=17 status-now done 2027-01-05 10:32:00 +01:00
//   content_command_done=4 reload refused: not supported by this version 2027-01-05 10:35:00 +01:00
//   override=Slides/a.jpg until 2027-01-05T18:00
//
// A status holds the last few results of each command file, oldest first;
// the two files count their ids apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kSiteDoneKey = "command_done=";
inline constexpr std::string_view kContentDoneKey = "content_command_done=";
inline constexpr std::string_view kOverrideKey = "override=";

struct ReportedCommand {
    int64_t id = 0;
    std::string value;  // the line after its key: "17 status-now done 2027-01-05 10:32:00 +01:00"
};

struct CommandStatus {
    std::vector<ReportedCommand> site;     // command_done= lines, in the status's order
    std::vector<ReportedCommand> content;  // content_command_done= lines
    std::string overrideText;              // "Slides/a.jpg until 2027-01-05T18:00"; empty when none holds

    // The highest id reported of each file, 0 when none is.
    int64_t lastSite() const;
    int64_t lastContent() const;
};

// Reads the command lines of a status file's text; other lines are passed
// over, and so is a result line that does not start with an id.
CommandStatus readCommandStatus(std::string_view statusText);

// The reported result of `id` among `results`, or nullptr.
const ReportedCommand* reportedResult(const std::vector<ReportedCommand>& results, int64_t id);
