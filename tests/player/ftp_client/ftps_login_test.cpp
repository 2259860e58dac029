// Many files in one FTPS login, as a night with a backlog and a status run
// send them, against vsftpd with its defaults: every data connection must
// resume the login's TLS session, and a connection that ends badly loses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/base/pending_logs.h"
#include "player/upload/status_upload.h"
#include "private_transfer_fixture.h"

namespace fs = std::filesystem;

namespace {

// A day's log whose lines name it, so that a file sent under another name,
// twice or in part shows.
std::string dayLog(const std::string& name, size_t bytes) {
    std::string text = "Video Player Log For Site Main Street\r\n";
    for (int i = 0; text.size() < bytes; ++i) text += "01/0" + name.substr(16, 1) + "/11 10:00:00 " + name + " " + std::to_string(i) + "\r\n";
    return text;
}

// Two earlier nights wait in Logs beside the night just ended, in both slots:
// six files in one login; then a status run, two more in the next. The fault
// this guards came and went, so the pair runs ten times.
TEST_F(PrivateTransferTest, FtpsSendsEveryFileOfALoginWholeRunAfterRun) {
    makeCertificate("DNS:localhost");
    startVsftpd(true);
    useClient(TransferProtocol::Ftps);
    ps.AUTO_TRANSFER_MODE = 3;
    ps.STATUS_UPLOAD_MINUTES = 5;
    std::string picture;
    for (int i = 0; picture.size() < 60000; ++i) picture += static_cast<char>(i * 7919 % 251);
    changeSeams([&picture](Seams& seams) { seams.screenPicture = [&picture](int) { return picture; }; });
    const std::vector<std::string> names = {"VidShows-20110101.Log", "Tovashel-20110101.Log", "VidShows-20110102.Log",
                                            "Tovashel-20110102.Log", "VidShows-20110103.Log", "Tovashel-20110103.Log"};
    const std::string logs = folder + "/Logs/";
    for (const std::string& name : names) writeFile(logs + name, dayLog(name, 200000));
    const std::string site = root + "/Main Street/";
    fs::create_directories(site);
    ASSERT_TRUE(sh("chown " + std::string(kUser) + " '" + site + "'"));

    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (const auto& entry : fs::directory_iterator(site)) fs::remove(entry.path());
        fs::remove(logs + "Uploaded.Lst");
        fillPendingLog(PendingLog::Show, (logs + names[4]).c_str(), names[4].c_str());
        fillPendingLog(PendingLog::Program, (logs + names[5]).c_str(), names[5].c_str());
        ps.transferRequested = 1;

        runToEnd();

        for (const std::string& name : names) {
            EXPECT_TRUE(fs::exists(site + name) && readFile(site + name) == readFile(logs + name)) << name;
        }
        EXPECT_EQ(ps.transferRequested, 0);
        EXPECT_EQ(runStatusUpload(), 0);
        EXPECT_TRUE(readFile(site + "Tovashel-Screen.jpg") == picture);
        EXPECT_EQ(readFile(site + "Tovashel-Status.txt"), readFile(logs + "Tovashel-Status.txt"));
    }
    const std::string log = readFile(ps.programLogPath);
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

}  // namespace
