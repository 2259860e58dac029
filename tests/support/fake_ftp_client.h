// An FTP client that talks to an imaginary server held in memory: one login
// folder with sub-folders and files. Operations can be made to fail.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/base/ftp_client.h"

class FakeFtpClient : public FtpClient {
public:
    std::set<std::string> folders;             // below the login folder
    std::map<std::string, std::string> files;  // "folder/name" -> content
    std::string cwd = "/";  // "/" is the login folder
    // Where the login puts the client, as PWD reports it; servers that do not
    // show the user's home as the root report their own path.
    std::string loginFolder = "/";
    std::string pwdAnswer;  // when not empty, PWD reports this instead of the current folder

    // Operation ("connect", "CWD", "PWD", "MKD", "CDUP", "SIZE", "RETR", "APPE",
    // "STOR", "RNFR", "ABOR", "QUIT") -> message it fails with.
    std::map<std::string, std::string> refuse;
    // The next upload stores half of the file and then breaks.
    bool breakNextUpload = false;
    // The first download that gets so far breaks after handing over this many
    // bytes (-1: none).
    int64_t breakNextDownloadAfter = -1;
    // A download from a byte past the first fails as a server without REST makes it.
    bool refuseRest = false;
    // Called after each piece a download hands over, with the bytes handed so far.
    std::function<void(int64_t handed)> onDownloadPiece;
    // Called with the operation's name before it acts.
    std::function<void(const std::string& operation)> onCall;

    std::vector<std::string> calls;
    bool connected = false;

    void connect() override;
    void changeDir(const std::string& folder) override;
    std::string printWorkingDir() override;
    void makeDir(const std::string& folder) override;
    void changeDirUp() override;
    void upload(const std::string& localPath, const std::string& remotePath, bool append, int64_t fromByte) override;
    void download(const std::string& remotePath, int64_t fromByte, int64_t maxBytesPerSecond,
                  const std::function<bool(const char* data, size_t size)>& sink) override;
    int64_t remoteSize(const std::string& remotePath) override;
    void rename(const std::string& from, const std::string& to) override;
    void abort() override;
    void disconnect() override;

private:
    void enter(const std::string& operation, const std::string& call);
};
