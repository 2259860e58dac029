/*
 * Runs the servers of the alert tests and the report binary as child processes, and reads back
 * what reached the servers. A server's constructor picks its port and writes what it needs into
 * its folder; start() then spawns it and polls until it answers or the wait runs out, and stop()
 * ends it by its PID. Mails, posts and refused handshakes are read afresh from files the child
 * leaves in its folder, so they can be read after stop() too, while Alertmanager is asked over
 * HTTP and must be running. The report binary goes through the same spawn, but its caller waits
 * for its exit.
 */
#include "alert_servers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/loopback_ports.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The added entries come first, then the inherited ones whose name is not among them. With
// CURL_CA_BUNDLE=/a added, an inherited CURL_CA_BUNDLE=/b is left out, since with both present it
// would be up to the child which one counts.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> all(added);
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& a : added) replaced = replaced || a.substr(0, a.find('=')) == name;
        if (!replaced) all.push_back(entry);
    }
    return all;
}

// The pointers lead into the strings' own buffers, so `texts` must stay alive and unchanged until
// the spawn is done. The closing null is how the child's argv and environment end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// The overload for paths, beside the one for strings declared in the header. A file that cannot be
// opened gives "".
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A header's value, folded lines joined.
std::string header(const std::string& message, const std::string& name) {
    // Cutting at the first empty line keeps a body line such as "To: x" from passing for a header.
    // Without an empty line the whole message counts as head.
    const std::string head = message.substr(0, message.find("\n\n"));
    std::istringstream lines(head);
    std::string line, value;
    bool in = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line that begins with a blank continues the value and keeps that blank: "Subject:
        // North" followed by " Mall" gives "North Mall".
        if (in && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            value += line;
            continue;
        }
        if (in) break;
        if (line.rfind(name + ": ", 0) == 0) {
            value = line.substr(name.size() + 2);
            in = true;
        }
    }
    return value;
}

}  // namespace

// Gives the child's PID, or -1 when the spawn failed. The caller owns the child and has to wait
// for it, through stopProcess or waitpid.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& logPath, bool outputToo) {
    std::vector<std::string> args(argv), env = environmentWith(environment);
    // The child carries these actions out in the order they were added: descriptor 2 must be open
    // on the log before it is copied to 1. Appending keeps the output of earlier processes that
    // used the same log.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (outputToo) {
        ::posix_spawn_file_actions_adddup2(&actions, 2, 1);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // The p variant looks for a name without a slash along PATH. The two pointer arrays are
    // temporaries that live until the end of this statement, long enough for the call.
    const int failed = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, pointers(args).data(), pointers(env).data());
    ::posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

