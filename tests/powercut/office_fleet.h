// The head office's night in the power-cut bed: the sites' folders on the
// FTP server as the players upload them (each night's dated show and
// program logs and the status file), made the same bytes at every boot from
// the night's number, and what the logs hold counted straight from the lines
// written, to hold the report's counts to.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

// A tenth of a thousand: under software emulation the report reads and
// pages a thousand sites' night (1.6 million lines) in about a minute and a
// half, most of it spent per site, not per line, and a cut with the
// checker's own run after it then takes two and a half minutes; 250 sites
// took a minute a cut, 100 take about half a minute.
constexpr int kOfficeSites = 100;

// Night 1 is the first night the bed's fleet sends.
std::string nightDay(int night);  // "2026-12-01" for night 1
// 06:00 UTC of the morning after `night`: the report's run then, by which
// every site's last night has arrived.
int64_t morningAfter(int night);

struct NightCounts {
    // (site folder, day, item) -> plays
    std::map<std::tuple<std::string, std::string, std::string>, int64_t> plays;
    // (site folder, day) -> failure lines of the program log
    std::map<std::pair<std::string, std::string>, int64_t> failures;
    int64_t showLines = 0;
};

// Counts `night`'s logs of every site into `counts`; with a non-empty
// `server` also writes them there (each site's folder made when missing)
// with the sites' status files, sent a few minutes before the morning run.
// False when a file could not be written.
bool layNight(const std::string& server, int night, NightCounts& counts);

// The server as the players left it on the morning after `night`: its
// folders with that night's logs and the night's before, older ones gone.
bool layServer(const std::string& server, int night);
