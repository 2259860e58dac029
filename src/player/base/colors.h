// Colours as 0x00BBGGRR values, named as the status panels and the schedule use them.
#pragma once

#include <cstdint>

using BgrColor = uint32_t;

constexpr BgrColor kBlack = 0x000000;
constexpr BgrColor kRed = 0x0000FF;
constexpr BgrColor kGreen = 0x008000;
constexpr BgrColor kLime = 0x00FF00;
constexpr BgrColor kYellow = 0x00FFFF;
constexpr BgrColor kBlue = 0xFF0000;
constexpr BgrColor kFuchsia = 0xFF00FF;  // magenta
constexpr BgrColor kAqua = 0xFFFF00;
constexpr BgrColor kWhite = 0xFFFFFF;
constexpr BgrColor kMoneyGreen = 0xC0DCC0;
constexpr BgrColor kSkyBlue = 0xF0CAA6;
constexpr BgrColor kButtonFace = 0xF0F0F0;
