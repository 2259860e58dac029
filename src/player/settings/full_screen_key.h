// DISPLAY_FULL_SCREEN=, a key the sample file does not carry: a file without
// it reads as before, with the display window at its fixed size.
#pragma once

// True when the line is the key's (a line no key of the table claimed):
// `result` is then 0 when it was read, 1 after its message. False leaves the
// line to the unknown-line report.
bool parseFullScreenLine(const char* line, int lineNumber, int& result);

// Whether the display window covers its monitor.
bool fullScreenDisplay();
