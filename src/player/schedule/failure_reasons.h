// The reason a slide or video could not be shown, beside the line that names
// the file: a file that fails at every round of the show would otherwise
// repeat its reason all day, so it is told once per file and local day.
#pragma once

#include <string>

// Writes "`what` `path`, `reason`" to the program log unless that file's
// reason was told today already; nothing when the reason is empty.
void tellFailureReason(const char* what, const std::string& path, const std::string& reason);

// Forgets the files told. The program never needs it; tests use it between cases.
void forgetFailureReasons();
