// Pieces of the client's failure texts, shared by its source files.
#pragma once

#include <chrono>
#include <string>

inline std::string secondsText(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) : std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

inline std::string lastLine(const std::string& reply) {
    size_t at = reply.rfind('\n');
    return at == std::string::npos ? reply : reply.substr(at + 1);
}
