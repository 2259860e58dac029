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
// 128 + the signal that ended it. Its stderr (with `outputToo` its stdout
// as well) goes to `stderrPath`.
int runReportAt(int64_t nowUtc, const std::vector<std::string>& args, const std::string& stderrPath,
                const std::vector<std::string>& environment = {}, bool outputToo = false);

// What a shell command writes on its stdout.
std::string commandOutput(const std::string& command);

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

// Certificates made with openssl at test time: a CA of its own per name
// (FOLDER/NAME-ca.pem) and a server certificate for 127.0.0.1 that it
// signed (FOLDER/NAME-server.pem, FOLDER/NAME-server.key).
class TestCa {
public:
    TestCa(const std::string& folder, const std::string& name);
    std::string ca() const { return base_ + "-ca.pem"; }
    std::string serverCert() const { return base_ + "-server.pem"; }
    std::string serverKey() const { return base_ + "-server.key"; }

private:
    std::string base_;
};

// A webhook's receiver: HTTPS on 127.0.0.1 (tests/report/https_receiver.py),
// which keeps each POST it takes.
class HookReceiver {
public:
    explicit HookReceiver(const std::string& folder);
    ~HookReceiver() { stop(); }
    void start(const std::string& cert, const std::string& key);  // on the same port each time
    void stop();

    struct Post {
        std::string path, contentType;
        std::string json;  // read back, keys sorted, one a line; "not JSON: ..." else
    };
    std::vector<Post> posts() const;  // in the order they came
    int refusedHandshakes() const;

    uint16_t port() const { return port_; }

private:
    std::string folder_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A real Prometheus Alertmanager on 127.0.0.1, clustering off, routing
// everything to a receiver that sends nothing.
class AlertmanagerServer {
public:
    explicit AlertmanagerServer(const std::string& folder);
    ~AlertmanagerServer() { stop(); }
    void start();
    void stop();
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // GET /api/v2/alerts, a line per alert sorted by site:
    // `{alertname="...", kind="...", ...} active STARTS ENDS summary`.
    std::string alerts() const;
    // A sample of its /metrics, 0 when it has none.
    long metric(const std::string& name) const;

private:
    std::string folder_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// A whole file, or "" when there is none.
std::string slurp(const std::string& path);
// How often `what` stands in `text`.
int count(const std::string& text, const std::string& what);
