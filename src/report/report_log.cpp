#include "report/report_log.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

ReportLog::ReportLog(std::string path) : path_(std::move(path)) {}

void ReportLog::write(const std::string& text) {
    lines_.push_back(text);
    if (path_.empty()) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    const std::string line = stamp + text + "\n";
    // One write per line, appended: a run by hand beside the timer's keeps
    // both runs' lines whole.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}
