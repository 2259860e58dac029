// Item and site names are the bytes of file names on the sites' disks: UTF-8
// on a modern system, a Latin-1 code page on an old one.
#pragma once

#include <string>
#include <string_view>

bool validUtf8(std::string_view bytes);
// The bytes as they are when they are valid UTF-8, else read as Latin-1.
std::string utf8FromFileName(std::string_view bytes);
