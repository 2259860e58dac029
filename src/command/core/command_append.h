// The head office's side of the command files: a command appended under
// the next id, and the wait for a site's status to report it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/command_file.h"

// What came of a request: the exit code the tool ends with (0 done, 1 the
// file or folder could not be used, 2 a command that is no command) and the
// line it says so with.
struct CommandOutcome {
    int exitCode = 0;
    int64_t id = 0;
    std::string message;
};

// Where a command goes: SERVER_FOLDER/<site>/Tovashel-Commands.txt for one
// site, SERVER_FOLDER/<content folder>/Tovashel-Commands.txt beside the
// manifest for every site that syncs from it. `why` says what is wrong with
// a name that would lead out of the server folder or to no site's folder.
bool siteCommandFile(const std::string& serverFolder, const std::string& site, std::string& path, std::string& why);
bool contentCommandFile(const std::string& serverFolder, const std::string& contentFolder, std::string& path,
                        std::string& why);

// Appends "COMMAND [ARGUMENT]" in `words` to the command file at `path`
// under one id above the highest the file holds (1 for a new file), written
// at `nowUtc`. Under an exclusive lock of the file beside it, so that two
// people appending at once both keep theirs; the file replaced whole and
// durably. A file that does not read as a command file is left as it is.
CommandOutcome appendCommand(const std::string& path, std::string_view words, const CommandMinute& nowUtc);

// The minute now in UTC.
CommandMinute utcMinuteNow();
