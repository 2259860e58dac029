// The names and line formats of the files that cross programs: the player
// writes its logs, status and screen picture, the report reads them, and the
// publish tool writes the manifest that the players and the report read.
// A site's tools and the head office rely on every one of them as it is.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Beside the content pool, written last by a publish.
inline constexpr const char* kManifestFileName = "Tovashel-Content.txt";
// In the site's folder on the server, replaced at every status run.
inline constexpr const char* kStatusFileName = "Tovashel-Status.txt";
inline constexpr const char* kScreenFileName = "Tovashel-Screen.jpg";
// Written by the head office, read by the players at each status run and
// content look: in a site's folder for that site, beside the manifest for
// every site that syncs from that content folder.
inline constexpr const char* kCommandFileName = "Tovashel-Commands.txt";
// Beside each command file, for the head office's writers alone: two people
// appending at once take turns on it, so neither's command is lost.
inline constexpr const char* kCommandLockFileName = "Tovashel-Commands.lock";

// Whether `name` could be a site's folder on the server: the player's
// SITE_ID_STRING has 1 to 60 characters and names a folder of the server's
// root, so it starts with no dot and holds no slash or control character.
inline bool plausibleSiteName(std::string_view name) {
    if (name.empty() || name.size() > 60 || name.front() == '.') return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/') return false;
    }
    return true;
}

// The dated copies of the logs that the midnight rotation makes and the
// nightly run sends: the prefix, the day as YYYYMMDD and ".Log".
inline constexpr std::string_view kProgramLogPrefix = "Tovashel-";
inline constexpr std::string_view kShowLogPrefix = "VidShows-";
inline constexpr size_t kDatedLogNameLength = 21;

inline std::string datedLogName(std::string_view prefix, int year, int month, int day) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, day);
    return std::string(prefix) + digits + ".Log";
}

// A day's log as far as it had come when the head office asked for it
// (upload-logs): "VidShows-20261214-now-101500.Log" for 10:15:00. Never a
// dated copy's name, so that it neither overwrites the nightly copy nor is
// read as the day's whole log.
inline std::string logSoFarName(std::string_view prefix, int year, int month, int day, int hour, int minute,
                                int second) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04d%02d%02d-now-%02d%02d%02d", year, month, day, hour, minute, second);
    return std::string(prefix) + digits + ".Log";
}

// Whether `name` is such a copy of a day so far, of either log.
inline bool isLogSoFarName(std::string_view name) {
    constexpr std::string_view pattern = "########-now-######.Log";
    for (const std::string_view prefix : {kProgramLogPrefix, kShowLogPrefix}) {
        if (name.size() != prefix.size() + pattern.size() || name.substr(0, prefix.size()) != prefix) continue;
        bool matches = true;
        for (size_t i = 0; i < pattern.size() && matches; ++i) {
            const char c = name[prefix.size() + i];
            matches = pattern[i] == '#' ? c >= '0' && c <= '9' : c == pattern[i];
        }
        if (matches) return true;
    }
    return false;
}

// Whether `name` is a dated copy with `prefix`; its day is then at
// name.substr(prefix.size(), 8).
inline bool isDatedLogName(std::string_view name, std::string_view prefix) {
    if (name.size() != kDatedLogNameLength || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size() + 8) != ".Log") {
        return false;
    }
    for (const char c : name.substr(prefix.size(), 8)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The first line of a log file and of each copy of it sent again: the
// program log's alone, the show log's followed by the site's name.
inline constexpr std::string_view kProgramLogHeader = "Video Player Log";
inline constexpr std::string_view kShowLogHeader = "Video Player Log For Site ";

// Every other line starts with this stamp of its local time, MM/DD/YY
// HH:MM:SS, 17 characters, and one blank.
inline constexpr const char* kStampFormat = "%02d/%02d/%02d %02d:%02d:%02d";
inline constexpr size_t kStampLength = 17;
