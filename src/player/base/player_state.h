// The one process-wide record shared by the main thread, the time thread and
// the transfer thread. Fields are reached directly by name through `ps`.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

constexpr int kPathSize = 261;        // 260 characters and a terminator
constexpr int kNameSize = 261;        // display name of a content entry
constexpr int kContentCapacity = 500; // entries of each content list
constexpr int kPendingSize = 268;     // dated log copy waiting for upload

// What `reloadSlides` asks for besides 1, a fresh list whose round starts at
// the top: the folder read again with the round going on where it was.
constexpr int32_t kReloadKeepingRound = 2;

// The exit code of a close for a restart command: the packaged unit's
// RestartForceExitStatus, so that its service manager starts the player again.
constexpr int kRestartExitCode = 75;

struct ContentEntry {
    int32_t played;
    char path[kPathSize];
    char name[kNameSize];
};

// Counters and flags that one thread writes and another reads are atomic so a
// reader never sees a torn value; plain fields are written only on the main
// thread before the workers start.
using SharedInt = std::atomic<int32_t>;

struct PlayerState {
    // Settings, named after their keys.
    char SITE_ID_STRING[61];
    char FTP_HOST[256];
    char FTP_USER_NAME[256];
    char FTP_PASSWORD[256];
    int32_t AUTO_TRANSFER_MODE;
    int32_t START_MINIMIZED;
    int32_t DEBUG_LOGGING;
    int32_t STARTUP_DELAY;
    SharedInt SLIDE_SHOW;
    SharedInt VIDEO_SHOW;
    int32_t DISPLAY_ON_MONITOR;
    int32_t DISPLAY_TOP_SHIFT;
    int32_t DISPLAY_LEFT_SHIFT;
    int32_t DISPLAY_BORDER_TOP_BOTTOM;
    int32_t DISPLAY_BORDER_LEFT_RIGHT;
    // Optional, outside the sample file: -1 when the file does not give it,
    // which keeps the fixed window as 0 does.
    int32_t DISPLAY_FULL_SCREEN;
    int32_t USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS;
    int32_t FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE;
    int32_t ALTERNATE_SHOW_START_HOUR;
    int32_t ALTERNATE_SHOW_END_HOUR;
    int32_t ENABLE_SHOW_LOGGING;
    int32_t USE_STANDARD_VIDEO_PLAYLIST;
    int32_t USE_ALTERNATE_VIDEO_PLAYLIST;
    int32_t USE_STANDARD_SLIDE_PLAYLIST;
    int32_t USE_ALTERNATE_SLIDE_PLAYLIST;
    int32_t MAX_MOVIE_TIME;
    // Optional transfer settings, outside the sample file; empty when not
    // given, which keeps plain FTP.
    char FTP_PROTOCOL[8];           // "FTP", "FTPS" or "SFTP"
    char FTP_CA_FILE[256];          // FTPS: the CA of the server's certificate
    char SFTP_HOST_KEY_SHA256[256]; // SFTP: the fingerprint of the server's host key
    // Optional, outside the sample file: minutes between status uploads,
    // 0 (also when the file does not give it) for none.
    int32_t STATUS_UPLOAD_MINUTES;
    // Optional, outside the sample file: content sync from the head office.
    // An empty path (also when the file does not give it) turns it off and
    // leaves the other three without effect.
    char CONTENT_SYNC_PATH[256];       // the content folder on the server, from the login folder
    int32_t CONTENT_SYNC_MINUTES;      // minutes between looks at its manifest (default 15)
    int32_t CONTENT_SYNC_FROM_HOUR;    // fetches from this local hour on; -1: any hour
    int32_t CONTENT_SYNC_UNTIL_HOUR;   // until the start of this hour (may be past midnight)
    int32_t CONTENT_SYNC_KBPS;         // the fetch rate's cap in kilobytes a second; 0: none

    // Names and paths; folders end with '/', files do not.
    char versionText[50];
    char programFolder[kPathSize];
    char lockFilePath[kPathSize];
    char settingsFilePath[kPathSize];
    char programLogPath[kPathSize];
    char showLogPath[kPathSize];
    char avFilePath[kPathSize];
    char stdVideoListPath[kPathSize];
    char altVideoListPath[kPathSize];
    char stdSlideListPath[kPathSize];
    char altSlideListPath[kPathSize];
    char slidesFolder[kPathSize];
    char videosFolder[kPathSize];
    char altSlidesFolder[kPathSize];
    char altVideosFolder[kPathSize];

    // Start-up and shutdown.
    int lockFile;  // open descriptor of the lock file, -1 for none
    double runningSince;  // date-time of the clock seam's local time at the start
    SharedInt logReady;
    SharedInt stopRequested;
    SharedInt terminationRequested;  // by SIGTERM or SIGINT
    int32_t windowsCreated;
    int32_t shutdownStarted;
    int32_t splashOpen;

