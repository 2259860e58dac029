// The console's audio routing controls and the A-V settings file behind them.
// The controls are members of TForm1; their construction and handlers live in
// audio_controls.cpp.
#pragma once

#include <string>

class QComboBox;

// Replaces a drop-down list's items with the lines of a device list and
// leaves no item selected.
void replaceComboItems(QComboBox* box, const std::string& lines);

// Restores the console's audio controls and the surface from Tovashel.Av;
// 0 when the whole record was valid and applied.
int readAudioSelectionFromDisk();
// Writes the values on screen to Tovashel.Av; 0 when written whole.
int writeAudioSelectionToDisk();
