// The FTP steps of a transfer run, over the installed FtpClient. Results are
// 0 for success and 1 for failure; the step that fails reports it itself.
#pragma once

#include <cstdint>

#include "player/base/ftp_connection.h"

// 0 = connected and logged in. A failure is logged and shown in magenta.
int ftpConnect();
// 0 = the site folder exists below the login folder (created when missing)
// and the client is back in the login folder.
int ftpEnterSiteFolder();
// 0 = the local file is on the server as "<site>/<remoteName>": appended to
// what the server holds under that name, or in its place when an earlier
// upload of it broke midway.
int ftpSendFile(const char* localPath, const char* remoteName);
// As ftpSendFile, but the local file always replaces what the server holds.
int ftpReplaceFile(const char* localPath, const char* remoteName);
// 0 = `size` is the server's size of "<site>/<remoteName>" in bytes, or -1
// when the server has no such file. A failure is logged.
int ftpFileSize(const char* remoteName, int64_t& size);
// Aborts an upload in progress, then closes the connection. Called at the
// end of every run and by the shutdown sequence on the main thread.
void ftpDisconnect();
// Removes every leading '/' of `text` in place.
void stripLeadingSlashes(char* text);

// Forgets the upload that broke midway in an earlier run. The program never
// needs it; tests use it between cases.
void resetBrokenUpload();
