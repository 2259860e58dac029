// Where a site stands among the fleet, trouble first: the fleet page's order,
// and the state the fleet's files for other tools name.
#pragma once

#include "report/core/pages.h"

enum class FleetRank { Silent, Late, Trouble, ContentBehind, Fine };
constexpr int kFleetRanks = 5;

// Silent, then late (whatever else is wrong with them), then failures
// yesterday or days without a show log, then content behind the published.
FleetRank fleetRank(const FleetRow& row);
// "silent", "late", "trouble", "content_behind", "fine".
const char* fleetRankName(FleetRank rank);
