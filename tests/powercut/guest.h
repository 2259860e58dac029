// What every scenario of the guest's program shares: the report to the host,
// the options the guest's init passes, and small file readers.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One line to the host, at once and with one write, so that the host knows
// how far the guest got before the power went.
void report(const std::string& line);

std::string readWhole(const std::string& path, bool& exists);
// Copies `path` into one of the player state's fixed path fields.
void setPath(char* field, const std::string& path);

struct Options {
    std::string folder;    // the player's folder on the data disk
    std::string payload;   // the run's read-only disk: scripts and servers
    int boot = 0;          // 1 for the first boot of a scenario's run
    std::string last = "none";  // the last event the host saw before its cut
    bool final = false;    // the boot after the last cut: it only checks
};

// The rank of `event` in `events`; -1 when it is not one of them.
int eventRank(const std::vector<std::string>& events, const std::string& event);

std::string joined(const std::vector<std::string>& problems);

// The player's folder and its two logs, as a start of the player sets them.
void usePlayerFolder(const std::string& folder);

// A boot of a scenario: the check of what the last cut left (not on the
// first boot), the verdict, then the steps the next cut falls into (not on
// the final boot). The exit code of the guest's program.
int runBoot(const Options& options, std::vector<std::string>& problems, const std::function<void()>& check,
            const std::function<void()>& steps);

// The guest boots without a network set up; the scenarios' servers listen
// on its loopback.
bool bringLoopbackUp();

int runOperatorScenario(const Options& options);
int runContentScenario(const Options& options);
int runMidnightScenario(const Options& options);
int runOfficeScenario(const Options& options);
