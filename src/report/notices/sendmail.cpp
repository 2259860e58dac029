/*
 * Hands a mail to a sendmail program run as a child process and turns whatever went wrong into one
 * line of text. runSendmail makes two pipes, spawns the program, feeds the message in while it
 * collects the error output under one deadline, then reaps the child and judges its exit. The
 * sender class's sendMail only passes on to it, with the default time limit.
 */
#include "report/notices/system_notice_sender.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/durable_file.h"

extern char** environ;

namespace {

// Skips ends still at -1, so it also serves when the second pipe was never made.
void closeBoth(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::string runSendmail(const std::string& sendmail, const std::string& message, int timeoutSeconds) {
    int in[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        // The error text is taken before the closes, which may change errno.
        const std::string why = errnoText("pipe");
        closeBoth(in);
        closeBoth(err);
        return why;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string program = sendmail;
    std::string t = "-t", oi = "-oi";
    char* argv[] = {program.data(), t.data(), oi.data(), nullptr};
    pid_t pid = -1;
    // Both pipes are close-on-exec, so the child keeps just the copies made at 0 and 2 and sees
    // the end of its input once the parent closes in[1].
    const int spawned = ::posix_spawn(&pid, sendmail.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(err[0]);
        // posix_spawn returns its error number instead of setting errno.
        return sendmail + ": " + std::strerror(spawned);
    }
    // The message goes in while its errors come out, so that neither pipe
    // fills and stops the other; a sendmail that hangs is given up.
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    size_t written = 0;
    int input = in[1], errors = err[0];
    std::string stderrText;
    bool timedOut = false;
    if (message.empty()) ::close(input), input = -1;
    while (input >= 0 || errors >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // poll passes over a negative descriptor and leaves its revents 0, so a side already
        // closed takes no further part.
        pollfd fds[2] = {{input, POLLOUT, 0}, {errors, POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        // Any event counts, not just POLLOUT: once the child stops reading, the write fails with
        // EPIPE and closes this side.
        if (input >= 0 && fds[0].revents != 0) {
            const ssize_t n = ::write(input, message.data() + written, message.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == message.size()) {
                ::close(input);
                input = -1;
            }
        }
        if (errors >= 0 && fds[1].revents != 0) {
            char piece[4096];
            const ssize_t n = ::read(errors, piece, sizeof piece);
            // Past 64 KiB the output is still read but dropped, so a talkative child does not
            // block on a full pipe.
            if (n > 0 && stderrText.size() < 64 * 1024) stderrText.append(piece, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                ::close(errors);
                errors = -1;
            }
        }
    }
    if (input >= 0) ::close(input);
    if (errors >= 0) ::close(errors);
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string firstLine = stderrText.substr(0, stderrText.find('\n'));
    const std::string said = firstLine.empty() ? "" : " (" + firstLine + ")";
    // Tested before the signal, or the SIGKILL sent above would be reported as signal 9.
    if (timedOut) return sendmail + " took longer than " + std::to_string(timeoutSeconds) + " s" + said;
    if (WIFSIGNALED(status)) return sendmail + " ended by signal " + std::to_string(WTERMSIG(status)) + said;
    if (WEXITSTATUS(status) != 0) return sendmail + " exited with " + std::to_string(WEXITSTATUS(status)) + said;
    if (written != message.size()) return sendmail + " did not read the whole message" + said;
    return "";
}

std::string SystemNoticeSender::sendMail(const std::string& sendmail, const std::string& message) {
    return runSendmail(sendmail, message);
}
