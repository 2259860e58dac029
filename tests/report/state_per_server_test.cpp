// One state folder, one server folder: the real binary run by hand on a second
// server folder (another region, or a trial on a copy) with the state of the
// first must not count the second's sites of the same name into the first's
// proof of play. In SQLite, and in a private PostgreSQL server.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fleet_fixture.h"
#include "postgres_server.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

const Day kYesterday{2026, 12, 14};
const int64_t kNow = utcSeconds({2026, 12, 15}, 11 * 3600);

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class StatePerServerTest : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        folder = fs::canonical(folder).string();
        server = folder + "/server";
        makeFleet(kYesterday, kNow);
        // The second region has a site of the same name as the first's.
        regionB = folder + "/region-b";
        fs::create_directories(regionB + "/" + kOnAir);
        writeFile(regionB + "/" + kOnAir + "/VidShows-20261214.Log",
                  "Video Player Log For Site Main Street\r\n12/14/26 09:00:00 b-only.jpg\r\n");
    }

    // The binary's output and exit code; the plays of 2026-12-12 to 2026-12-14 in `csv`.
    std::string report(const std::string& options, const std::string& serverFolder, const std::string& output,
                       const std::string& csv) const {
        return commandOutput("timeout 120 '" TOVASHEL_REPORT_BINARY "' " + options + " --csv '" + csv +
                             "' --from 2026-12-12 --to 2026-12-14 '" + serverFolder + "' '" + output +
                             "' 2>&1; echo exit $?");
    }

    std::string regionB;
};

struct Database {
    std::string name;
    // The options that give a run its state; `second`: the second region's own.
    std::function<std::string(bool second)> options;
    // What the refused run prints.
    std::function<std::string(const std::string& state, const std::string& recorded, const std::string& other)> refusal;
};

}  // namespace

TEST_F(StatePerServerTest, SecondServerFolderIsRefusedUntilItHasItsOwnState) {
    PostgresServer postgres;
    std::vector<Database> databases = {
        {"SQLite",
         [&](bool second) { return "--state '" + folder + (second ? "/state-b-sqlite'" : "/state-sqlite'"); },
         [](const std::string& state, const std::string& recorded, const std::string& other) {
             return "tovashel-report: the state folder " + state + " holds the report of the server folder " +
                    recorded + ", not of " + other + ": give " + other + " its own --state FOLDER\nexit 1\n";
         }},
    };
    if (PostgresServer::available()) {
        ASSERT_EQ(postgres.start(), "");
        const std::string connection = postgres.connection();
        ASSERT_EQ(commandOutput("psql '" + connection + "' -q -c 'CREATE DATABASE region_b' 2>&1; echo exit $?"),
                  "exit 0\n");
        std::string connectionB = connection;
        connectionB.replace(connectionB.find("dbname=postgres"), 15, "dbname=region_b");
        databases.push_back(
            {"PostgreSQL",
             [=, this](bool second) {
                 return "--state '" + folder + (second ? "/state-b-pg'" : "/state-pg'") + " --postgres '" +
                        (second ? connectionB : connection) + "'";
             },
             [](const std::string&, const std::string& recorded, const std::string& other) {
                 return "tovashel-report: the database holds the report of the server folder " + recorded +
                        ", not of " + other + ": give " + other +
                        " its own --postgres database and --state FOLDER\nexit 1\n";
             }});
    } else {
        std::cout << "PostgreSQL 15's server is not installed: SQLite only\n";
    }

    for (const Database& database : databases) {
        SCOPED_TRACE(database.name);
        const std::string outA = folder + "/out-a-" + database.name, outB = folder + "/out-b-" + database.name;
        const std::string csvA = folder + "/a-" + database.name + ".csv", csvB = folder + "/b-" + database.name + ".csv";
        EXPECT_TRUE(contains(report(database.options(false), server, outA, csvA), "exit 0"));
        const std::string playsA = readFile(csvA);
        ASSERT_TRUE(contains(playsA, "Main Street,2026-12-14,intro.mp4,41,08:00:00,20:00:00,+00:00\r\n")) << playsA;

        const std::string state = folder + (database.name == "SQLite" ? "/state-sqlite" : "/state-pg");
        EXPECT_EQ(report(database.options(false), regionB, outB, csvB), database.refusal(state, server, regionB));
        EXPECT_FALSE(fs::exists(outB)) << "nothing written to the output";
        EXPECT_FALSE(fs::exists(csvB));

        // The first region's counts are its own, and nothing of its logs is read again.
        const std::string again = report(database.options(false), server, outA, csvA);
        EXPECT_TRUE(contains(again, "read 0 of 6 files")) << again;
        EXPECT_EQ(readFile(csvA), playsA);

        EXPECT_TRUE(contains(report(database.options(true), regionB, outB, csvB), "exit 0"));
        EXPECT_EQ(readFile(csvB),
                  "site,date,item,plays,first,last,utc_offset\r\n"
                  "Main Street,2026-12-14,b-only.jpg,1,09:00:00,09:00:00,\r\n");
    }
}

// A database of a version before the record takes the folder of its next run.
TEST_F(StatePerServerTest, DatabaseWithoutTheRecordTakesItsNextRunsFolder) {
    const std::string state = folder + "/state";
    EXPECT_TRUE(contains(report("--state '" + state + "'", server, out, folder + "/a.csv"), "exit 0"));
    ASSERT_EQ(commandOutput("sqlite3 '" + state + "/tovashel-report.sqlite' 'DROP TABLE report_meta' 2>&1; echo exit $?"),
              "exit 0\n");
    const std::string next = report("--state '" + state + "'", server, out, folder + "/a.csv");
    EXPECT_TRUE(contains(next, "read 0 of 6 files")) << next;
    EXPECT_EQ(report("--state '" + state + "'", regionB, folder + "/out-b", folder + "/b.csv"),
              "tovashel-report: the state folder " + state + " holds the report of the server folder " + server +
                  ", not of " + regionB + ": give " + regionB + " its own --state FOLDER\nexit 1\n");
}
