// Program log lines per second with the durable write (each line flushed to
// the device before the writer returns) against a plain append of the same
// lines without it, in one run on the same disk.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/log/program_log.h"

namespace fs = std::filesystem;

namespace {

double linesPerSecond(int lines, const std::function<void(const std::string&)>& write) {
    const std::string text = "Displaying Slide /srv/player/Slides/02-Opening hours.JPG";
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) write(text);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return lines / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::string pattern = (fs::current_path() / "bench-log-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    fs::create_directories(pattern + "/Logs");
    copyText(ps.programFolder, pattern.c_str());
    copyText(ps.programLogPath, (pattern + "/Logs/Tovashel.Log").c_str());
    initLogLock();

    double durable = linesPerSecond(lines, [](const std::string& t) { writeProgramLog(t); });

    std::string plainPath = pattern + "/Logs/plain.Log";
    double plain = linesPerSecond(lines, [&](const std::string& t) {
        FILE* f = std::fopen(plainPath.c_str(), "ab");
        std::fprintf(f, "%s %s\r\n", logTimeStamp().c_str(), t.c_str());
        std::fclose(f);
    });

    std::printf("program log, %d lines on %s\n", lines, pattern.c_str());
    std::printf("  durable writeProgramLog: %10.0f lines/s\n", durable);
    std::printf("  plain append, no sync:   %10.0f lines/s\n", plain);
    std::printf("  cost of durability:      %10.1fx\n", plain / durable);
    fs::remove_all(pattern);
    return 0;
}
