// The report's own log, tovashel-report.log in the state folder: what it
// read, and every input it skipped and why. Whatever the sites upload, the
// log stays readable and bounded: a control character in a line is written
// escaped ("\x0A"), so no file name forges a line; a file a site leaves in
// place (a stray file, a link) is named at the first run that finds it, not
// at every run after; past 1 MB the log moves to tovashel-report.log.1,
// which holds the one before.
#pragma once

#include <set>
#include <string>
#include <vector>

class ReportLog {
public:
    // An empty path keeps the lines in memory only. `notedPath` keeps the
    // lines named once between runs; without it, each run names them again.
    explicit ReportLog(std::string path = "", std::string notedPath = "");
    void write(const std::string& text);
    // A line about something that stays until the site changes it: written
    // only when the last run did not write it.
    void writeOnce(const std::string& text);
    // Remembers this run's lines named once for the next run (what is gone
    // since is forgotten, and named again should it come back).
    void keepNoted();
    // The lines of this run, without their stamps.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::string path_;
    std::string notedPath_;
    std::set<std::string> notedBefore_, noted_;
    std::vector<std::string> lines_;
};