void stopProcess(pid_t& pid) {
    // A PID of 0 or -1 must not reach kill, which would signal the whole process group or every
    // process it may. The -1 set below makes a second stop harmless, as when a destructor follows
    // an explicit stop().
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Waiting leaves no zombie, and the child has closed its port and files by the time a restart
    // or the removal of its folder follows.
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

int runReportAt(int64_t nowUtc, const std::vector<std::string>& args, const std::string& stderrPath,
                const std::vector<std::string>& environment, bool outputToo) {
    std::vector<std::string> argv{TOVASHEL_REPORT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env(environment);
    // Passed as an added entry, so it replaces a value the test itself may have inherited.
    env.push_back("TOVASHEL_REPORT_NOW=" + std::to_string(nowUtc));
    pid_t pid = startProcess(argv, env, stderrPath, outputToo);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash stays distinct from an ordinary exit code, as in a shell: signal 11 gives 139.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    // Appends by the count read, so zero bytes and a short last block come through unchanged.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The port is chosen once and written into msmtp's configuration, which therefore still holds
// after a stop and a new start.
MailCatcher::MailCatcher(const std::string& folder) : folder_(folder), port_(freePort()) {
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/msmtprc") << "account default\nhost 127.0.0.1\nport " << port_
                                        << "\nfrom tovashel-report@example.com\nauth off\ntls off\n";
    fs::permissions(folder_ + "/msmtprc", fs::perms::owner_read | fs::perms::owner_write);
}

void MailCatcher::start() {
    // Debian's own Python, which sees Debian's packages.
    pid_ = startProcess({"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_), "-c",
                         "aiosmtpd.handlers.Mailbox", folder_ + "/maildir"},
                        {}, folder_ + "/smtpd.log");
    // Up to 200 waits of 25 ms, about five seconds. When they run out start() returns all the
    // same, and the test's own checks have to show that no server came up.
    for (int i = 0; i < 200 && !listening(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

void MailCatcher::stop() { stopProcess(pid_); }

// The exit code of msmtp is saved before `after` runs, so the report sees msmtp's result whatever
// `after` does, unless `after` exits by itself. An exit in `before` keeps msmtp from running at
// all.
std::string MailCatcher::sendmailWrapper(const std::string& name, const std::string& before, const std::string& after) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n"
                        << before << "\n/usr/bin/msmtp -C " << folder_ << "/msmtprc \"$@\"\nrc=$?\n"
                        << after << "\nexit $rc\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

std::vector<MailCatcher::Mail> MailCatcher::mails() const {
    std::vector<std::pair<std::pair<long, long>, fs::path>> files;
    // Until the server has made its maildir there are no mails, which is not an error.
    if (!fs::is_directory(folder_ + "/maildir/new")) return {};
    for (const auto& entry : fs::directory_iterator(folder_ + "/maildir/new")) {
        // Maildir names begin "SECONDS.MMICROSECONDS".
        const std::string name = entry.path().filename().string();
        const long seconds = std::stol(name);
        // Compared as numbers because the microseconds need not be padded: M5000 came before
        // M45000, though as text it would sort after it. Each stol stops at the first character
        // that is no digit.
        const long micro = std::stol(name.substr(name.find(".M") + 2));
        files.push_back({{seconds, micro}, entry.path()});
    }
    std::sort(files.begin(), files.end());
    std::vector<Mail> out;
    for (const auto& [order, path] : files) {
        Mail m;
        m.raw = slurp(path);
        m.subject = header(m.raw, "Subject");
        m.messageId = header(m.raw, "Message-ID");
        m.to = header(m.raw, "To");
        m.body = m.raw.substr(m.raw.find("\n\n") + 2);
        out.push_back(m);
    }
    return out;
}

std::vector<std::string> MailCatcher::subjects() const {
    std::vector<std::string> out;
    for (const Mail& m : mails()) out.push_back(m.subject);
    return out;
}

TestCa::TestCa(const std::string& folder, const std::string& name) : base_(folder + "/" + name) {
    fs::create_directories(folder);
    // EC keys: quick to make, where RSA keys would slow each test down.
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string b = base_;
    // The script runs inside sh -c "...", so it may hold single quotes but no double quotes. The
    // folder and the name go in unquoted and must be free of blanks and shell characters. With set
    // -e the first failing step ends it. The server's address stands in subjectAltName as an IP,
    // which is where curl looks for it.
    const std::string script =
        "set -e; openssl req -x509" + key + " -keyout " + b + "-ca.key -out " + b + "-ca.pem -days 30 -subj '/CN=" +
        name + " test CA' 2>/dev/null; openssl req" + key + " -keyout " + b + "-server.key -out " + b +
        "-server.csr -subj '/CN=127.0.0.1' 2>/dev/null; printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n"
        "extendedKeyUsage=serverAuth\\n' > " + b + "-san.ext; openssl x509 -req -in " + b + "-server.csr -CA " + b +
        "-ca.pem -CAkey " + b + "-ca.key -CAcreateserial -out " + b + "-server.pem -days 30 -extfile " + b +
        "-san.ext 2>/dev/null";
    if (std::system(("sh -c \"" + script + "\"").c_str()) != 0 || !fs::exists(serverCert())) {
        throw std::runtime_error("openssl did not make the test CA " + name);
    }
}

HookReceiver::HookReceiver(const std::string& folder) : folder_(folder), port_(freePort()) {
    fs::create_directories(folder_);
}

void HookReceiver::start(const std::string& cert, const std::string& key) {
    // A marker left by an earlier start would end the wait below before the new process listens.
    fs::remove(folder_ + "/listening");
    pid_ = startProcess({"/usr/bin/python3", HTTPS_RECEIVER_SCRIPT, std::to_string(port_), cert, key, folder_}, {},
                        folder_ + "/receiver.log");
    for (int i = 0; i < 400 && !fs::exists(folder_ + "/listening"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void HookReceiver::stop() { stopProcess(pid_); }

std::vector<HookReceiver::Post> HookReceiver::posts() const {
    std::vector<Post> out;
    // The files are numbered from 1 without gaps; the first missing number ends the list.
    for (int n = 1; fs::exists(folder_ + "/post-" + std::to_string(n)); ++n) {
        std::istringstream in(slurp(folder_ + "/post-" + std::to_string(n)));
        Post p;
        // The first line is the path, the second the content type, and all the rest is the JSON,
        // line breaks included.
        std::getline(in, p.path);
        std::getline(in, p.contentType);
        std::stringstream rest;
        rest << in.rdbuf();
        p.json = rest.str();
        out.push_back(p);
    }
    return out;
}

int HookReceiver::refusedHandshakes() const {
    // One line per refused handshake; without the file the count is 0.
    const std::string text = slurp(folder_ + "/handshakes");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

AlertmanagerServer::AlertmanagerServer(const std::string& folder) : folder_(folder), port_(freePort()) {
    fs::create_directories(folder_ + "/data");
    // A route must name a receiver. The quotes matter: a bare null would be YAML's null value, not
    // a name.
    std::ofstream(folder_ + "/alertmanager.yml") << "route:\n  receiver: \"null\"\nreceivers:\n  - name: \"null\"\n";
}

void AlertmanagerServer::start() {
    pid_ = startProcess({"/usr/bin/prometheus-alertmanager", "--config.file=" + folder_ + "/alertmanager.yml",
                         "--storage.path=" + folder_ + "/data", "--web.listen-address=127.0.0.1:" + std::to_string(port_),
                         "--cluster.listen-address="},
                        {}, folder_ + "/alertmanager.log");
    // With -f curl prints nothing for an HTTP error, so only a real "OK" ends the wait.
    for (int i = 0; i < 200 && commandOutput("curl -sf " + url() + "/-/ready") != "OK"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

void AlertmanagerServer::stop() { stopProcess(pid_); }

std::string AlertmanagerServer::alerts() const {
    // Debian's Python reads Alertmanager's JSON; the test compares lines.
    const std::string script =
        "import json, sys\n"
        "for a in sorted(json.load(sys.stdin), key=lambda a: a['labels'].get('site', '')):\n"
        "    labels = ', '.join('%s=\\\"%s\\\"' % kv for kv in sorted(a['labels'].items()))\n"
        "    print('{%s} %s %s %s %s' % (labels, a['status']['state'], a['startsAt'], a['endsAt'],\n"
        "                                a['annotations'].get('summary')))\n";
    // The script stands in double quotes for the shell, so its own are escaped and reach Python as
    // plain ones; a $ or a backquote in it would be expanded by the shell.
    return commandOutput("curl -sS " + url() + "/api/v2/alerts | /usr/bin/python3 -c \"" + script + "\"");
}

long AlertmanagerServer::metric(const std::string& name) const {
    std::istringstream lines(commandOutput("curl -sS " + url() + "/metrics"));
    for (std::string line; std::getline(lines, line);) {
        // The blank after the name keeps a longer name with the same beginning from matching, so
        // labels must be given in full, just as the server prints them. Read as a double because
        // large values come as 1e+06, of which an integer parse would keep only the 1.
        if (line.rfind(name + " ", 0) == 0) return std::lround(std::stod(line.substr(name.size() + 1)));
    }
    return 0;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after each find, so overlapping finds count too: "aa"
    // stands twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
