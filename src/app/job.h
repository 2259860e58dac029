// The program's life on the main thread: the begin-of-job step before any
// window exists, and the shutdown sequence.
#pragma once

#include <functional>

// Steps of start-up and shutdown that reach windows or other subsystems. Each
// may be left empty, as the tests of the core do.
struct JobHooks {
    std::function<void(const char* caption)> splashCaption;  // set and repaint
    std::function<void()> stopSurface;                        // a video or live sound ends
    std::function<void()> closeSplash;
    std::function<void()> ftpDisconnect;
};
JobHooks& jobHooks();

// 0 = start-up may go on, 1 = stop (the message has been shown).
int beginOfJob();
// The shutdown sequence; only the first call acts.
void endOfJob();

// 0 = the four numbers were filled from the build's version.
int getTheVersion(int& major, int& minor, int& release, int& build);
// 0 = the folder exists (or something of that name does) or was created.
int createSubdir(const char* path);

// Longest program folder whose derived names all fit their buffers: the dated
// log copy "/Logs/Tovashel-YYYYMMDD.Log" must fit the 267 characters of its
// pending-upload field.
constexpr int kMaxProgramFolderLength = 240;
