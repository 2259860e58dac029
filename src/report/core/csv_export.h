// Proof of play as CSV: UTF-8, one row per site, day and item, with the
// header row "site,date,item,plays,first,last,utc_offset". A site or item
// name that a spreadsheet would run as a formula starts with a "'".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report/core/report_store.h"

// `offsetOf` gives a site's UTC offset ("+02:00"), empty when unknown.
std::string playsCsv(const std::vector<ItemPlays>& rows, const std::function<std::string(const std::string&)>& offsetOf);
