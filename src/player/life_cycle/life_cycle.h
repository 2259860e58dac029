// The program's life on the main thread: the begin-of-job step before any
// window exists, and the shutdown sequence.
#pragma once

// 0 = start-up may go on, 1 = stop (the message has been shown).
int startUp();
// The shutdown sequence; only the first call acts.
void shutDown();

// 0 = the four numbers were filled from the build's version.
int buildVersion(int& major, int& minor, int& release, int& build);
// 0 = the folder exists (or something of that name does) or was created.
int ensureFolder(const char* path);

// Longest program folder whose derived names all fit their buffers: the dated
// log copy "/Logs/Tovashel-YYYYMMDD.Log" must fit the 267 characters of its
// pending-upload field.
constexpr int kMaxProgramFolderLength = 240;
