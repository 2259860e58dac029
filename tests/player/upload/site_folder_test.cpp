// The site folder on the server: found, created, or refused, below whatever
// folder the login starts in.
#include <gtest/gtest.h>

#include "support/transfer_fixture.h"

namespace {

// --- the site folder -----------------------------------------------------------

struct GoDirCase {
    const char* name;
    bool siteExists;
    std::string pwdAnswer;  // empty: the real current folder
    std::map<std::string, std::string> refuse;
    int result;
    Lines calls;
    Lines log;
    std::vector<Status> statuses;
    std::string loginFolder = "/";  // as the server reports it
};

void PrintTo(const GoDirCase& c, std::ostream* os) { *os << c.name; }

class GoDirTest : public TransferTest, public testing::WithParamInterface<GoDirCase> {};

TEST_P(GoDirTest, SiteFolderIsFoundOrCreated) {
    const GoDirCase& c = GetParam();
    if (c.siteExists) server.folders.insert("Main Street");
    server.pwdAnswer = c.pwdAnswer;
    server.loginFolder = c.loginFolder;
    server.refuse = c.refuse;

    EXPECT_EQ(ftpEnterSiteFolder(), c.result);

    EXPECT_EQ(server.calls, c.calls);
    Lines log = {"Video Player Log"};
    log.insert(log.end(), c.log.begin(), c.log.end());
    if (c.log.empty()) log.clear();
    EXPECT_EQ(programLogTexts(), log);
    EXPECT_EQ(takeStatuses(), c.statuses);
}

const char* const kNoSuchFolder = "ftpGoDir ChangeDir Got An Exception 550 No such file or directory.";

INSTANTIATE_TEST_SUITE_P(
    Cases, GoDirTest,
    testing::Values(
        GoDirCase{"present", true, "", {}, 0, {"CWD Main Street", "CDUP"}, {}, {}},
        GoDirCase{"missing",
                  false,
                  "",
                  {},
                  0,
                  {"CWD Main Street", "PWD", "MKD Main Street", "CWD Main Street", "PWD", "CDUP"},
                  {kNoSuchFolder, "Site Not Found, Creating It"},
                  {}},
        // CWD refused, yet the server says the client already stands in the
        // site folder: upper case and doubled slashes still match.
        GoDirCase{"alreadyThere",
                  true,
                  "//MAIN STREET",
                  {{"CWD", "550 Denied."}},
                  0,
                  {"CWD Main Street", "PWD", "CDUP"},
                  {"ftpGoDir ChangeDir Got An Exception 550 Denied."},
                  {}},
        GoDirCase{"notCreatable",
                  false,
                  "",
                  {{"MKD", "FTP Exception: Cannot create directory Main Street: 550 Not enough privileges."}},
                  1,
                  {"CWD Main Street", "PWD", "MKD Main Street"},
                  {kNoSuchFolder, "Site Not Found, Creating It",
                   "ftpGoDir MakeDir Got An Exception FTP Exception: Cannot create directory Main Street: 550 "
                   "Not enough privileges.",
                   "Site create failed"},
                  {{"Site Create Failed", kStatusMagenta}}},
        // The login folder is not the root: the new folder is reported with
        // its whole path, below the login folder.
        GoDirCase{"createdBelowHome",
                  false,
                  "",
                  {},
                  0,
                  {"CWD Main Street", "PWD", "MKD Main Street", "CWD Main Street", "PWD", "CDUP"},
                  {kNoSuchFolder, "Site Not Found, Creating It"},
                  {},
                  "/home/player"},
        // Created, yet the server still reports the login folder after CWD.
        GoDirCase{"notEnteredBelowHome",
                  false,
                  "/home/player",
                  {},
                  1,
                  {"CWD Main Street", "PWD", "MKD Main Street", "CWD Main Street", "PWD"},
                  {kNoSuchFolder, "Site Not Found, Creating It", "Site create failed"},
                  {{"Site Create Failed", kStatusMagenta}}},
        GoDirCase{"pwdRefused",
                  false,
                  "",
                  {{"PWD", "502 Not implemented."}},
                  1,
                  {"CWD Main Street", "PWD"},
                  {kNoSuchFolder, "ftpGoDir RetrieveCurrentDir Got An Exception 502 Not implemented."},
                  {}},
        GoDirCase{"cdupRefused",
                  true,
                  "",
                  {{"CDUP", "550 Denied."}},
                  1,
                  {"CWD Main Street", "CDUP"},
                  {"ftpGoDir ChangeDirUp Got An Exception 550 Denied."},
                  {}}),
    [](const testing::TestParamInfo<GoDirCase>& info) { return info.param.name; });

}  // namespace
