// upload-logs, the head office's request for the logs before the night: the
// day's program and show logs as far as they have come, under names that
// are no dated copy's (common/site_files.h, logSoFarName), so that the
// nightly copies stay whole and the report does not read a day twice; and
// every dated copy the server still lacks, sent as the nightly run sends
// them and confirmed as it confirms them, so that it does not send them again.
#pragma once

#include <string>

#include "player/base/clock.h"

class FtpClient;

// Over the connection the caller's run holds, in the login folder: "done",
// or "failed: " and the file and the server's error. Installed for the
// commands at the start (content_sync/commands.h).
std::string uploadLogsNow(FtpClient& client, const LocalTime& now);
