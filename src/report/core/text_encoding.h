// Item and site names are the bytes of file names on the sites' disks: UTF-8
// on a modern system, a Latin-1 code page on an old one.
#pragma once

#include <string>
#include <string_view>

#include "common/utf8.h"

// The bytes as they are when they are valid UTF-8, else read as Latin-1.
// For item names, which a site's show names in one code page or the other.
std::string utf8FromFileName(std::string_view bytes);

// A site is its folder's name as bytes: "Caf\xE9" (Latin-1) and "Café"
// (UTF-8) are two folders and stay two sites. Databases keep text, so the
// key of a name that is not UTF-8 writes each byte outside a UTF-8 sequence
// as "/E9"; a folder's name holds no "/", so no two folders share a key, and
// a UTF-8 name is its own key (as it was before names were kept as bytes).
std::string siteKey(std::string_view folderName);
std::string folderNameOfKey(std::string_view key);

// A name as the pages, CSV files and the report's log show it: UTF-8 as it
// is; a byte outside a UTF-8 sequence, a control character and a backslash
// escaped ("Caf\xE9", "line\x0Abreak", "a\\b"), so that two names that differ
// never look the same and no name forges a line.
std::string shownName(std::string_view bytes);

// A JSON string of `text`, quoted: the quote, the backslash and the control
// characters escaped. The text must be UTF-8 already (a shown name is).
std::string jsonString(const std::string& text);
