// The program log (the program's diary, any thread) and the show log (proof
// of play, main thread), with their nightly rotation into dated copies.
#pragma once

#include <string>

void writeProgramLog(const char* text);
inline void writeProgramLog(const std::string& text) { writeProgramLog(text.c_str()); }

void writeShowLog(const char* text);
inline void writeShowLog(const std::string& text) { writeShowLog(text.c_str()); }

void rotateProgramLog();
void rotateShowLog();

// On a file system without an atomic rename that refuses an existing target,
// a rotation is a link to the dated name and an unlink of the old one; a kill
// between the two leaves the day's log under both names, and its lines would
// then be in two dated copies. Called at start-up before the first line: drops
// the old name where it is the same file as a dated copy.
void finishCutRotation();

// Creates the program log lock and sets logReady; called once at start-up.
void initLogLock();
// Clears logReady so that later lines are written without the lock. The lock
// object itself lives until the process ends, so a worker that shutdown gave
// up on can never touch a destroyed lock.
void retireLogLock();

// The 17-character stamp "%m/%d/%y %H:%M:%S" of the clock's current time.
std::string logTimeStamp();
