// The console's audio routing controls: members of ConsoleWindow, built and handled
// in console_audio.cpp.
#pragma once

#include <string>

class QComboBox;

// Replaces a drop-down list's items with the lines of a device list and
// leaves no item selected.
void replaceComboItems(QComboBox* box, const std::string& lines);
