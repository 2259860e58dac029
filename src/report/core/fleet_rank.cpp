/*
 * Gives a site the first rank that fits, tested from worst to mildest, and each rank the fixed
 * name that the metrics use as a label.
 */
#include "report/core/fleet_rank.h"

FleetRank fleetRank(const FleetRow& row) {
    if (row.state == "silent") return FleetRank::Silent;
    if (row.state == "late") return FleetRank::Late;
    if (row.trouble) return FleetRank::Trouble;
    return row.contentBehind ? FleetRank::ContentBehind : FleetRank::Fine;
}

const char* fleetRankName(FleetRank rank) {
    switch (rank) {
        case FleetRank::Silent: return "silent";
        case FleetRank::Late: return "late";
        case FleetRank::Trouble: return "trouble";
        case FleetRank::ContentBehind: return "content_behind";
        case FleetRank::Fine: return "fine";
    }
    // Only a value outside the enumerators gets here.
    return "fine";
}
