// Whole transfer runs over FTPS (vsftpd with explicit TLS) and SFTP (OpenSSH),
// both started here on 127.0.0.1 with keys and certificates made for the test.
// The servers log in a local user, so these tests need root.
#include <gtest/gtest.h>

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

#include "base/player_state.h"
#include "base/seams.h"
#include "support/core_fixture.h"
#include "support/loopback_ports.h"
#include "transfer/curl_transfer_client.h"
#include "transfer/ftp_steps.h"
#include "transfer/xfer_thread.h"
#include "transfer_status.h"

// POSIX leaves this declaration to the program; posix_spawn is given it so the servers inherit the
// test's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char kUser[] = "tovashel-xfer";
const char kPassword[] = "Xfer-Pass9";
const std::string kShowName = "VidShows-20110103.Log";

// The parentheses make the redirection cover the whole command list. Without them, in "id x ||
// useradd x" it would apply to useradd alone.
bool sh(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// A server in the foreground, ended by its PID.
class ServerProcess {
public:
    ~ServerProcess() { stop(); }
    // Returns "" once the port answers, or else the reason, so that comparing the result with ""
    // shows the reason in the test's failure. The arguments are taken by value because posix_spawn
    // wants writable strings. It does not search PATH, so args[0] must be a full path.
    std::string start(std::vector<std::string> args, uint16_t port) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return "cannot start " + args[0];
        }
        // 500 looks, 10 ms apart, make the 5 s named in the message below.
        for (int i = 0; i < 500; ++i) {
            if (listening(port)) return "";
            int status = 0;
            // A server that rejects its configuration ends early. This call reaps it, and the PID
            // is forgotten because the system may give it to another process, which stop() would
            // then signal.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return args[0] + " ended before it listened";
            }
            std::this_thread::sleep_for(10ms);
        }
        // The PID is kept here, so stop() still ends a server that is running but slow.
        return args[0] + " did not listen within 5 s";
    }
    // Waits until the process is gone, so that a new server can take the same port afterwards.
    // Without a process it does nothing, so the destructor may follow an explicit stop.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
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
        // GoogleTest still calls TearDown after a skip, so that one has to cope with no client and
        // no server.
        if (::geteuid() != 0) GTEST_SKIP() << "the test servers log in a local user, which needs root";
        useProgramFolder();
        // The servers' user must reach its folders below the program folder.
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        work = folder + "/servers";
        fs::create_directories(work);
        // The account is made when `id` does not find it; its home is a placeholder until usermod
        // sets the real one below.
        ASSERT_TRUE(sh(std::string("id ") + kUser + " || useradd -M -d /nonexistent -s /bin/bash " + kUser));
        // Set on every run, so an account that existed before gets the password the tests log in
        // with.
        ASSERT_TRUE(sh(std::string("echo '") + kUser + ":" + kPassword + "' | chpasswd"));
        // Both servers go to the user's home at the login.
        home = work + "/home";
        fs::create_directories(home);
        ASSERT_TRUE(sh("chown " + std::string(kUser) + " '" + home + "' && usermod -d '" + home + "' " + kUser));
        copyText(ps.SITE_ID_STRING, "Main Street");
        copyText(ps.FTP_HOST, "localhost");
        copyText(ps.FTP_USER_NAME, kUser);
        copyText(ps.FTP_PASSWORD, kPassword);
        ps.AUTO_TRANSFER_MODE = 1;
        ps.DEBUG_LOGGING = 0;
        // A run that succeeds clears this and a failed one leaves it at 1, which is how the tests
        // tell whether a transfer will be tried again.
        ps.xferRequested = 1;
        changeSeams([this](Seams& seams) {
            seams.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
            seams.consoleStatus = &console;
        });
        resetBrokenUpload();
    }

    void TearDown() override {
        // The order matters: a run still going uses the client through the seam, so it gets up to
        // 30 s (3000 waits of 10 ms) to end. Then the seam is cleared, the client freed, and the
        // server stopped last.
        for (int i = 0; i < 3000 && ps.xferThreadRunning; ++i) std::this_thread::sleep_for(10ms);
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
        // The commands name their files without a path, so each has to run inside the work folder.
        const std::string cd = "cd '" + work + "' && ";
        ASSERT_TRUE(sh(cd + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                            "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA'"));
        ASSERT_TRUE(sh(cd + "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                            "-keyout server.key -out server.csr -subj '/CN=server'"));
        // `names` is a subjectAltName list such as "DNS:localhost". It goes in through an
        // extension file because openssl does not by default copy extensions from a request into
        // the certificate. The doubled backslashes leave the line breaks for printf to make.
        ASSERT_TRUE(sh(cd + "printf 'subjectAltName=" + names + "\\nextendedKeyUsage=serverAuth\\n' > san.ext && "
                            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                            "-out server.pem -days 2 -extfile san.ext"));
    }

    // With `tls`, makeCertificate() must have run first, since the configuration names its
    // server.pem and server.key. Without it the server speaks plain FTP, which the refusal test
    // needs.
    void startVsftpd(bool tls) {
        root = work + "/ftproot";
        fs::create_directories(root);
        ASSERT_TRUE(sh("chown " + std::string(kUser) + " '" + root + "'"));
        ASSERT_TRUE(sh("mkdir -p /var/run/vsftpd/empty"));
        port = freePort();
        // The passive range begins and ends at this one port, so the data connections too go to a
        // port that was found free.
        const uint16_t pasv = freePort();
        std::string conf = "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port) +
                           "\nbackground=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                           "local_umask=022\nlocal_root=" + root +
                           "\npam_service_name=vsftpd\nsecure_chroot_dir=/var/run/vsftpd/empty\n"
                           "pasv_enable=YES\npasv_address=127.0.0.1\npasv_min_port=" + std::to_string(pasv) +
                           "\npasv_max_port=" + std::to_string(pasv) + "\nport_enable=YES\nconnect_from_port_20=NO\n"
                           "xferlog_enable=YES\nvsftpd_log_file=" + work + "/vsftpd.log\n";
        if (tls) {
            // require_ssl_reuse stays at its default, YES.
            conf += "ssl_enable=YES\nrsa_cert_file=" + work + "/server.pem\nrsa_private_key_file=" + work +
                    "/server.key\nforce_local_logins_ssl=YES\nforce_local_data_ssl=YES\n";
        }
        writeFile(work + "/vsftpd.conf", conf);
        // background=NO keeps vsftpd in the foreground, so the PID that start() holds is the
        // listening server's own.
        ASSERT_EQ(server.start({"/usr/sbin/vsftpd", work + "/vsftpd.conf"}, port), "");
    }

    // sshd with a fresh host key, password logins, and the user's home in
    // the test folder.
    void startSshd() {
        // SFTP starts in the user's home, where vsftpd is given a local_root. Setting `root` in
        // both cases lets the same remote paths serve both protocols.
        root = home;
        ASSERT_TRUE(sh("mkdir -p /run/sshd && chmod 755 /run/sshd"));
        // ssh-keygen asks before it overwrites a key, so the old pair is removed first. Each start
        // thus has a different host key, which the changed key test relies on.
        ASSERT_TRUE(sh("rm -f '" + work + "/host_key' '" + work + "/host_key.pub' && ssh-keygen -q -t ed25519 -N '' -f '" +
                       work + "/host_key'"));
        if (port == 0) port = freePort();  // a restart keeps the port the known key is recorded for
        writeFile(work + "/sshd_config", "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + work +
                                             "/host_key\nPidFile " + work + "/sshd.pid\nPasswordAuthentication yes\n"
                                             "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                                             "Subsystem sftp internal-sftp\n");
        // sshd insists on being started by its absolute path, as it executes itself again. -D
        // keeps it in the foreground, so stop() signals the right process.
        ASSERT_EQ(server.start({"/usr/sbin/sshd", "-f", work + "/sshd_config", "-D", "-e"}, port), "");
    }

    // Call this after the server has started: `port` is copied into the limits here, and a port
    // chosen later would not reach the client. The fixture keeps ownership, and the seam gets a
    // bare pointer.
    void useClient(TransferProtocol protocol) {
        CurlTransferClient::Limits limits{port, 5000ms, 5000ms, 5000ms, 1000ms};
        client = std::make_unique<CurlTransferClient>(limits);
        client->security.protocol = protocol;
        client->security.caFile = work + "/ca.pem";
        client->security.knownHostsFile = folder + "/Tovashel.KnownHosts";
        changeSeams([this](Seams& seams) { seams.ftpClient = client.get(); });
    }

    // Adds whole lines until the text has at least `bytes` bytes: for 1000, the 39 byte heading
    // and 32 entries make 1021. The entries are numbered, so a lost, repeated or misplaced part
    // shows when the files are compared.
    std::string pendShowLog(size_t bytes) {
        std::string path = folder + "/Logs/" + kShowName;
        std::string text = "Video Player Log For Site Main Street\r\n";
        for (int i = 0; text.size() < bytes; ++i) text += "01/03/11 10:00:00 slide" + std::to_string(i) + ".jpg\r\n";
        writeFile(path, text);
        copyText(ps.pendingShowLogPath, path.c_str());
        copyText(ps.pendingShowLogName, kShowName.c_str());
        return path;
    }

    // The run may still be going when startXferThread() returns, so its flag is polled for up to
    // 30 s. After that the log, the slots and the remote files can be read.
    void runToEnd() {
        ASSERT_EQ(startXferThread(), 0);
        for (int i = 0; i < 3000 && ps.xferThreadRunning; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(ps.xferThreadRunning, 0) << "the run never ended";
    }

    std::string remoteShowLog() const { return root + "/Main Street/" + kShowName; }

    // Also empties the console's record, so statuses a test wants to look at itself must be taken
    // before this call.
    void expectNoPasswordShown() {
        EXPECT_EQ(readFile(ps.programLogPath).find(kPassword), std::string::npos);
        for (const Status& status : console.take()) EXPECT_EQ(status.text.find(kPassword), std::string::npos);
    }

    std::string work;
    std::string home;
    std::string root;
    // 0 means that no port has been chosen yet, which startSshd() tests for.
    uint16_t port = 0;
    ServerProcess server;
    std::unique_ptr<CurlTransferClient> client;
    StatusRecorder console;
};

TEST_F(PrivateTransferTest, FtpsUploadsAFileOfSeveralMegabytesWhole) {
    makeCertificate("DNS:localhost");
    startVsftpd(true);
    useClient(TransferProtocol::Ftps);
    std::string copy = pendShowLog(4000000);

    runToEnd();

    ASSERT_TRUE(fs::exists(remoteShowLog())) << readFile(ps.programLogPath);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of text on a mismatch.
    EXPECT_TRUE(readFile(remoteShowLog()) == readFile(copy));
    // An empty slot means that the copy is no longer waiting to be sent.
    EXPECT_EQ(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(ps.xferRequested, 0);
    expectNoPasswordShown();
}

// One way for the FTPS connect to be refused: what the server offers, and how the log must report
// it.
struct RefusalCase {
    const char* name;
    bool serverTls;
    std::string certificateNames;
    std::string logLine;  // the start of the run's one failure line
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class FtpsRefusalTest : public PrivateTransferTest, public testing::WithParamInterface<RefusalCase> {};

// Never a fall back to plain FTP, never a certificate for another name: the
// run fails at its connect, nothing is sent, and it is tried again later.
TEST_P(FtpsRefusalTest, RunFailsAndSendsNothing) {
    const RefusalCase& c = GetParam();
    makeCertificate(c.certificateNames);
    startVsftpd(c.serverTls);
    useClient(TransferProtocol::Ftps);
    std::string copy = pendShowLog(1000);

    runToEnd();

    std::vector<std::string> log = programLogTexts();
    // The exact count matters: a further logged try within the same run would add lines.
    ASSERT_EQ(log.size(), 2u);
    // Just the start is compared, since the server's or library's own wording may follow it.
    EXPECT_EQ(log[1].substr(0, c.logLine.size()), c.logLine) << log[1];
    // Not even the site's folder was made, so the run stopped before its first change on the
    // server.
    EXPECT_FALSE(fs::exists(root + "/Main Street"));
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.xferRequested, 1);
    expectNoPasswordShown();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpsRefusalTest,
    testing::Values(RefusalCase{"serverWithoutTls", false, "DNS:localhost",
                                "ftpConnect Got An Exception FTPS Exception: The server refused TLS: 530 "},
                    RefusalCase{"certificateForAnotherName", true, "DNS:other.example,IP:127.0.0.1",
                                "ftpConnect Got An Exception FTPS Exception: The certificate of localhost is refused: "
                                "SSL: no alternative certificate subject name matches target host name 'localhost'"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The first connection records the server's key; a server whose key has
// changed since is refused, and the file is not touched.
TEST_F(PrivateTransferTest, SftpUploadsWholeAndRefusesAChangedHostKey) {
    startSshd();
    useClient(TransferProtocol::Sftp);
    std::string copy = pendShowLog(3000000);

    runToEnd();

    ASSERT_TRUE(fs::exists(remoteShowLog())) << readFile(ps.programLogPath);
    EXPECT_TRUE(readFile(remoteShowLog()) == readFile(copy));
    EXPECT_TRUE(fs::exists(folder + "/Tovashel.KnownHosts"));
    EXPECT_EQ(ps.xferRequested, 0);
    expectNoPasswordShown();
    // No host or login is set here: the client still has those the run gave it.
    client->connect();
    EXPECT_EQ(client->remoteSize("Main Street/" + kShowName), static_cast<int64_t>(fs::file_size(copy)));
    // A missing file is reported as -1, not thrown, so it differs from an empty file's 0.
    EXPECT_EQ(client->remoteSize("Main Street/none.Log"), -1);
    client->disconnect();

    // The old server must be gone before the next start, which needs its port and reuses the same
    // ServerProcess.
    server.stop();
    // Without the first upload on the server, a file found there later could come from the second
    // run alone.
    fs::remove(remoteShowLog());
    startSshd();  // a new host key on the same port
    copy = pendShowLog(1000);
    // The successful first run cleared the request, so it is made again.
    ps.xferRequested = 1;

    runToEnd();

    std::vector<std::string> log = programLogTexts();
    ASSERT_GE(log.size(), 2u);
    // The last line is compared because the log still holds those of the first run.
    EXPECT_EQ(log.back(), "ftpConnect Got An Exception SFTP Exception: The host key of localhost differs from the one "
                          "recorded in " + folder + "/Tovashel.KnownHosts; the connection is refused");
    EXPECT_FALSE(fs::exists(remoteShowLog()));
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.xferRequested, 1);
}

// A fingerprint in the settings is checked in place of the recorded key.
TEST_F(PrivateTransferTest, SftpRefusesAKeyOtherThanTheGivenFingerprint) {
    startSshd();
    useClient(TransferProtocol::Sftp);
    // The host key is made anew at each start, so a fixed value cannot match it.
    client->security.hostKeySha256 = "VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I";
    std::string copy = pendShowLog(1000);

    runToEnd();

    std::vector<std::string> log = programLogTexts();
    ASSERT_EQ(log.size(), 2u);
    const std::string start =
        "ftpConnect Got An Exception SFTP Exception: The host key of localhost is not the one of SFTP_HOST_KEY_SHA256: ";
    EXPECT_EQ(log[1].substr(0, start.size()), start) << log[1];
    EXPECT_FALSE(fs::exists(root + "/Main Street"));
    // The refusal comes before anything is recorded, so a rejected key does not become the known
    // one.
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.KnownHosts"));
}

// A file sent under a passing name takes its final one, replacing the
// older file of that name, so a reader never sees half a file.
class PrivateRenameTest : public PrivateTransferTest, public testing::WithParamInterface<TransferProtocol> {};

// Drives the client directly, without a transfer run, so the test sets host and login itself.
// Remote paths are relative to the login folder.
TEST_P(PrivateRenameTest, RenameReplacesTheOldFileAndReportsAMissingOne) {
    if (GetParam() == TransferProtocol::Ftps) {
        makeCertificate("DNS:localhost");
        startVsftpd(true);
    } else {
        startSshd();
    }
    useClient(GetParam());
    fs::create_directories(root + "/Main Street");
    // The test runs as root, so the folder it made must be handed to the login user, who could not
    // create files in it otherwise. The old file is written afterwards and stays root's; replacing
    // it by a rename needs write access to the folder, not to the file.
    ASSERT_TRUE(sh("chown -R " + std::string(kUser) + " '" + root + "/Main Street'"));
    writeFile(root + "/Main Street/Status.txt", "old");
    const std::string local = folder + "/Status.txt";
    writeFile(local, "site=Main Street\r\n");
    client->host = "localhost";
    client->username = kUser;
    client->password = kPassword;
    client->connect();

    client->upload(local, "Main Street/Status.txt.part", false, 0);
    client->rename("Main Street/Status.txt.part", "Main Street/Status.txt");
    EXPECT_EQ(readFile(root + "/Main Street/Status.txt"), "site=Main Street\r\n");
    EXPECT_FALSE(fs::exists(root + "/Main Street/Status.txt.part"));

    try {
        client->rename("Main Street/none.part", "Main Street/none.txt");
        ADD_FAILURE() << "a missing file was renamed";
    } catch (const std::exception& e) {
        // FTP has a numeric reply, 550, that can be checked; for SFTP the comparison ends before
        // the reason.
        const std::string start = GetParam() == TransferProtocol::Ftps ? "FTP Exception: Cannot rename Main Street/none.part: 550"
                                                                        : "SFTP Exception: Cannot rename Main Street/none.part: ";
        EXPECT_EQ(std::string(e.what()).substr(0, start.size()), start) << e.what();
    }
    client->disconnect();
}

INSTANTIATE_TEST_SUITE_P(Protocols, PrivateRenameTest, testing::Values(TransferProtocol::Ftps, TransferProtocol::Sftp),
                         [](const testing::TestParamInfo<TransferProtocol>& info) {
                             // GoogleTest puts this into the test's name, which allows letters,
                             // digits and underscores.
                             return info.param == TransferProtocol::Ftps ? "ftps" : "sftp";
                         });

}  // namespace
