// The servers of the private transfer tests, FTPS (vsftpd with explicit TLS)
// and SFTP (OpenSSH), started on 127.0.0.1 with keys and certificates made for
// the test, and the fixture that runs the program's client against them. The
// servers log in a local user, so these tests need root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/ftp_client/curl_transfer_client.h"
#include "player/upload/ftp_steps.h"
#include "player/upload/transfer_thread.h"
#include "support/core_fixture.h"
#include "support/loopback_ports.h"
#include "support/transfer_status.h"

// Runs the program's transfer thread and curl client against real servers on the loopback address.
// A test makes a certificate if it wants TLS, then starts a server, which sets port and root, and
// only then calls useClient, which copies the port into the client. pendShowLog queues a file,
// runToEnd runs the thread to its end, and the test compares what lies below root. Settings and
// results pass through ps, while the seams hold bare pointers into the fixture, so the thread must
// have ended before teardown clears them.
extern char** environ;

inline const char kUser[] = "tovashel-xfer";
// expectNoPasswordShown searches the log and the console for this text, so it must not occur there
// by chance.
inline const char kPassword[] = "Xfer-Pass9";
inline const std::string kShowName = "VidShows-20110103.Log";

// The parentheses make the redirection cover a whole chain such as "id x || useradd x"; without
// them it would apply to the last command alone. True only for exit status 0.
inline bool sh(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// A server in the foreground, ended by its PID.
class ServerProcess {
public:
    ~ServerProcess() { stop(); }
    // Returns an empty string once the port listens, otherwise the reason. args[0] must be a full
    // path, since posix_spawn does not search PATH; args is taken by value to give argv writable
    // strings that outlive the spawn.
    std::string start(std::vector<std::string> args, uint16_t port) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return "cannot start " + args[0];
        }
        // 500 tries 10 ms apart make up the 5 s of the message below.
        for (int i = 0; i < 500; ++i) {
            if (listening(port)) return "";
            int status = 0;
            // WNOHANG gives 0 while the child runs. Once it has been reaped here its PID may be
            // reused, so pid_ is cleared to keep stop() from signalling a stranger.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return args[0] + " ended before it listened";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The process still runs here, so pid_ is kept for stop() to end it.
        return args[0] + " did not listen within 5 s";
    }
    void stop() {
        // kill() with 0 or -1 would signal a whole group of processes, so nothing is sent without
        // a child. This also makes a second stop() harmless.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Waiting for the end leaves no zombie and lets a restart listen on the same port.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class PrivateTransferTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // TearDown still runs after a skip, so it has to cope with a null client and a server that
        // was never started.
        if (::geteuid() != 0) GTEST_SKIP() << "the test servers log in a local user, which needs root";
        useProgramFolder();
        // The servers' user must reach its folders below the program folder.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        work = folder + "/servers";
        std::filesystem::create_directories(work);
        // Creates the account only if id does not find it; the home given here is a placeholder
        // until usermod below.
        ASSERT_TRUE(sh(std::string("id ") + kUser + " || useradd -M -d /nonexistent -s /bin/bash " + kUser));
        ASSERT_TRUE(sh(std::string("echo '") + kUser + ":" + kPassword + "' | chpasswd"));
        // Both servers go to the user's home at the login.
        home = work + "/home";
        std::filesystem::create_directories(home);
        // Repeated for each test, because an account that already existed would still point at
        // another home.
        ASSERT_TRUE(sh("chown " + std::string(kUser) + " '" + home + "' && usermod -d '" + home + "' " + kUser));
        copyText(ps.SITE_ID_STRING, "Main Street");
        copyText(ps.FTP_HOST, "localhost");
        copyText(ps.FTP_USER_NAME, kUser);
        copyText(ps.FTP_PASSWORD, kPassword);
        ps.AUTO_TRANSFER_MODE = 1;
        ps.DEBUG_LOGGING = 0;
        // Marks a run as due; a successful run sets it to 0, a failed one leaves it at 1 for a
        // later try.
        ps.transferRequested = 1;
        changeSeams([this](Seams& seams) {
            seams.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
            seams.consoleStatus = &console;
        });
        resetBrokenUpload();
    }

    void TearDown() override {
        // Waits up to 3000*10 ms = 30 s, as a running thread may still use the client and the
        // console.
        for (int i = 0; i < 3000 && ps.transferThreadRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The seams let go of both objects before the client is destroyed, so no pointer is left
        // dangling.
        changeSeams([](Seams& seams) {
            seams.ftpClient = nullptr;
            seams.consoleStatus = nullptr;
        });
        client.reset();
        server.stop();
        CoreTest::TearDown();
    }

    // A test CA, the server's certificate from it for `names`, and its key.
    void makeCertificate(const std::string& names) {
        // Each sh() call is a shell of its own, so the change of folder has to be repeated in
        // every command.
        const std::string cd = "cd '" + work + "' && ";
        // -nodes leaves the key without a passphrase, so nothing prompts for one.
        ASSERT_TRUE(sh(cd + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                            "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA'"));
        // The subject is no host name; the names that count come from the extension file below.
        ASSERT_TRUE(sh(cd + "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                            "-keyout server.key -out server.csr -subj '/CN=server'"));
        // The doubled backslash hands \n to printf, which writes the line breaks. The extensions
        // go in at signing, because x509 -req does not take them from the request by default.
        ASSERT_TRUE(sh(cd + "printf 'subjectAltName=" + names + "\\nextendedKeyUsage=serverAuth\\n' > san.ext && "
                            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                            "-out server.pem -days 2 -extfile san.ext"));
    }

    // With tls set, makeCertificate must have run before, as the configuration names its files.
    void startVsftpd(bool tls) {
        root = work + "/ftproot";
        std::filesystem::create_directories(root);
        ASSERT_TRUE(sh("chown " + std::string(kUser) + " '" + root + "'"));
        ASSERT_TRUE(sh("mkdir -p /var/run/vsftpd/empty"));
        port = freePort();
        const uint16_t pasv = freePort();
        // background=NO keeps the spawned PID that of the server. Minimum and maximum passive port
        // are the same, so every data connection uses the one port found free. log_ftp_protocol
        // records the commands a test later looks for in vsftpd.log.
        std::string conf = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                           "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                           "local_umask=022\nlocal_root=" + root +
                           "\npam_service_name=vsftpd\nsecure_chroot_dir=/var/run/vsftpd/empty\n"
                           "pasv_enable=YES\npasv_address=127.0.0.1\npasv_min_port=" + std::to_string(pasv) +
                           "\npasv_max_port=" + std::to_string(pasv) + "\nport_enable=YES\nconnect_from_port_20=NO\n"
                           "xferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=" + work + "/vsftpd.log\n";
        if (tls) {
            // require_ssl_reuse stays at its default, YES.
            conf += "ssl_enable=YES\nrsa_cert_file=" + work + "/server.pem\nrsa_private_key_file=" + work +
                    "/server.key\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n";
        }
        writeFile(work + "/vsftpd.conf", conf);
        ASSERT_EQ(server.start({"/usr/sbin/vsftpd", work + "/vsftpd.conf"}, port), "");
    }

    // sshd with a fresh host key, password logins, and the user's home in
    // the test folder.
    void startSshd() {
        // An SFTP login lands in the user's home, so remote paths are relative to it.
        root = home;
        ASSERT_TRUE(sh("mkdir -p /run/sshd && chmod 755 /run/sshd"));
        // The old key is removed first, since ssh-keygen asks before it overwrites one. Every
        // start therefore presents a new host key, which is how a test gets a changed one.
        ASSERT_TRUE(sh("rm -f '" + work + "/host_key' '" + work + "/host_key.pub' && ssh-keygen -q -t ed25519 -N '' -f '" +
                       work + "/host_key'"));
        if (port == 0) port = freePort();  // a restart keeps the port the known key is recorded for
        writeFile(work + "/sshd_config", "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + work +
                                             "/host_key\nPidFile " + work + "/sshd.pid\nPasswordAuthentication yes\n"
                                             "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                             "Subsystem sftp internal-sftp\n");
        // -D keeps sshd in the foreground, so that stop() signals the server itself.
        ASSERT_EQ(server.start({"/usr/sbin/sshd", "-f", work + "/sshd_config", "-D", "-e"}, port), "");
    }

    // The client as the program makes it from its settings.
    void useClient(TransferProtocol protocol) {
        copyText(ps.FTP_PROTOCOL, protocol == TransferProtocol::Ftps ? "FTPS" : "SFTP");
        copyText(ps.FTP_CA_FILE, (work + "/ca.pem").c_str());
        using std::chrono::milliseconds;
        // The port is copied here, so the server must already have been started; before that it is
        // 0.
        CurlTransferClient::Limits limits{port, milliseconds(5000), milliseconds(5000), milliseconds(5000), milliseconds(1000)};
        client = std::make_unique<CurlTransferClient>(limits);
        // Reads the settings copied above, so it comes after them. A test may still change
        // client->security before its run.
        client->security = transferSecurityFromSettings();
        changeSeams([this](Seams& seams) { seams.ftpClient = client.get(); });
    }

    // Writes a log of at least `bytes` bytes, marks it as pending and returns its local path. The
    // lines are numbered, so a lost or repeated part shows in the comparison.
    std::string pendShowLog(size_t bytes) {
        std::string path = folder + "/Logs/" + kShowName;
        std::string text = "Video Player Log For Site Main Street\r\n";
        for (int i = 0; text.size() < bytes; ++i) text += "01/03/11 10:00:00 slide" + std::to_string(i) + ".jpg\r\n";
        writeFile(path, text);
        copyText(ps.pendingShowLogPath, path.c_str());
        copyText(ps.pendingShowLogName, kShowName.c_str());
        return path;
    }

    // The assertions leave only this helper, not the calling test, which goes on to its own
    // checks.
    void runToEnd() {
        ASSERT_EQ(startTransferThread(), 0);
        for (int i = 0; i < 3000 && ps.transferThreadRunning; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ps.transferThreadRunning, 0) << "the run never ended";
    }

    std::string remoteShowLog() const { return root + "/Main Street/" + kShowName; }

    void expectNoPasswordShown() {
        EXPECT_EQ(readFile(ps.programLogPath).find(kPassword), std::string::npos);
        for (const Status& status : console.take()) EXPECT_EQ(status.text.find(kPassword), std::string::npos);
    }

    std::string work;
    std::string home;
    // The folder a login starts in: ftproot for vsftpd, the user's home for sshd.
    std::string root;
    // 0 until a server is first started; startSshd picks a port only then.
    uint16_t port = 0;
    ServerProcess server;
    std::unique_ptr<CurlTransferClient> client;
    StatusRecorder console;
};
