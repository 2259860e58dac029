#include "player/upload/ftp_steps.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <strings.h>

#include "player/base/colors.h"
#include "player/base/ftp_client.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/text_format.h"
#include "player/log/program_log.h"
#include "player/upload/transfer_thread.h"

namespace {

// Remote path of an upload that broke after the server had accepted it. Only
// the transfer thread touches it, and only one transfer thread runs at a time.
std::string brokenUpload;

FtpClient& client() { return installedFtpClient(); }

void logException(const char* format, const std::exception& e) {
    writeProgramLog(formatText(format, ftpErrorText(e).c_str()));
}

// Runs one client call of ftpEnterSiteFolder; a failure is logged under the name of the
// operation.
template <typename Call>
bool tryGoDirStep(const char* operation, Call call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        writeProgramLog(formatText("ftpGoDir %s Got An Exception %s", operation, ftpErrorText(e).c_str()));
        return false;
    }
}

// Whether a path the server reported is `expected`, written without leading
// slashes: servers differ in the slashes they put first, and one on a
// case-blind file system may spell the folder otherwise.
bool names(std::string reported, const std::string& expected) {
    stripLeadingSlashes(reported.data());
    return ::strcasecmp(reported.c_str(), expected.c_str()) == 0;
}

// The site folder as the server reports it once the client stands in it: the
// login folder, which need not be the root, joined with the site name.
std::string siteFolderBelow(std::string loginFolder) {
    loginFolder.erase(0, loginFolder.find_first_not_of('/'));
    const std::string site = ps.SITE_ID_STRING;
    return loginFolder.empty() ? site : loginFolder + "/" + site;
}

}  // namespace

void stripLeadingSlashes(char* text) {
    size_t skip = std::strspn(text, "/");
    if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

int ftpConnect() {
    if (ps.ftpConnected == 1) return 1;
    try {
        applyFtpSettings();
        client().connect();
    } catch (const std::exception& e) {
        std::string text = formatText("ftpConnect Got An Exception %s", ftpErrorText(e).c_str());
        writeProgramLog(text);
        showTransferStatus(text.c_str(), kFuchsia);
        return 1;
    }
    ps.ftpConnected = 1;
    showTransferStatus("FTP Connected", kYellow);
    return 0;
}

int ftpEnterSiteFolder() {
    const std::string site = ps.SITE_ID_STRING;
    if (!tryGoDirStep("ChangeDir", [&] { client().changeDir(site); })) {
        // Every call starts in the login folder (after the login or the last
        // CDUP), and the refused CWD has left the client there.
        std::string loginFolder;
        if (!tryGoDirStep("RetrieveCurrentDir", [&] { loginFolder = client().printWorkingDir(); })) return 1;
        if (!names(loginFolder, site)) {
            writeProgramLog("Site Not Found, Creating It");
            std::string current;
            bool created = tryGoDirStep("MakeDir", [&] { client().makeDir(site); }) &&
                           tryGoDirStep("ChangeDir", [&] { client().changeDir(site); }) &&
                           tryGoDirStep("RetrieveCurrentDir", [&] { current = client().printWorkingDir(); });
            if (!created || !names(current, siteFolderBelow(loginFolder))) {
                writeProgramLog("Site create failed");
                showTransferStatus("Site Create Failed", kFuchsia);
                return 1;
            }
        }
    }
    return tryGoDirStep("ChangeDirUp", [&] { client().changeDirUp(); }) ? 0 : 1;
}

namespace {

int sendFile(const char* localPath, const char* remoteName, bool replaceAnyway) {
    if (ps.ftpConnected == 0 || ps.ftpTransferActive == 1) return 1;
    if (ftpEnterSiteFolder() != 0) return 1;
    showTransferStatus("File Transfer Started", kYellow);
    const std::string remotePath = formatText("%s/%s", ps.SITE_ID_STRING, remoteName);
    // Appending after a broken upload would leave the day's log on the server
    // once in part and once whole; that retry replaces the remote file instead.
    const bool replace = replaceAnyway || remotePath == brokenUpload;
    ps.ftpTransferActive = 1;
    try {
        client().upload(localPath, remotePath, !replace, 0);
    } catch (const std::exception& e) {
        if (dynamic_cast<const FtpTransferBroken*>(&e) != nullptr) brokenUpload = remotePath;
        logException("ftpSendFile Got An Exception %s", e);
        showTransferStatus("File Transfer Failed", kFuchsia);
        writeProgramLog(formatText("FTP File Transfer Failed on %s", localPath));
        ps.ftpTransferActive = 0;
        return 1;
    }
    if (remotePath == brokenUpload) brokenUpload.clear();
    ps.ftpTransferActive = 0;
    showTransferStatus("File Transfered Completed", kYellow);
    return 0;
}

}  // namespace

int ftpSendFile(const char* localPath, const char* remoteName) { return sendFile(localPath, remoteName, false); }

int ftpReplaceFile(const char* localPath, const char* remoteName) { return sendFile(localPath, remoteName, true); }

int ftpFileSize(const char* remoteName, int64_t& size) {
    size = -1;
    if (ps.ftpConnected == 0) return 1;
    try {
        size = client().remoteSize(formatText("%s/%s", ps.SITE_ID_STRING, remoteName));
    } catch (const std::exception& e) {
        logException("ftpFileSize Got An Exception %s", e);
        return 1;
    }
    return 0;
}

void ftpDisconnect() {
    if (ps.ftpConnected == 0) return;
    // Shutdown calls this on the main thread; nothing may escape from here.
    try {
        FtpClient& c = client();
        if (ps.ftpTransferActive == 1) {
            c.abort();
            sleepMs(100);
            ps.ftpTransferActive = 0;
        }
        c.disconnect();
    } catch (...) {
    }
    ps.ftpTransferActive = 0;
    ps.ftpConnected = 0;
}

void resetBrokenUpload() { brokenUpload.clear(); }
