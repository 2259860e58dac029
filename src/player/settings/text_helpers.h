// In-place helpers for terminated texts read from the settings file.
#pragma once

// Removes characters with codes 0 to 32 from the end.
void trimTrailingBlanks(char* text);
// Removes characters with codes 1 to 32 from the front.
void trimLeadingBlanks(char* text);
// Turns every '_' into a blank.
void underscoresToBlanks(char* text);
