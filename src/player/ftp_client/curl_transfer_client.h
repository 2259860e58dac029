// The program's FTP client over libcurl,
// one library for the three ways a site may take its logs: plain FTP (active
// data connections, text type, as always), FTPS with explicit TLS (passive
// data connections, TLS required on both) or SFTP (the server's host key always
// checked).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "player/base/ftp_client.h"

enum class TransferProtocol { Ftp, Ftps, Sftp };

class CurlTransferClient : public FtpClient {
public:
    // Every wait on the network has a limit, so that a server that stops
    // answering ends the run with its log line instead of holding the thread.
    struct Limits {
        uint16_t port = 0;  // 0: the protocol's own (21, 22); only tests choose another
        std::chrono::milliseconds connect{15000};
        std::chrono::milliseconds reply{30000};     // each reply, and the server's data connection
        std::chrono::milliseconds transfer{30000};  // the longest stall while the file is sent
        std::chrono::milliseconds closing{1000};    // each wait while aborting or disconnecting
    };

    // How the connection is made private; read by connect, like host.
    struct Security {
        TransferProtocol protocol = TransferProtocol::Ftp;
        std::string caFile;          // FTPS: the CA of the server's certificate; empty: the system's
        std::string hostKeySha256;   // SFTP: the server key's fingerprint; empty: knownHostsFile
        std::string knownHostsFile;  // SFTP: the key recorded at the first connection
    };

    CurlTransferClient();
    // `securityOf`, when given, is asked at every connect (the program reads
    // its settings there); else `security` holds.
    explicit CurlTransferClient(const Limits& limits, std::function<Security()> securityOf = {});
    ~CurlTransferClient() override;
    CurlTransferClient(const CurlTransferClient&) = delete;
    CurlTransferClient& operator=(const CurlTransferClient&) = delete;

    Security security;

    void connect() override;
    void changeDir(const std::string& folder) override;
    std::string printWorkingDir() override;
    void makeDir(const std::string& folder) override;
    void changeDirUp() override;
    void upload(const std::string& localPath, const std::string& remotePath, bool append, int64_t fromByte) override;
    void download(const std::string& remotePath, int64_t fromByte, int64_t maxBytesPerSecond,
                  const std::function<bool(const char* data, size_t size)>& sink) override;
    int64_t remoteSize(const std::string& remotePath) override;
    // Gives the remote file `from` the name `to`, replacing a file of that
    // name (RNFR and RNTO; over SFTP, the old file removed first).
    void rename(const std::string& from, const std::string& to) override;
    void abort() override;
    void disconnect() override;

private:
    // One command sent on the control connection and the reply lines it got
    // (joined by '\n'); the greeting comes with an empty command.
    struct Exchange {
        std::string command;
        std::string reply;
    };

    // Why a request stopped before libcurl ended it.
    enum class Stop { None, Aborted, Stalled };

    // A mutex whose waiters may give up after a while. (std::timed_mutex
    // would do, but its timed wait is invisible to ThreadSanitizer.)
    class ControlLock {
    public:
        void lock();
        void unlock();
        bool try_lock_for(std::chrono::milliseconds limit);

    private:
        std::mutex mutex_;
        std::condition_variable released_;
        bool held_ = false;
    };

    struct Outcome {
        int code = 0;  // CURLcode
        Stop stop = Stop::None;
    };

    friend struct CurlCallbacks;  // libcurl's callbacks, typed as it calls them

    void logIn();
    void logInAgainForAnotherDataConnection();
    void prepare(const std::string& path);
    Outcome run();
    void closeSession();
    void interruptSockets();
    void sendAbortCommand();
    bool isControlConnection(int fd) const;

    const Exchange* exchangeFor(const std::string& commandStart) const;
    std::string url(const std::string& path) const;
    std::string protocolName() const;
    std::string failure(const Outcome& outcome) const;
    std::string downloadFailure(const Outcome& outcome, const std::string& remotePath) const;
    std::string connectFailure(const Outcome& outcome) const;
    std::string sftpPath(const std::string& name) const;
    std::string ftpCommand(const std::string& command, const std::string& failureText);

    const Limits limits_;
    const std::function<Security()> securityOf_;
    Security current_;  // as read by the last connect

    // Held for every request. The thread that aborts or disconnects waits for
    // it only a short time; after that it shuts the sockets down, which makes
    // the holder's request fail at once.
    ControlLock control_;
    void* multi_ = nullptr;  // CURLM*, guarded by control_ and, while set, wakeMutex_
    void* easy_ = nullptr;   // CURL*, guarded by control_
    std::mutex wakeMutex_;

    // Of the request running; touched only by the thread holding control_.
    std::vector<Exchange> transcript_;
    char errorText_[256] = {};
    int hostKeyMatch_ = -1;
    FILE* source_ = nullptr;
    bool sourceDone_ = false;
    int64_t sourceCalls_ = 0;
    const std::function<bool(const char*, size_t)>* sink_ = nullptr;  // of a download
    bool sinkRefused_ = false;
    std::chrono::steady_clock::time_point lastRead_;
    std::string sftpFolder_;  // below the login folder, "" or ending in '/'
    std::string loginFolder_;  // FTP: where the login started, as PWD showed it
    bool dataConnectionUsed_ = false;  // since the login

    // Descriptors libcurl opened, which another thread may shut down.
    std::mutex socketsMutex_;
    std::set<int> sockets_;

    std::atomic<bool> aborted_{false};  // since the last connect
};

// The security the settings ask for (FTP_PROTOCOL, FTP_CA_FILE,
// SFTP_HOST_KEY_SHA256); the SFTP keys seen first are kept in the program
// folder.
CurlTransferClient::Security transferSecurityFromSettings();
