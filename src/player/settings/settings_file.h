// The settings file Tovashel.Set: KEY=VALUE lines read once at start-up into
// the player state, and the commented sample written when the file is missing.
#pragma once

// 0 when the whole file was read, 1 when it was missing or reading stopped at
// a faulty line (the message has been given).
int readConfigurationFromDisk();

// 0 when the sample was written whole, 1 when it could not be created or
// written (then no file is left).
int writeSampleConfigFile();

// 0 when the line was taken (also when its value was ignored), 1 when it was
// faulty or unknown (the message has been given).
int parseSettingLine(const char* line, int lineNumber);
