#include "player/upload/backlog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

#include "common/durable_file.h"
#include "common/site_files.h"
#include "player/base/pending_logs.h"
#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"
#include "player/upload/ftp_steps.h"

namespace {

// Set while the list cannot be written, so that a full disk gives one line,
// not one at every run.
std::atomic<bool> listFailing{false};

std::string logsFolder() { return std::string(ps.programFolder) + "/Logs"; }
std::string listPath() { return logsFolder() + "/Uploaded.Lst"; }

bool uploadsShowLogs(int32_t mode) { return mode == 1 || mode == 3; }
bool uploadsProgramLogs(int32_t mode) { return mode == 2 || mode == 3; }

// "VidShows-YYYYMMDD.Log" -> 0, "Tovashel-YYYYMMDD.Log" -> 1, anything else -> -1.
int kindOf(const std::string& name) {
    if (isDatedLogName(name, kShowLogPrefix)) return 0;
    if (isDatedLogName(name, kProgramLogPrefix)) return 1;
    return -1;
}

std::string dateOf(const std::string& name) { return name.substr(9, 8); }

}  // namespace

int64_t localFileSize(const char* path) {
    struct stat st{};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

ConfirmedLogs ConfirmedLogs::load() {
    ConfirmedLogs confirmed;
    std::ifstream in(listPath(), std::ios::binary);
    std::string name;
    int64_t size = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        if (fields >> name >> size && kindOf(name) >= 0 && size >= 0) confirmed.sizes_[name] = size;
    }
    return confirmed;
}

bool ConfirmedLogs::covers(const DatedLog& log) const {
    auto found = sizes_.find(log.name);
    return found != sizes_.end() && found->second == log.size;
}

void ConfirmedLogs::confirm(const std::string& name, int64_t size) {
    auto [entry, added] = sizes_.emplace(name, size);
    if (!added && entry->second == size) return;
    entry->second = size;
    changed_ = true;
}

bool ConfirmedLogs::save() {
    if (!changed_) return true;
    std::string text;
    const std::string folder = logsFolder() + "/";
    for (const auto& [name, size] : sizes_) {
        // A log deleted from Logs is never sent again; its line would only grow the list.
        if (localFileSize((folder + name).c_str()) < 0) continue;
        text += formatText("%s %lld\n", name.c_str(), static_cast<long long>(size));
    }
    if (!replaceFileDurably(listPath(), text)) {
        const int why = errno;
        if (!listFailing.exchange(true)) {
            writeProgramLog(formatText("Cannot Write %s, %s", listPath().c_str(), std::strerror(why)));
        }
        return false;
    }
    listFailing = false;
    changed_ = false;
    return true;
}

std::vector<DatedLog> unconfirmedLogs(int32_t mode, const ConfirmedLogs& confirmed) {
    std::vector<DatedLog> logs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logsFolder(), error)) {
        const std::string name = entry.path().filename().string();
        const int kind = kindOf(name);
        if (kind < 0 || (kind == 0 && !uploadsShowLogs(mode)) || (kind == 1 && !uploadsProgramLogs(mode))) continue;
        DatedLog log{name, entry.path().string(), localFileSize(entry.path().c_str())};
        if (log.size < 0 || confirmed.covers(log)) continue;
        logs.push_back(std::move(log));
    }
    std::sort(logs.begin(), logs.end(), [](const DatedLog& a, const DatedLog& b) {
        const std::string dayA = dateOf(a.name), dayB = dateOf(b.name);
        if (dayA != dayB) return dayA < dayB;
        return kindOf(a.name) < kindOf(b.name);
    });
    return logs;
}

bool backlogWaiting(int32_t mode) {
    return (uploadsShowLogs(mode) || uploadsProgramLogs(mode)) &&
           !unconfirmedLogs(mode, ConfirmedLogs::load()).empty();
}

int sendBacklog(int32_t mode) { return sendBacklog(mode, {ftpFileSize, ftpSendFile, ftpReplaceFile}); }

int sendBacklog(int32_t mode, const LogSteps& steps) {
    ConfirmedLogs confirmed = ConfirmedLogs::load();
    const PendingCopy show = copyPendingLog(PendingLog::Show);
    const PendingCopy program = copyPendingLog(PendingLog::Program);
    int result = 0;
    // A server that cannot tell one size cannot tell the next: it is asked
    // once a run, so that its refusal is one line, not one per file.
    bool sizeAnswered = true;
    for (const DatedLog& log : unconfirmedLogs(mode, confirmed)) {
        if (log.name == show.name || log.name == program.name) continue;
        if (ps.stopRequested == 1) {
            result = 1;
            break;
        }
        int64_t remote = -1;
        // A server that cannot tell the size gets the whole file in place of
        // whatever it has: sent twice is better than doubled or cut.
        const bool known = sizeAnswered && steps.remoteSize(log.name.c_str(), remote) == 0;
        sizeAnswered = known;
        if (known && remote == log.size) {
            confirmed.confirm(log.name, log.size);
            continue;
        }
        int sent;
        if (known && remote < 0) {
            writeProgramLog(formatText("Sending Earlier Log %s", log.name.c_str()));
            sent = steps.append(log.path.c_str(), log.name.c_str());
        } else {
            // A part left by an upload that broke off, or more than the file:
            // the server's bytes cannot be trusted to be the file's beginning
            // (a server may change line ends in the text type), so the whole
            // file replaces them.
            if (known) {
                writeProgramLog(formatText("Sending Earlier Log %s Again, The Server Holds %lld Of %lld Bytes",
                                           log.name.c_str(), static_cast<long long>(remote),
                                           static_cast<long long>(log.size)));
            } else {
                writeProgramLog(formatText("Sending Earlier Log %s", log.name.c_str()));
            }
            sent = steps.replace(log.path.c_str(), log.name.c_str());
        }
        if (sent != 0) {
            result = 1;
            break;
        }
        confirmed.confirm(log.name, log.size);
        confirmed.save();
    }
    confirmed.save();
    return result;
}

void confirmSentLog(const char* name, int64_t size) {
    if (kindOf(name) < 0 || size < 0) return;
    ConfirmedLogs confirmed = ConfirmedLogs::load();
    confirmed.confirm(name, size);
    confirmed.save();
}
