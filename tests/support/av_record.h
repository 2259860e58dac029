// The bytes of a Tovashel.Av record, spelled out independently of the code
// under test: eight signed 32-bit little-endian integers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline std::string avRecord(const std::vector<int32_t>& fields) {
    std::string bytes;
    for (int32_t f : fields) {
        uint32_t v = static_cast<uint32_t>(f);
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return bytes;
}
