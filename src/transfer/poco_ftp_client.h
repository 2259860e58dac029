// The FTP client of the program (the console's IdFTP1) over Poco's
// FTPClientSession: IPv4, port 21, active data connections, text type.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/ftp_client.h"

class PocoFtpClient : public FtpClient {
public:
    // Every wait on the network has a limit, so that a server that stops
    // answering ends the run with its log line instead of holding the thread.
    struct Limits {
        uint16_t port = 21;  // only tests choose another
        std::chrono::milliseconds connect{15000};
        std::chrono::milliseconds reply{30000};     // each reply, and the server's data connection
        std::chrono::milliseconds transfer{30000};  // the longest stall while the file is sent
        std::chrono::milliseconds closing{1000};    // each wait while aborting or disconnecting
    };

    PocoFtpClient();
    explicit PocoFtpClient(const Limits& limits);
    ~PocoFtpClient() override;
    PocoFtpClient(const PocoFtpClient&) = delete;
    PocoFtpClient& operator=(const PocoFtpClient&) = delete;

    void connect() override;
    void changeDir(const std::string& folder) override;
    std::string printWorkingDir() override;
    void makeDir(const std::string& folder) override;
    void changeDirUp() override;
    void upload(const std::string& localPath, const std::string& remotePath, bool append, int64_t fromByte) override;
    int64_t remoteSize(const std::string& remotePath) override;
    void rename(const std::string& from, const std::string& to) override;
    void abort() override;
    void disconnect() override;

private:
    class Session;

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

    template <typename Call>
    void onSession(Call call);
    void closeSession();
    void setSocket(int& field, int fd);
    void interruptSockets();

    const Limits limits_;

    // Held for every exchange on the control connection. The thread that
    // aborts or disconnects waits for it only a short time; after that it
    // shuts the sockets down, which makes the holder's exchange fail at once.
    ControlLock control_;
    std::unique_ptr<Session> session_;  // guarded by control_

    // Descriptors another thread may shut down; -1 for none. A descriptor is
    // removed here before its socket is closed, so a shutdown never reaches a
    // number the system has handed out again.
    std::mutex socketsMutex_;
    int controlFd_ = -1;
    int dataFd_ = -1;

    std::atomic<bool> aborted_{false};  // since the last connect
};
