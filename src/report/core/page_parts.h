// What the report's pages share: their style sheet, the template engine that
// escapes every value it inserts, and how a site's times are named.
#pragma once

#include <kainjow/mustache.hpp>
#include <string>

extern const char* const kPageStyle;

std::string renderPage(const std::string& text, const kainjow::mustache::data& values);

// "site's local time, UTC+01:00", or that the offset is unknown.
std::string offsetText(const std::string& offset);
