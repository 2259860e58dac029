// What the report keeps for itself (its database, its lock, its log and the
// lines it named once) lives in a state folder of its own, apart from the
// output folder that a web server publishes: nothing there but pages,
// pictures and CSV files.
#pragma once

#include <string>
#include <vector>

#include "report/core/report_store.h"

// The state folder when none is given: systemd's StateDirectory= for the
// service, /var/lib/tovashel-report for root, else the user's
// $XDG_STATE_HOME/tovashel-report (~/.local/state/tovashel-report).
std::string defaultStateFolder();

// Versions before the state folder kept their database and log in the output
// folder. Moves them into `state` once, when `state` has no database of its
// own yet; returns a line for the report's log about each thing done or left.
// The caller holds the state folder's lock; this takes the old one in the
// output folder, so that a run of an old version is not under way.
std::vector<std::string> moveStateOutOfOutput(const std::string& output, const std::string& state);

// A state folder and its database serve one server folder: the counts of two
// servers' sites of the same name would take each other's place. Records
// `serverFolder` (its canonical path) in a store that names none yet, a new
// one or one of a version before the record, and returns an empty text;
// returns why the run must stop when the store names another folder.
// `postgres`: the store is a server's database, which the state folder does
// not hold.
std::string claimServerFolder(ReportStore& store, const std::string& serverFolder, const std::string& state,
                              bool postgres);