    // Logs: 1 while the last line of that log could not be written; the
    // lines of that log lost since its failing began, and when it began (a
    // date-time value of the clock seam's local time).
    SharedInt programLogFailing;
    SharedInt showLogFailing;
    SharedInt programLogLost;
    SharedInt showLogLost;
    std::atomic<double> programLogFailingSince;
    std::atomic<double> showLogFailingSince;
    // Play-order lists: 1 while that list could not be opened at its last
    // read, so that a paused show's retries repeat no box and no line.
    SharedInt stdVideoListFailing;
    SharedInt altVideoListFailing;
    SharedInt stdSlideListFailing;
    SharedInt altSlideListFailing;

    // Schedule and presentation.
    void* timeThread;
    SharedInt timeThreadRunning;
    int32_t lastHour;
    int32_t lastMinute;
    int32_t lastSecond;
    SharedInt slideCountdown;
    SharedInt videoCountdown;
    SharedInt alternateActive;
    SharedInt videoFinished;
    // When a playing video is cut, on the clock seam's steady milliseconds.
    std::atomic<double> videoDeadline;
    // The playing video's last progress seen by the stall check, and since
    // when it has stood there (the clock seam's steady milliseconds). Main
    // thread only.
    std::atomic<int64_t> stallProgress;
    std::atomic<double> stallSince;
    // A rebuild of the list is asked for: 1, or for slides also
    // kReloadKeepingRound.
    SharedInt reloadSlides;
    SharedInt reloadVideos;
    std::string savedSlideCaption;
    // Failed starts in a row since the last slide or video that showed, and
    // the second changes to let pass before the next try once a whole list
    // has failed (or, for continuous videos, before the next look for files).
    SharedInt slideFailStreak;
    SharedInt videoFailStreak;
    SharedInt slideRetryWait;
    SharedInt videoRetryWait;

    // Display placement.
    int32_t displayTop;
    int32_t displayLeft;
    int32_t placementPending;
    int32_t firstShowDone;

    // Log transfer.
    SharedInt transferRequested;
    void* transferThread;
    SharedInt transferThreadRunning;
    SharedInt ftpConnected;
    SharedInt ftpTransferActive;
    // Runs that failed in a row since the last one that completed, and when
    // the next try is due after them (the clock seam's steady milliseconds);
    // 0 while the next try waits only for a minute change.
    SharedInt transferFailedRuns;
    std::atomic<double> transferRetryAt;
    // Filled by the rotation on the time thread and emptied by a transfer run
    // on its own: while the workers run, only through base/pending_logs.h.
    char pendingProgramLogPath[kPendingSize];
    char pendingProgramLogName[kPendingSize];
    char pendingShowLogPath[kPendingSize];
    char pendingShowLogName[kPendingSize];

    // Status upload. The next run is due at statusDueAt, in whole seconds of
    // the clock seam's local date-time (0: not yet planned); the time thread
    // starts runs, each on a thread of its own. statusFailedRuns counts the
    // runs that failed since the last that completed; statusConnected is 1
    // while a run holds the FTP client's connection.
    SharedInt statusThreadRunning;
    void* statusThread;
    std::atomic<double> statusDueAt;
    SharedInt statusFailedRuns;
    SharedInt statusConnected;

    // Content sync: like the status upload, a look at the manifest every
    // CONTENT_SYNC_MINUTES at this site's offset, each on a thread of its own
    // that shares the FTP client's one connection. contentSwitchReady is 1
    // once a whole verified set waits for the show to change to it between
    // two items.
    SharedInt contentThreadRunning;
    void* contentThread;
    std::atomic<double> contentDueAt;
    SharedInt contentConnected;
    SharedInt contentSwitchReady;
    SharedInt contentLookMetRun;  // a look found the connection taken; set by the look's thread
    SharedInt connectionWaiters;  // status and nightly runs that wait for the FTP connection

    // The head office's commands. overrideChanged is 1 at the start and after
    // a command changed the override in Tovashel.Commands: the time thread
    // reads the record again. restartRequested is 1 once a restart command
    // is recorded done: the player closes as at a termination signal and
    // ends with kRestartExitCode.
    SharedInt overrideChanged;
    SharedInt restartRequested;

    // Console dialogs.
    int32_t saveQueryAnswer;
    int32_t autoSaveCountdown;

    // Content lists.
    ContentEntry slideList[kContentCapacity];
    SharedInt slideCount;
    ContentEntry videoList[kContentCapacity];
    SharedInt videoCount;

    PlayerState();
};

// The single instance; its constructor runs before main.
extern PlayerState ps;

// Puts every field back to its load-time value. Tests use it between cases;
// the program itself never needs it.
void resetPlayerState();

// Copies `src` into a fixed buffer of `size` bytes, always terminated.
// Returns false (and leaves the buffer empty) when `src` does not fit.
bool copyText(char* dst, int size, const char* src);

template <int N>
bool copyText(char (&dst)[N], const char* src) {
    return copyText(dst, N, src);
}
