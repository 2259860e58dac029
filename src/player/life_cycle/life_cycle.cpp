#include "player/life_cycle/life_cycle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/catalogue/media_discovery.h"
#include "player/catalogue/play_order_lists.h"
#include "player/content_sync/commands.h"
#include "player/content_sync/content_switch.h"
#include "player/log/fault_report.h"
#include "player/log/program_log.h"
#include "player/settings/settings_file.h"
#include "player/settings/validation.h"
#include "player/upload/logs_now.h"

#ifndef TOVASHEL_VERSION_MAJOR
#error "the build must define the four version numbers"
#endif

namespace {

constexpr int kStartupDelaySliceMs = 1000;
constexpr const char* kLockFileText = "Quil Software Systems, Inc.\r\nwww.quilsoftware.com\r\n";

int failWithBox(const std::string& message) {
    showMessageBox(kBoxError, message);
    return 1;
}

bool fileExists(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0;
}

bool sameFile(int fd, const char* path) {
    struct stat opened{}, named{};
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The lock file is held with an exclusive advisory lock for the whole run. A
// file left by a run that died carries no lock and is simply taken over; a
// running instance's file is never truncated or written.
int takeLockFile() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = ::open(ps.lockFilePath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return failWithBox(formatText("Failed To Open File %s", ps.lockFilePath));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return failWithBox(
                formatText("Lock File %s Exist, Only One Copy Running", ps.lockFilePath));
        }
        // A stopping instance unlinks its file before releasing the lock; a
        // lock won on such an unlinked file protects nothing, so start again.
        if (!sameFile(fd, ps.lockFilePath)) {
            ::close(fd);
            continue;
        }
        ps.lockFile = fd;
        size_t length = std::strlen(kLockFileText);
        if (::ftruncate(fd, 0) != 0 || ::write(fd, kLockFileText, length) != static_cast<ssize_t>(length)) {
            return failWithBox(formatText("Failed To write to File %s", ps.lockFilePath));
        }
        ::fsync(fd);
        return 0;
    }
    return failWithBox(formatText("Failed To Open File %s", ps.lockFilePath));
}

// An enabled list that yields nothing is reported but does not stop the
// step at once: the remaining checks still run and report their own faults.
bool listFound(int32_t count, const char* message, const char* folder) {
    if (count != 0) return true;
    reportBoxThenLog(formatText(message, folder));
    return false;
}

bool buildPath(char* field, const std::string& value) { return copyText(field, kPathSize, value.c_str()); }

}  // namespace

int buildVersion(int& major, int& minor, int& release, int& build) {
    major = TOVASHEL_VERSION_MAJOR;
    minor = TOVASHEL_VERSION_MINOR;
    release = TOVASHEL_VERSION_PATCH;
    build = TOVASHEL_VERSION_TWEAK;
    return 0;
}

int ensureFolder(const char* path) {
    struct stat st{};
    if (::stat(path, &st) == 0) return 0;
    if (::mkdir(path, 0755) == 0) return 0;
    return failWithBox(formatText("Error, Could Not Create Subdir %s", path));
}

