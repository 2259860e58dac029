// The midnight scenario's judge of the player's Logs folder and of the FTP
// server's copy of it: which of the scenario's lines each log holds, in what
// order, and whether every file is whole.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Each boot writes kWrites lines, the first kWritesBefore before midnight;
// the odd ones to the program log, the even ones to the show log.
constexpr int kWritesBefore = 3;
constexpr int kWrites = 6;
inline bool toShowLog(int n) { return n % 2 == 0; }
std::string writeText(int boot, int n);

// The dated copy's name for day `day` after 31 December 2026.
std::string datedName(std::string_view prefix, int day);

class MidnightLogs {
public:
    // The player's Logs folder, the server's site folder, and the judge's
    // own record of the lines each boot is known to have written.
    MidnightLogs(std::string logs, std::string server, std::string ledger)
        : logs_(std::move(logs)), server_(std::move(server)), ledger_(std::move(ledger)) {}

    const std::string& folder() const { return logs_; }

    struct Found {
        std::set<std::string> dated;                // the dated copies in Logs
        std::set<std::pair<int, int>> present;      // the scenario's writes there: boot, write
    };
    // Reads every log in Logs: each must be whole (its header, then whole
    // stamped lines; or empty, where `emptyAllowed`) and hold the scenario's
    // writes once, in the order written. Problems start with `when`.
    Found read(bool emptyAllowed, const std::string& when, std::vector<std::string>& problems) const;
    // Judges Logs after the cut of boot `lastBoot`, whose first `synced`
    // lines the player had synced; adds what is wrong to `problems`. Records
    // how many lines of that boot the disk holds, which every later cut must
    // leave.
    Found judge(int lastBoot, int synced, std::vector<std::string>& problems);

    // The server holds the dated copy `name` byte for byte.
    void expectOnServer(const std::string& name, std::vector<std::string>& problems) const;
    // Every dated copy in Logs is on the server byte for byte and confirmed
    // in Uploaded.Lst, and the server holds nothing else.
    void judgeServer(std::vector<std::string>& problems) const;

private:
    std::string logs_, server_, ledger_;
};
