// The report's own log, tovashel-report.log beside the pages: what it read,
// and every input it skipped and why.
#pragma once

#include <string>
#include <vector>

class ReportLog {
public:
    // An empty path keeps the lines in memory only.
    explicit ReportLog(std::string path = "");
    void write(const std::string& text);
    // The lines of this run, without their stamps.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::string path_;
    std::vector<std::string> lines_;
};
