// The folder the FTP server writes into, as the players lay it out: one
// folder per site, named after its SITE_ID_STRING, holding the dated logs
// "VidShows-YYYYMMDD.Log" and "Tovashel-YYYYMMDD.Log", and the status
// "Tovashel-Status.txt" with the screen picture "Tovashel-Screen.jpg"; the
// head office's command file "Tovashel-Commands.txt" sits beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/site_files.h"
#include "report/core/calendar.h"
#include "report/core/log_reader.h"

// A file of a site's folder as the scan found it; opened with SiteFile.
struct FileStamp {
    std::string root;  // the server folder
    std::string site;  // the site's folder in it
    std::string name;  // the file in that
    int64_t size = 0;
    int64_t mtimeNs = 0;  // modification time, nanoseconds since 1970 (UTC)
};

struct DatedLog {
    LogKind kind = LogKind::Show;
    Day day;
    std::string name;  // the file's name in its site folder
    FileStamp file;
};

struct SiteFolder {
    std::string name;  // the folder's name, the bytes as on the server
    std::vector<DatedLog> logs;  // by kind, then day
    std::optional<FileStamp> status;
    std::optional<FileStamp> screen;
    std::optional<FileStamp> commands;  // the head office's Tovashel-Commands.txt
};

struct ServerScan {
    std::vector<SiteFolder> sites;  // by name
    // One line for each entry that is not a site's or a site's file: links,
    // FIFOs and other kinds of file among them, which are never opened.
    std::vector<std::string> skipped;
};

// "VidShows-20261214.Log" -> a show log of that day; false for other names.
bool parseDatedLogName(std::string_view name, LogKind& kind, Day& day);

ServerScan scanServerFolder(const std::string& root);
