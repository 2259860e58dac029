// The receivers of the alerts' tests, real programs on 127.0.0.1 as child
// processes stopped by their PIDs: Debian's aiosmtpd behind msmtp (the
// report's sendmail), an HTTPS receiver with a test CA, Alertmanager; and
// the real report binary run at a time the test gives.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Starts `argv` with `environment` ("NAME=value") added; its stderr (and
// with `outputToo` its stdout) to `logPath`.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& logPath, bool outputToo = true);
void stopProcess(pid_t& pid);

// The report binary with TOVASHEL_REPORT_NOW=`nowUtc`: its exit code, or
// 128 + the signal that ended it. Its stderr goes to `stderrPath`.
int runReportAt(int64_t nowUtc, const std::vector<std::string>& args, const std::string& stderrPath,
                const std::vector<std::string>& environment = {});

// A real SMTP server that keeps every message it takes in a maildir, and a
// sendmail program for the report: msmtp with a configuration of the test's.
class MailCatcher {
public:
    explicit MailCatcher(const std::string& folder);
    ~MailCatcher() { stop(); }
    void start();  // on the same port each time
    void stop();
    // The program to give as SENDMAIL: `before` is shell text run first
    // (with $PPID the report), then msmtp; `after` after it.
    std::string sendmailWrapper(const std::string& name, const std::string& before = "", const std::string& after = "");

    struct Mail {
        std::string subject, messageId, to, body, raw;
    };
    std::vector<Mail> mails() const;  // in the order they came
    std::vector<std::string> subjects() const;

    uint16_t port() const { return port_; }

private:
    std::string folder_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};
