// The status's lines of the commands' results as the head office's tools
// read them: the highest id reported of each file, whichever line it is on.
#include <gtest/gtest.h>

#include "common/command_status.h"

TEST(CommandStatus, ResultsOfEachFileTheOverrideAndTheLastIds) {
    const CommandStatus status = readCommandStatus(
        "site=Lobby\r\n"
        "command_done=9 reload done 2027-01-05 10:32:00 +01:00\r\n"
        "command_done=7 status-now done 2027-01-05 10:31:00 +01:00\n"
        "command_done=line 3 refused\n"
        "content_command_done=2 check-content failed: no connection 2027-01-05 10:35:00 +01:00\n"
        "override=Slides/a b.jpg until 2027-01-05T18:00\n"
        "xcommand_done=40 reload done\n");
    ASSERT_EQ(status.site.size(), 2u);
    EXPECT_EQ(status.site[0].value, "9 reload done 2027-01-05 10:32:00 +01:00");
    EXPECT_EQ(status.site[1].value, "7 status-now done 2027-01-05 10:31:00 +01:00");
    EXPECT_EQ(status.lastSite(), 9);
    EXPECT_EQ(status.lastContent(), 2);
    EXPECT_EQ(status.overrideText, "Slides/a b.jpg until 2027-01-05T18:00");
    ASSERT_NE(reportedResult(status.content, 2), nullptr);
    EXPECT_EQ(reportedResult(status.content, 2)->value, "2 check-content failed: no connection 2027-01-05 10:35:00 +01:00");
    EXPECT_EQ(reportedResult(status.site, 2), nullptr);
    const CommandStatus none = readCommandStatus("site=Lobby\n");
    EXPECT_EQ(none.lastSite(), 0);
    EXPECT_EQ(none.overrideText, "");
}
