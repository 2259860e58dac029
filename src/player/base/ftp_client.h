// What the log transfer needs of an FTP client. The program installs the
// adapter over the network library; tests install a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// Every operation except abort and disconnect reports a failure by throwing an
// exception whose what() is the client's message text.
class FtpClient {
public:
    virtual ~FtpClient() = default;

    // Read by connect; applyFtpSettings fills them before every connect.
    std::string host;
    std::string username;
    std::string password;

    // Connects, reads the greeting, logs in and selects the text type.
    virtual void connect() = 0;
    virtual void changeDir(const std::string& folder) = 0;
    // The directory path from the quoted part of the reply.
    virtual std::string printWorkingDir() = 0;
    virtual void makeDir(const std::string& folder) = 0;
    virtual void changeDirUp() = 0;
    // Sends the local file from byte `fromByte` on (0: the whole file) to
    // `remotePath`: appended to a remote file of that name (APPE) or, with
    // append false, replacing it (STOR). Returns once the server has
    // confirmed all that was sent.
    virtual void upload(const std::string& localPath, const std::string& remotePath, bool append,
                        int64_t fromByte) = 0;
    // Fetches the remote file `remotePath` in the binary type from byte
    // `fromByte` on (REST: a fetch cut short goes on where it stopped),
    // handing each piece to `sink` as it arrives; a sink that returns false
    // ends the fetch, which then fails. `maxBytesPerSecond` above 0 caps the
    // rate. Returns once the server has sent the whole rest of the file.
    // After a failure the client is logged in afresh, in the login folder.
    virtual void download(const std::string& remotePath, int64_t fromByte, int64_t maxBytesPerSecond,
                          const std::function<bool(const char* data, size_t size)>& sink) = 0;
    // The size in bytes of the remote file `remotePath` (SIZE, asked in the
    // binary type), or -1 when the server has no file of that name.
    virtual int64_t remoteSize(const std::string& remotePath) = 0;
    // Gives the remote file `from` the name `to` (RNFR, RNTO), replacing a
    // file of that name where the server allows it. A file uploaded under a
    // temporary name and renamed is never seen half written.
    virtual void rename(const std::string& from, const std::string& to) = 0;

    // Both may be called from another thread while an operation above runs,
    // which they make fail promptly. They never throw.
    virtual void abort() = 0;       // ends an upload in progress
    virtual void disconnect() = 0;  // closes the control connection
};

// Thrown by upload when the failure came after the server accepted the
// upload, so the remote file may hold part of the local one.
class FtpTransferBroken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by download from a byte past the first when the server refused to
// go on from there (REST): only a fetch from the first byte can bring the file.
class FtpResumeRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client every run uses, as installed in the seams.
FtpClient* ftpClient();