int startUp() {
    int major = 0, minor = 0, release = 0, build = 0;
    if (buildVersion(major, minor, release, build) != 0) return 1;
    copyText(ps.versionText, formatText(" v%d.%d.%d.%d", major, minor, release, build).c_str());

    std::memset(ps.programFolder, 0, sizeof ps.programFolder);
    char folder[260] = {};
    if (::getcwd(folder, sizeof folder) == nullptr || folder[0] == '\0') {
        return failWithBox(formatText("GetCurrentDirectory error %d", errno));
    }
    if (std::strlen(folder) > kMaxProgramFolderLength) {
        return failWithBox(formatText(
            "Program Folder %s Is Too Long, Its Name Must Be At Most %d Characters", folder,
            kMaxProgramFolderLength));
    }
    std::strcpy(ps.programFolder, folder);
    const std::string f = ps.programFolder;

    buildPath(ps.lockFilePath, f + "/Tovashel.Lck");
    buildPath(ps.settingsFilePath, f + "/Tovashel.Set");
    if (takeLockFile() != 0) return 1;
    // Before the content folders are made: after a cut in the middle of a
    // change of content they may be links that lead nowhere yet.
    const std::string contentRecovery = recoverContentFolders();

    struct Folder {
        const char* name;
        char* field;
    };
    for (const Folder& sub : {Folder{"Slides", ps.slidesFolder}, Folder{"AltSlides", ps.altSlidesFolder},
                              Folder{"Videos", ps.videosFolder}, Folder{"AltVideos", ps.altVideosFolder}}) {
        std::string path = f + "/" + sub.name;
        if (ensureFolder(path.c_str()) != 0) return 1;
        buildPath(sub.field, path + "/");
    }
    if (ensureFolder((f + "/Logs").c_str()) != 0) return 1;

    buildPath(ps.programLogPath, f + "/Logs/Tovashel.Log");
    buildPath(ps.showLogPath, f + "/Logs/VidShows.Log");
    buildPath(ps.avFilePath, f + "/Tovashel.Av");
    buildPath(ps.stdVideoListPath, f + "/Tovashel.svl");
    buildPath(ps.altVideoListPath, f + "/Tovashel.avl");
    buildPath(ps.stdSlideListPath, f + "/Tovashel.ssl");
    buildPath(ps.altSlideListPath, f + "/Tovashel.asl");

    ps.runningSince = encodeDateTime(currentClock().now());
    installLogUploader(uploadLogsNow);
    finishCutRotation();
    initLogLock();
    writeProgramLog(formatText("BOJ %s", ps.versionText));
    if (!contentRecovery.empty()) writeProgramLog(contentRecovery);

    splashCaption("Read Configuration From Disk");
    // A missing or faulty file leaves settings unset; validation decides.
    readConfigurationFromDisk();
    // Without even the sample (a full disk) there is nothing to validate, and
    // the missing keys would hide what really went wrong.
    if (!fileExists(ps.settingsFilePath)) return 1;

    ps.displayTop = 0;
    ps.displayLeft = 0;
    ps.placementPending = 0;

    splashCaption("Checking For Required Information");
    if (checkRequiredInformation() != 0) return 1;

    // A new screen that is to get its first content by sync starts with an
    // empty show: it makes its looks, and the show begins with the first set.
    const bool contentMayCome = ps.CONTENT_SYNC_PATH[0] != '\0';
    constexpr const char* kNoVideos = "Video Show Active and No Video Files Found in %s";
    constexpr const char* kNoSlides = "Slide Show Active and No Slide Files Found in %s";
    bool listsFound = true;
    splashCaption("Finding Videos On Disk");
    if (ps.USE_ALTERNATE_VIDEO_PLAYLIST == 1) {
        readAltVideoListFromDisk();
        listsFound &= contentMayCome || listFound(ps.videoCount, kNoVideos, ps.altVideosFolder);
    }
    if (ps.USE_STANDARD_VIDEO_PLAYLIST == 1) {
        readStdVideoListFromDisk();
        listsFound &= contentMayCome || listFound(ps.videoCount, kNoVideos, ps.videosFolder);
    }
    findVideosOnDisk();

    splashCaption("Finding Slides On Disk");
    if (ps.USE_STANDARD_SLIDE_PLAYLIST == 1) {
        readStdSlideListFromDisk();
        listsFound &= contentMayCome || listFound(ps.slideCount, kNoSlides, ps.slidesFolder);
    }
    if (ps.USE_ALTERNATE_SLIDE_PLAYLIST == 1) {
        readAltSlideListFromDisk();
        listsFound &= contentMayCome || listFound(ps.slideCount, kNoSlides, ps.altSlidesFolder);
    }
    findSlidesOnDisk();

    if (checkMediaFound(contentMayCome) != 0) return 1;
    if (contentMayCome && showHasNoItems()) {
        writeProgramLog("Content Sync, No Slides Or Videos Yet, The Show Begins With The First Set");
    }

    writeProgramLog(formatText(
        "Startup Slides=%d, SSL=%d, ASL=%d, Videos=%d, SVL=%d, AVL=%d, Alt Time Start=%d End=%d",
        ps.SLIDE_SHOW.load(), ps.USE_STANDARD_SLIDE_PLAYLIST, ps.USE_ALTERNATE_SLIDE_PLAYLIST,
        ps.VIDEO_SHOW.load(), ps.USE_STANDARD_VIDEO_PLAYLIST, ps.USE_ALTERNATE_VIDEO_PLAYLIST,
        ps.ALTERNATE_SHOW_START_HOUR, ps.ALTERNATE_SHOW_END_HOUR));

    // In slices, so a service manager stopping the player during a long
    // delay is answered within a second instead of after the delay.
    for (int left = ps.STARTUP_DELAY * 1000; left > 0 && !ps.terminationRequested; left -= kStartupDelaySliceMs) {
        sleepMs(std::min(left, kStartupDelaySliceMs));
    }
    if (ps.VIDEO_SHOW > 0) ps.VIDEO_SHOW = ps.VIDEO_SHOW * 60;
    return listsFound ? 0 : 1;
}

void shutDown() {
    if (ps.shutdownStarted) return;
    ps.shutdownStarted = 1;
    ps.stopRequested = 1;
    notifyServiceManager(ServiceState::Stopping);
    if (ps.DEBUG_LOGGING != 0) writeProgramLog("Shutdown Called");
    if (ps.windowsCreated) stopSurfaceForShutdown();
    if (ps.splashOpen) closeSplashForShutdown();
    ftpDisconnectForShutdown();
    for (int i = 0; i < 30 && ps.timeThreadRunning; ++i) sleepMs(100);
    for (int i = 0; i < 30 && ps.transferThreadRunning; ++i) sleepMs(100);
    for (int i = 0; i < 30 && ps.statusThreadRunning; ++i) sleepMs(100);
    for (int i = 0; i < 30 && ps.contentThreadRunning; ++i) sleepMs(100);
    if (ps.logReady == 1) retireLogLock();
    if (ps.lockFile >= 0) {
        // Unlink while the lock is still held, so that no second instance can
        // win a lock on a file that is about to disappear.
        ::unlink(ps.lockFilePath);
        ::close(ps.lockFile);
        ps.lockFile = -1;
    }
    sleepMs(1000);
    writeProgramLog("EOJ");
}
