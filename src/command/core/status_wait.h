// The wait for a site to report a command: its status file on the server,
// Tovashel-Status.txt in its folder, is replaced at every status run and
// carries the results of the last few commands of each file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "command/core/command_append.h"

enum class WaitedFile { Site, Content };

struct StatusWait {
    std::string statusPath;
    WaitedFile file = WaitedFile::Site;
    int64_t id = 0;
    std::chrono::milliseconds timeout{15 * 60 * 1000};
    // A status comes every few minutes; a look every few seconds costs a
    // small read and answers soon after it came.
    std::chrono::milliseconds poll{2000};
};

// The status line that names the command once the status holds it (exit 0),
// or that it has not been reported within the timeout (exit 1).
CommandOutcome waitForResult(const StatusWait& wait);

// The line of `statusText` that reports `id` of `file`, with its key; empty
// when there is none.
std::string resultLine(const std::string& statusText, WaitedFile file, int64_t id);
