#include "player/upload/logs_now.h"

#include <exception>
#include <string_view>

#include "common/site_files.h"
#include "player/base/ftp_client.h"
#include "player/base/ftp_connection.h"
#include "player/base/player_state.h"
#include "player/upload/backlog.h"
#include "player/upload/status_upload.h"

namespace {

// Each step keeps its failure for the command's result, which the program
// log and the status then carry; the steps write no line of their own.
struct Failure {
    std::string text;
    void note(const std::string& name, const std::exception& e) {
        if (text.empty()) text = name + ", " + ftpErrorText(e);
    }
};

std::string sitePath(const char* name) { return std::string(ps.SITE_ID_STRING) + "/" + name; }

}  // namespace

std::string uploadLogsNow(FtpClient& client, const LocalTime& now) {
    Failure failure;
    try {
        enterSiteFolder(client);
    } catch (const std::exception& e) {
        failure.note(ps.SITE_ID_STRING, e);
        return "failed: " + failure.text;
    }
    struct Today {
        const char* path;
        std::string_view prefix;
    };
    for (const Today& log : {Today{ps.programLogPath, kProgramLogPrefix}, Today{ps.showLogPath, kShowLogPrefix}}) {
        // A show log is kept only with ENABLE_SHOW_LOGGING, and a new day's
        // may not have begun yet.
        if (localFileSize(log.path) < 0) continue;
        const std::string name =
            logSoFarName(log.prefix, now.year, now.month, now.day, now.hour, now.minute, now.second);
        try {
            replaceSiteFile(client, log.path, name);
        } catch (const std::exception& e) {
            failure.note(name, e);
            return "failed: " + failure.text;
        }
    }
    // Both kinds whatever AUTO_TRANSFER_MODE says: the head office asked for
    // the logs. The copies in the pending slots are left to the nightly run
    // that owns them, which appends them whole.
    const LogSteps steps{
        // A size the server cannot tell is no failure: the file then
        // replaces whatever the server holds.
        [&](const char* name, int64_t& size) {
            try {
                size = client.remoteSize(sitePath(name));
                return 0;
            } catch (const std::exception&) {
                return 1;
            }
        },
        [&](const char* path, const char* name) {
            try {
                client.upload(path, sitePath(name), true, 0);
                return 0;
            } catch (const std::exception& e) {
                failure.note(name, e);
                return 1;
            }
        },
        [&](const char* path, const char* name) {
            try {
                replaceSiteFile(client, path, name);
                return 0;
            } catch (const std::exception& e) {
                failure.note(name, e);
                return 1;
            }
        },
    };
    if (sendBacklog(3, steps) != 0) return failure.text.empty() ? "failed: shutdown began" : "failed: " + failure.text;
    return "done";
}
