// The head office's commands as the fleet report shows them: per site the
// ids its own file and its content folder's file hold past the last its
// status reports, the last result of each, the override in force and a
// command that waits longer than two status runs, on the fleet page, the
// site's page and in fleet.json read back by Python's parser.
#include <gtest/gtest.h>

#include <filesystem>

#include "fleet_fixture.h"
#include "report/core/report_run.h"
#include "report/core/server_folder.h"
#include "report/database/poco_report_store.h"
#include "support/program_run.h"

namespace {

// 2027-01-05T10:00Z: with a status every 5 minutes, a command written
// before 09:50Z is late.
const int64_t kNow = utcSeconds({2027, 1, 5}, 10 * 3600);
const std::string kHeader = "Tovashel-Commands 1\n";

struct SiteCase {
    std::string name;
    std::string commands;  // the site's Tovashel-Commands.txt; none when empty
    std::string status;
};

const SiteCase kSites[] = {
    {"Pending",
     kHeader + "1 2027-01-05T09:58Z status-now\n2 2027-01-05T09:58Z reload\n3 2027-01-05T09:59Z check-content\n",
     "status_interval_minutes=5\ncommand_done=1 status-now done 2027-01-05 10:58:10 +01:00\n"},
    {"Late", kHeader + "1 2027-01-05T09:49Z reload\n", "status_interval_minutes=5\n"},
    // Two intervals of an hour: the same command is not late there.
    {"Hourly", kHeader + "1 2027-01-05T09:49Z reload\n", "status_interval_minutes=60\n"},
    // Written by hand, without the time: pending, its lateness unknown.
    {"Undated", kHeader + "1 reload\n", "status_interval_minutes=5\n"},
    {"Overridden",
     kHeader + "4 2027-01-05T08:00Z show Slides/a.jpg until 2027-01-05T18:00\n5 2027-01-05T08:01Z restart\n",
     "status_interval_minutes=5\n"
     "command_done=4 show Slides/a.jpg until 2027-01-05T18:00 done 2027-01-05 09:02:00 +01:00\n"
     "command_done=5 restart refused: not supported by this version 2027-01-05 09:02:01 +01:00\n"
     "override=Slides/a.jpg until 2027-01-05T18:00\n"},
    // A refused line's id is pending until the player reports its refusal.
    {"Refused line", kHeader + "1 2027-01-05T09:58Z status-now\n2 2027-01-05T09:59Z fly\n",
     "status_interval_minutes=5\ncommand_done=1 status-now done 2027-01-05 10:58:10 +01:00\n"},
    {"Not a command file", "hello\n", "status_interval_minutes=5\n"},
    {"Syncs content", "",
     "status_interval_minutes=5\ncontent_version=v1\n"
     "content_command_done=1 check-content done 2027-01-05 09:10:00 +01:00\n"},
    // Without content lines the player syncs no content: that file is not its.
    {"No content sync", "", "status_interval_minutes=5\n"},
};

class FleetCommandsTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        now = kNow;
        for (const SiteCase& site : kSites) {
            std::filesystem::create_directories(siteFolder(site.name));
            writeStatus(site.name, site.status, 60);
            if (!site.commands.empty()) writeFile(siteFolder(site.name) + "/Tovashel-Commands.txt", site.commands);
        }
        // The command tool's lock and an append cut short are the head office's own.
        writeFile(siteFolder("Overridden") + "/Tovashel-Commands.lock", "");
        writeFile(siteFolder("Overridden") + "/Tovashel-Commands.txt.new", "");
        content = folder + "/content";
        std::filesystem::create_directories(content);
        writeFile(content + "/Tovashel-Content.txt", "");
        writeFile(content + "/Tovashel-Commands.txt",
                  kHeader + "1 2027-01-05T08:00Z check-content\n2 2027-01-05T09:00Z reload\n");
        auto store = PocoReportStore::openSqlite(folder + "/store.sqlite");
        ReportLog log;
        runReport({server, out, now, content}, *store, log);
    }

    // The text between `begin` and the next `end` after `after` in `text`.
    static std::string between(const std::string& text, const std::string& after, const std::string& begin,
                               const std::string& end) {
        const size_t from = text.find(begin, text.find(after));
        if (text.find(after) == std::string::npos || from == std::string::npos) return "(not found)";
        return text.substr(from + begin.size(), text.find(end, from) - from - begin.size());
    }

    std::string content;
};

}  // namespace

