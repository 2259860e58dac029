// What the report keeps for itself (its database, its lock, its log and the
// lines it named once) lives in a state folder of its own, apart from the
// output folder that a web server publishes: nothing there but pages,
// pictures and CSV files.
#pragma once

#include <string>
#include <vector>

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
