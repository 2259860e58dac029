// A head office program run as its users run it, from a shell, its
// standard output and error kept.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

inline std::string quotedForShell(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `binary` with `args`; its output goes through files in `folder`.
inline ToolRun runTool(const std::string& binary, const std::vector<std::string>& args, const std::string& folder) {
    std::string line = quotedForShell(binary);
    for (const std::string& arg : args) line += " " + quotedForShell(arg);
    line += " >" + quotedForShell(folder + "/out") + " 2>" + quotedForShell(folder + "/err");
    const int status = std::system(line.c_str());
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(folder + "/out"), read(folder + "/err")};
}
