// The head office's commands (common/command_file.h), read at every status
// run and every content look over the connection the run holds, each done
// once and its result kept (command_record.h) for the status to report.
// Nothing a command names is run: each is a request the player already
// knows how to make, and an override shows only a file of the verified
// current set.
#pragma once

#include <string>

#include "player/base/clock.h"

class FtpClient;

enum class CommandOccasion { StatusRun, ContentLook };

// Reads the site's command file and, with content sync on, the content
// folder's, and does every command past the last done of each. The caller
// holds the connection lock, is connected and in the login folder; a file
// that cannot be fetched is logged once per streak and leaves its commands
// for the next run. `now` is the clock seam's local time.
void runCommandFiles(FtpClient& client, CommandOccasion occasion, const LocalTime& now);

// upload-logs is done a floor above (upload/logs_now.h), which the start
// installs here: over the connection the run holds, in the login folder, it
// gives "done" or "failed: why". Without one the command is refused.
using LogUploader = std::string (*)(FtpClient& client, const LocalTime& now);
void installLogUploader(LogUploader uploader);

// Forgets the refusals already logged, as at a new start. Tests use it
// between cases; the program itself never needs it.
void resetCommandNotes();
