// The dated logs in Logs that the server still lacks. A day whose upload was
// missed (a power cut between midnight and the upload, a restart, a server
// out for days) has left its pending slot, but its file is still in Logs:
// every run sends such files, oldest first, before the day just ended. Which
// files the server holds whole is kept on disk in Logs/Uploaded.Lst, so that
// old logs need no look-up on the server at every run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A dated copy in Logs, as the rotation names it.
struct DatedLog {
    std::string name;  // e.g. "VidShows-20110103.Log"
    std::string path;
    int64_t size = 0;  // in bytes, as the file is now
};

// The dated logs known to be whole on the server: name and size as sent.
class ConfirmedLogs {
public:
    // What Logs/Uploaded.Lst holds; nothing when it is missing or unreadable.
    static ConfirmedLogs load();

    // Confirmed at the size the file has now.
    bool covers(const DatedLog& log) const;
    void confirm(const std::string& name, int64_t size);
    // Writes the list durably when it changed since it was loaded, without the
    // logs that are no longer in Logs. A list that cannot be written is logged
    // when it starts failing; false then.
    bool save();

private:
    std::map<std::string, int64_t> sizes_;
    bool changed_ = false;
};

// The dated logs of the kinds AUTO_TRANSFER_MODE `mode` uploads that are not
// confirmed, oldest day first, a day's show log before its program log.
std::vector<DatedLog> unconfirmedLogs(int32_t mode, const ConfirmedLogs& confirmed);

// Whether Logs holds a log that the mode uploads and the server may lack.
bool backlogWaiting(int32_t mode);

// Sends what the server lacks of the unconfirmed logs, except the copies in
// the pending slots, whose own steps come after. The server's size of each
// file decides: the same as the local one, nothing is sent; none, the file is
// appended as the nightly upload does; any other, the file replaces it. Runs
// while connected; 0 = nothing is owed any more, 1 = a step failed (logged)
// or shutdown began.
int sendBacklog(int32_t mode);

// The three FTP steps the backlog is sent with; each 0 for success, a
// failure reported by the step. The nightly run's are upload/ftp_steps.h;
// upload-logs has its own over the connection its run holds.
struct LogSteps {
    std::function<int(const char* name, int64_t& size)> remoteSize;  // -1: no such file
    std::function<int(const char* path, const char* name)> append;
    std::function<int(const char* path, const char* name)> replace;
};
int sendBacklog(int32_t mode, const LogSteps& steps);

// Records a copy of a pending slot as whole on the server once its upload
// completed; `size` is its size when the upload began.
void confirmSentLog(const char* name, int64_t size);

// The size of a local file, -1 when it cannot be read.
int64_t localFileSize(const char* path);
