/*
 * Runs the Python FTP server as a child process and talks to it through files in a private work
 * folder: the server writes its port to one and the commands it receives to another. start waits
 * until the port appears, the child ends or the time is up. stop ends the child and deletes the
 * folder, so commands must be read before it.
 */
#include "ftp_server_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#ifndef FTP_TEST_SERVER_SCRIPT
#error "the build must name ftp_test_server.py"
#endif

extern char** environ;

std::string FtpServerProcess::start(const std::string& root, const std::vector<std::string>& options) {
    // Ends a server from an earlier start, whose PID and folder would otherwise be overwritten and
    // lost.
    stop();
    std::string pattern = (std::filesystem::temp_directory_path() / "tovashel-ftpd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return "cannot create a folder for the server's files";
    workFolder_ = pattern;
    const std::string portFile = workFolder_ + "/port";

    std::vector<std::string> args = {"/usr/bin/python3", FTP_TEST_SERVER_SCRIPT, "--root", root,
                                     "--port-file", portFile, "--command-log", workFolder_ + "/commands"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so `args` must stay unchanged until the spawn;
    // the list has to end in a null.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        return "cannot start /usr/bin/python3";
    }

    // Bounded wait for the server to listen; a slow start is no failure of the
    // code under test, a server that never listens is.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(portFile);
        int port = 0;
        // A port file that is missing or still empty fails the read and simply leads to another
        // round.
        if (in >> port && port > 0) {
            port_ = static_cast<uint16_t>(port);
            return "";
        }
        int status = 0;
        // WNOHANG returns at once while the child runs. Once it has been reaped its PID may go to
        // another process, so it is forgotten before stop could signal it.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return "the FTP test server ended before it listened";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
    return "the FTP test server did not listen within 10 s";
}

void FtpServerProcess::stop() {
    // The check also matters because kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it no longer writes into the folder removed next;
        // a wait interrupted by a signal is repeated.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (!workFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder_, ignored);
        workFolder_.clear();
    }
    port_ = 0;
}

std::vector<std::string> FtpServerProcess::commands() const {
    std::vector<std::string> lines;
    std::ifstream in(workFolder_ + "/commands");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
