// What the report's pages share: their style sheet, the template engine that
// escapes every value it inserts, and how a site's times are named.
#pragma once

#include <kainjow/mustache.hpp>
#include <cstdint>
#include <string>
#include <vector>

extern const char* const kPageStyle;

std::string renderPage(const std::string& text, const kainjow::mustache::data& values);

// "site's local time, UTC+01:00", or that the offset is unknown.
std::string offsetText(const std::string& offset);

// "18, 19"; empty when no id is.
std::string commandIdsText(const std::vector<int64_t>& ids);
// "last: 17 reload done ...; content folder's last: 4 ...", each when reported.
std::string lastCommandsText(const std::string& siteLast, const std::string& contentLast);
