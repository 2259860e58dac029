// The status texts a transfer run puts on the console, as the tests record them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/colors.h"

using Lines = std::vector<std::string>;

struct Status {
    std::string text;
    TColor color;
    bool operator==(const Status&) const = default;
};

inline void PrintTo(const Status& s, std::ostream* os) { *os << '"' << s.text << "\" 0x" << std::hex << s.color; }

constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kMagenta = 0xFF00FF;
