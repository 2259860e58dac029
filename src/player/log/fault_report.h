// A fault that the operator must see in a box and the program log must keep.
// Which comes first is part of each message's behaviour: the box blocks its
// caller, so a line written after it appears only once someone answers.
#pragma once

#include <string>

#include "player/base/seams.h"

// Both return 1, for the failing operation to pass on.
int reportBoxThenLog(const std::string& message, int kind = kBoxError);
int reportLogThenBox(const std::string& message);
