// Whole transfer runs over FTPS and SFTP: what arrives, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "private_transfer_fixture.h"

namespace fs = std::filesystem;

namespace {

// TLS is asked for by its own name: some servers take only AUTH TLS.
TEST_F(PrivateTransferTest, FtpsUploadsAFileOfSeveralMegabytesWhole) {
    makeCertificate("DNS:localhost");
    startVsftpd(true);
    useClient(TransferProtocol::Ftps);
    std::string copy = pendShowLog(4000000);

    runToEnd();

    ASSERT_TRUE(fs::exists(remoteShowLog())) << readFile(ps.programLogPath);
    EXPECT_TRUE(readFile(remoteShowLog()) == readFile(copy));
    EXPECT_EQ(ps.pendingShowLogPath[0], '\0');
    EXPECT_EQ(ps.transferRequested, 0);
    expectNoPasswordShown();
    const std::string commands = readFile(work + "/vsftpd.log");
    EXPECT_NE(commands.find("FTP command: Client \"127.0.0.1\", \"AUTH TLS\""), std::string::npos) << commands;
    EXPECT_EQ(commands.find("AUTH SSL"), std::string::npos);
}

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
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(0, c.logLine.size()), c.logLine) << log[1];
    EXPECT_FALSE(fs::exists(root + "/Main Street"));
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.transferRequested, 1);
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

// The first connection records the server's key in the program folder; a
// server whose key has changed since is refused, and the file is not touched.
// A key an earlier version recorded beside the folder, under the folder's
// name run into the file's, is not read: it lies where other folders' players
// may write.
TEST_F(PrivateTransferTest, SftpUploadsWholeAndRefusesAChangedHostKey) {
    startSshd();
    useClient(TransferProtocol::Sftp);
    const std::string besideFolder = folder + "Tovashel.KnownHosts";
    ASSERT_TRUE(sh("ssh-keygen -q -t ed25519 -N '' -f '" + work + "/other_key'"));
    const std::string otherKey = readFile(work + "/other_key.pub");
    const std::string planted = "[localhost]:" + std::to_string(port) + " " + otherKey.substr(0, otherKey.rfind(' ')) + "\n";
    writeFile(besideFolder, planted);
    struct Remover {
        std::string path;
        ~Remover() { fs::remove(path); }
    } removeBeside{besideFolder};
    // Entries beside the folder whose names start with its own (other tests
    // come and go beside it).
    const auto entriesBeside = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(folder).parent_path())) {
            if (entry.path().string().rfind(folder, 0) == 0) names.push_back(entry.path());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entriesBeside();
    std::string copy = pendShowLog(3000000);

    runToEnd();

    ASSERT_TRUE(fs::exists(remoteShowLog())) << readFile(ps.programLogPath);
    EXPECT_TRUE(readFile(remoteShowLog()) == readFile(copy));
    const std::string serverKey = readFile(work + "/host_key.pub");
    EXPECT_NE(readFile(folder + "/Tovashel.KnownHosts").find(serverKey.substr(0, serverKey.rfind(' '))), std::string::npos)
        << readFile(folder + "/Tovashel.KnownHosts");
    EXPECT_EQ(readFile(besideFolder), planted);
    EXPECT_EQ(entriesBeside(), before);
    EXPECT_EQ(ps.transferRequested, 0);
    expectNoPasswordShown();
    client->connect();
    EXPECT_EQ(client->remoteSize("Main Street/" + kShowName), static_cast<int64_t>(fs::file_size(copy)));
    EXPECT_EQ(client->remoteSize("Main Street/none.Log"), -1);
    client->disconnect();

    server.stop();
    fs::remove(remoteShowLog());
    startSshd();  // a new host key on the same port
    copy = pendShowLog(1000);
    ps.transferRequested = 1;

    runToEnd();

    std::vector<std::string> log = programLogTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "ftpConnect Got An Exception SFTP Exception: The host key of localhost differs from the one "
                          "recorded in " + folder + "/Tovashel.KnownHosts; the connection is refused");
    EXPECT_FALSE(fs::exists(remoteShowLog()));
    EXPECT_EQ(ps.pendingShowLogPath, copy);
    EXPECT_EQ(ps.transferRequested, 1);
}

// A fingerprint in the settings is checked in place of the recorded key.
TEST_F(PrivateTransferTest, SftpRefusesAKeyOtherThanTheGivenFingerprint) {
    startSshd();
    useClient(TransferProtocol::Sftp);
    client->security.hostKeySha256 = "VVG5Dzlrw0t2ffd7o1IC7rcz8jJQSaSqZgz7+p1aj4I";
    std::string copy = pendShowLog(1000);

    runToEnd();

    std::vector<std::string> log = programLogTexts();
    ASSERT_EQ(log.size(), 2u);
    const std::string start =
        "ftpConnect Got An Exception SFTP Exception: The host key of localhost is not the one of SFTP_HOST_KEY_SHA256: ";
    EXPECT_EQ(log[1].substr(0, start.size()), start) << log[1];
    EXPECT_FALSE(fs::exists(root + "/Main Street"));
    EXPECT_FALSE(fs::exists(folder + "/Tovashel.KnownHosts"));
}

// A file sent under a passing name takes its final one, replacing the
// older file of that name, so a reader never sees half a file.
class PrivateRenameTest : public PrivateTransferTest, public testing::WithParamInterface<TransferProtocol> {};

TEST_P(PrivateRenameTest, RenameReplacesTheOldFileAndReportsAMissingOne) {
    if (GetParam() == TransferProtocol::Ftps) {
        makeCertificate("DNS:localhost");
        startVsftpd(true);
    } else {
        startSshd();
    }
    useClient(GetParam());
    fs::create_directories(root + "/Main Street");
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
        const std::string start = GetParam() == TransferProtocol::Ftps ? "FTPS Exception: Cannot rename Main Street/none.part: 550"
                                                                        : "SFTP Exception: Cannot rename Main Street/none.part: ";
        EXPECT_EQ(std::string(e.what()).substr(0, start.size()), start) << e.what();
    }
    client->disconnect();
}

INSTANTIATE_TEST_SUITE_P(Protocols, PrivateRenameTest, testing::Values(TransferProtocol::Ftps, TransferProtocol::Sftp),
                         [](const testing::TestParamInfo<TransferProtocol>& info) {
                             return info.param == TransferProtocol::Ftps ? "ftps" : "sftp";
                         });

}  // namespace