TEST_F(FleetCommandsTest, JsonFieldsOfEachSite) {
    writeFile(folder + "/read.py",
              "import json, sys\n"
              "for s in json.load(open(sys.argv[1], encoding='utf-8'))['sites']:\n"
              "    print('|'.join(repr(s[k]) for k in ('name', 'commandsPending', 'contentCommandsPending',"
              " 'commandLast', 'contentCommandLast', 'override', 'commandLate', 'commandFileRefused')))\n");
    EXPECT_EQ(commandOutput("/usr/bin/python3 '" + folder + "/read.py' '" + out + "/fleet.json' 2>&1"),
              "'Hourly'|[1]|[]|''|''|''|False|''\n"
              "'Late'|[1]|[]|''|''|''|True|''\n"
              "'No content sync'|[]|[]|''|''|''|False|''\n"
              "'Not a command file'|[]|[]|''|''|''|False|'unknown first line'\n"
              "'Overridden'|[]|[]|'5 restart refused: not supported by this version 2027-01-05 09:02:01 +01:00'|''|"
              "'Slides/a.jpg until 2027-01-05T18:00'|False|''\n"
              "'Pending'|[2, 3]|[]|'1 status-now done 2027-01-05 10:58:10 +01:00'|''|''|False|''\n"
              "'Refused line'|[2]|[]|'1 status-now done 2027-01-05 10:58:10 +01:00'|''|''|False|''\n"
              "'Syncs content'|[]|[2]|''|'1 check-content done 2027-01-05 09:10:00 +01:00'|''|True|''\n"
              "'Undated'|[1]|[]|''|''|''|False|''\n");
}

TEST_F(FleetCommandsTest, FleetPageColumns) {
    const std::string page = readFile(out + "/index.html");
    struct Cell {
        std::string site, commands, override_;
    };
    const Cell cells[] = {
        {"Pending", "pending 2, 3<div class=\"small\">last: 1 status-now done 2027-01-05 10:58:10 +01:00</div>", ""},
        {"Late", "pending 1<div class=\"late-command\">pending longer than two status intervals</div>"
                 "<div class=\"small\"></div>",
         ""},
        {"Overridden",
         "<div class=\"small\">last: 5 restart refused: not supported by this version 2027-01-05 09:02:01 "
         "+01:00</div>",
         "Slides/a.jpg until 2027-01-05T18:00"},
        {"Not a command file", "command file refused: unknown first line<div class=\"small\"></div>", ""},
        {"Syncs content",
         "content pending 2<div class=\"late-command\">pending longer than two status intervals</div>"
         "<div class=\"small\">content folder&apos;s last: 1 check-content done 2027-01-05 09:10:00 +01:00</div>",
         ""},
    };
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.site);
        const std::string row = ">" + cell.site + "</a>";
        EXPECT_EQ(between(page, row, "<td class=\"commands\">", "</td>\n"), cell.commands);
        EXPECT_EQ(between(page, row, "<td class=\"override\">", "</td>"), cell.override_);
    }
    EXPECT_NE(page.find("<th>Commands</th><th>Override</th>"), std::string::npos);
}

TEST_F(FleetCommandsTest, SitePageTable) {
    EXPECT_EQ(between(readFile(out + "/sites/Syncs_20content/index.html"), "<h2>Commands</h2>",
                      "<table id=\"commands\"><tbody>\n", "<h2>Days</h2>"),
              "<tr><th>Pending in the site's file</th><td>none</td></tr>\n"
              "<tr><th>Pending in the content folder's file</th><td>2</td></tr>\n"
              "<tr><th>Last reported of the site's file</th><td>none</td></tr>\n"
              "<tr><th>Last reported of the content folder's file</th><td>1 check-content done 2027-01-05 "
              "09:10:00 +01:00</td></tr>\n"
              "<tr><th>Override</th><td>none</td></tr>\n"
              "</tbody></table>\n"
              "<p class=\"late-command\">A command is pending longer than two status intervals.</p>\n");
    EXPECT_EQ(between(readFile(out + "/sites/Overridden/index.html"), "<h2>Commands</h2>",
                      "<tr><th>Override</th><td>", "</td>"),
              "Slides/a.jpg until 2027-01-05T18:00");
}

TEST_F(FleetCommandsTest, TheCommandToolsFilesAreNoStrays) {
    const ServerScan scan = scanServerFolder(server);
    EXPECT_EQ(scan.skipped, std::vector<std::string>{});
}
