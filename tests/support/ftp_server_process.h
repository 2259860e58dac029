// The pyftpdlib test server as a child process: started on 127.0.0.1 with a
// port the kernel picks, stopped by its PID.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class FtpServerProcess {
public:
    FtpServerProcess() = default;
    ~FtpServerProcess() { stop(); }
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    // Serves `root` with the options of ftp_test_server.py (for example
    // {"--perms", "elr"}). Returns an empty text once it listens, else what
    // went wrong.
    std::string start(const std::string& root, const std::vector<std::string>& options = {});
    void stop();

    uint16_t port() const { return port_; }
    // Every command the server received so far, PASS without its argument.
    std::vector<std::string> commands() const;

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::string workFolder_;
};
