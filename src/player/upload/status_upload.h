// The status upload: every STATUS_UPLOAD_MINUTES the player replaces
// Tovashel-Status.txt (status_report.h) and Tovashel-Screen.jpg, a picture of
// the display window, in its site folder on the FTP server. Each run is a
// thread of its own, started by the time thread; it shares the one FTP
// client with the nightly run, one connection at a time, and never writes to
// the console.
#pragma once

#include <string>

#include "common/site_files.h"
#include "player/base/clock.h"

constexpr int kStatusPictureWidth = 640;
// Uploads go to the name with this added and are then renamed, so a reader
// never sees half a file.
constexpr const char* kPartSuffix = ".part";

class FtpClient;
// Puts the local file in the place of "<site>/<name>" on the server, by way
// of the part name. The client is in the login folder; errors are thrown.
void replaceSiteFile(FtpClient& client, const std::string& localPath, const std::string& name);
// As the nightly run, the site folder is made when missing; the client is
// back in the login folder afterwards, where the upload paths start.
void enterSiteFolder(FtpClient& client);

// How far into each interval this site's runs come, in seconds: the same at
// every start, and spread over the interval across a fleet.
int statusOffsetSeconds(const char* siteId, int intervalMinutes);
// The first moment after `nowSeconds` at which a run of this site is due;
// both in whole seconds of a local date-time value.
long long nextStatusDue(long long nowSeconds, int intervalMinutes, const char* siteId);

// Called by the time thread at each new second: starts a run when one is
// due, unless the last one still runs or the nightly run has the turn.
void checkStatusUpload(const LocalTime& now);

// 0 when a run's thread was started, 1 otherwise.
int startStatusThread();

// One run, on the calling thread: the picture, the status text, both files
// written to Logs and then replaced on the server. 0 when both arrived or
// the nightly run had the connection (nothing was tried); 1 when a step
// failed. The first failure of a streak writes one line to the program log.
int runStatusUpload();

// Shutdown, on the main thread: a run's connection is ended, so that its
// step fails at once instead of holding the end of the program.
void statusDisconnectForShutdown();

class StatusThread {
public:
    void run();
};
