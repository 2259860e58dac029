// The small rules of the report: names, encodings, the status file, the
// state of a screen, gaps, and the CSV's quoting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

#include "report/core/calendar.h"
#include "report/core/csv_export.h"
#include "report/core/fleet.h"
#include "report/core/pages.h"
#include "report/core/report_log.h"
#include "report/core/server_folder.h"
#include "report/core/status_file.h"
#include "report/core/text_encoding.h"

// A byte from 80 to FF that is read as Latin-1 becomes two bytes, its top two bits in the first
// and the other six in the second: E9 gives C3 A9, and 82 gives C2 82.
TEST(TextEncoding, Utf8StaysAndEverythingElseIsLatin1) {
    struct Case {
        std::string bytes, text;
    };
    // In the third case E9 would open a sequence of three bytes, but a dot follows, so it cannot
    // be UTF-8. The last case is a whole sequence of four bytes and stays.
    for (const Case& c : {Case{"plain.jpg", "plain.jpg"}, Case{"caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},
                          Case{"caf\xE9.jpg", "caf\xC3\xA9.jpg"},
                          // a cut sequence, an overlong slash, a surrogate
                          Case{"\xE2\x82", "\xC3\xA2\xC2\x82"}, Case{"\xC0\xAF", "\xC3\x80\xC2\xAF"},
                          Case{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
                          Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}}) {
        EXPECT_EQ(utf8FromFileName(c.bytes), c.text) << c.bytes;
    }
}

// Two folders whose names read alike are two sites: keys and shown names
// differ, and a UTF-8 name is its own key as in databases of earlier versions.
TEST(TextEncoding, SiteNamesStayApartAsKeysAndAsShown) {
    struct Case {
        std::string folder, key, shown;
    };
    // The key writes a byte that is not UTF-8 as a slash and two hex digits; no folder name can
    // hold a slash, so such a key cannot equal another folder's name. The shown name uses \x and
    // doubles a real backslash: the byte E9 shows as Caf\xE9, a folder spelled with those very
    // characters as Caf\\xE9. Control bytes are escaped only in the shown name.
    for (const Case& c : {Case{"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"}, Case{"Caf\xE9", "Caf/E9", "Caf\\xE9"},
                          Case{"Caf\\xE9", "Caf\\xE9", "Caf\\\\xE9"},
                          Case{"\xC3\xA9\xE9", "\xC3\xA9/E9", "\xC3\xA9\\xE9"}, Case{"a\nb\x7F", "a\nb\x7F", "a\\x0Ab\\x7F"}}) {
        EXPECT_EQ(siteKey(c.folder), c.key) << c.folder;
        EXPECT_EQ(shownName(c.folder), c.shown) << c.folder;
        // The key must lead back to the exact bytes of the folder, or the folder could not be
        // found again from what is stored under its key.
        EXPECT_EQ(folderNameOfKey(siteKey(c.folder)), c.folder) << c.folder;
    }
}

// 2028 is a leap year and 2026 is not, so the same step over the end of February lands on the 29th
// in one and skips it in the other. Parsing checks that the day exists and wants two digits for
// the month.
TEST(Calendar, DaysCountAcrossMonthsAndLeapYears) {
    EXPECT_EQ(daysSinceEpoch({1970, 1, 1}), 0);
    EXPECT_EQ(isoDay(addDays({2028, 2, 28}, 1)), "2028-02-29");
    EXPECT_EQ(isoDay(addDays({2026, 12, 31}, 1)), "2027-01-01");
    EXPECT_EQ(isoDay(addDays({2026, 3, 1}, -1)), "2026-02-28");
    Day day;
    EXPECT_TRUE(parseIsoDay("2026-12-14", day));
    EXPECT_FALSE(parseIsoDay("2026-02-29", day));
    EXPECT_FALSE(parseIsoDay("2026-1-14", day));
}

TEST(DatedLogNames, OnlyThePlayersNames) {
    struct Case {
        const char* name;
        bool dated;
    };
    // The eight digits must form a real date: month 13 and a date of seven digits are refused.
    // Upper and lower case count.
    for (const Case& c : {Case{"VidShows-20261214.Log", true}, Case{"Tovashel-20261214.Log", true},
                          Case{"VidShows-20261314.Log", false}, Case{"VidShows-2026121.Log", false},
                          Case{"vidshows-20261214.log", false}, Case{"VidShows.Log", false},
                          // upload-logs' copies of a day so far: its whole log comes under the dated name.
                          Case{"VidShows-20261214-now-101500.Log", false},
                          Case{"Tovashel-20261214-now-101500.Log", false}}) {
        LogKind kind;
        Day day;
        // Only the answer is checked here, not the kind and day handed back.
        EXPECT_EQ(parseDatedLogName(c.name, kind, day), c.dated) << c.name;
    }
}

// Markup in a name is no reason to refuse a site, because the pages write it as text. A leading
// dot, a line break or 61 characters are.
TEST(SiteNames, FoldersThatCannotBeASite) {
    EXPECT_TRUE(plausibleSiteName("Main Street"));
    EXPECT_TRUE(plausibleSiteName("Lobby <script>"));
    EXPECT_FALSE(plausibleSiteName(".hidden"));
    EXPECT_FALSE(plausibleSiteName(std::string(61, 'a')));
    EXPECT_FALSE(plausibleSiteName("line\nbreak"));
    // Characters unfit for a file name become an underscore and their hex code: the space is _20,
    // "<" is _3C, ">" is _3E and the slash is _2F, so the result is a single path part.
    EXPECT_EQ(siteSlug("Lobby <b>/x"), "Lobby_20_3Cb_3E_2Fx");
}

TEST(StatusFile, ReadByKeyWithUnknownKeysIgnored) {
    // The text opens with a UTF-8 byte order mark, which must not become part of the first key. A
    // line without "=" is passed over.
    const SiteStatus status = parseSiteStatus(
        "\xEF\xBB\xBFsite=Main Street\r\nlocal_time=2026-12-14 21:05:00 +01:00\r\non_screen=caf\xE9.jpg\r\n"
        "free_bytes=123456789\r\nfuture_key=x\r\nnot a pair\r\nstatus_interval_minutes=15\r\nitems_today=\r\n");
    EXPECT_EQ(status.get("site"), "Main Street");
    EXPECT_EQ(status.get("on_screen"), "caf\xC3\xA9.jpg");
    EXPECT_EQ(status.number("free_bytes"), 123456789);
    // A key with nothing after its "=" reads the same as a key that is not there.
    EXPECT_EQ(status.get("items_today"), std::nullopt);
    EXPECT_EQ(status.get("host"), std::nullopt);
    // With no utc_offset key in the text, the offset is taken from the end of local_time.
    EXPECT_EQ(status.utcOffset(), "+01:00");
    EXPECT_EQ(status.intervalMinutes(), 15);
    // An offset that cannot be read counts as none, whereas an unreadable interval falls back to 5
    // minutes.
    EXPECT_EQ(parseSiteStatus("utc_offset=bad\n").utcOffset(), std::nullopt);
    EXPECT_EQ(parseSiteStatus("status_interval_minutes=soon\n").intervalMinutes(), 5);
}

TEST(SiteStateRule, TwoIntervalsOnAirThreeLate) {
    struct Case {
        std::optional<int64_t> age;
        int interval;
        SiteState state;
    };
    // At 5 minutes two intervals are 600 s and three are 900 s: 599 is still on air, 600 is late
    // already, 900 is late still and 901 is silent. At 10 minutes the bounds are 1,200 and 1,800
    // s, so 1,100 and 1,700 fall on either side of the first. No age at all means silent.
    for (const Case& c : {Case{0, 5, SiteState::OnAir}, Case{599, 5, SiteState::OnAir}, Case{600, 5, SiteState::Late},
                          Case{900, 5, SiteState::Late}, Case{901, 5, SiteState::Silent},
                          Case{1100, 10, SiteState::OnAir}, Case{1700, 10, SiteState::Late}, Case{std::nullopt, 5, SiteState::Silent}}) {
        EXPECT_EQ(stateOf(c.age, c.interval), c.state) << (c.age ? *c.age : -1) << " s, every " << c.interval;
    }
}

TEST(Gaps, OnlyHoursBetweenTheFirstAndLastLine) {
    int64_t hours[24] = {};
    for (int h : {6, 7, 9, 12}) hours[h] = 10;
    // Lines run from hour 6 to hour 12, so 8, 10 and 11 are gaps, but the empty hours before 6 and
    // after 12 are not: the screen may simply have been off. A day without lines has no first or
    // last hour and so no gaps.
    EXPECT_EQ(gapHours(hours), (std::vector<int>{8, 10, 11}));
    int64_t none[24] = {};
    EXPECT_TRUE(gapHours(none).empty());
}

TEST(SiteToday, TheSitesOwnDate) {
    // 2026-12-14 23:30 UTC
    const int64_t now = daysSinceEpoch({2026, 12, 14}) * 86400L + 23 * 3600 + 1800;
    // An hour ahead it is already 00:30 on the 15th; five hours behind it is 18:30 on the 14th.
    EXPECT_EQ(isoDay(siteToday(now, "+01:00")), "2026-12-15");
    EXPECT_EQ(isoDay(siteToday(now, "-05:00")), "2026-12-14");
}

// A site behind the published content is less urgent than one that fails,
// more than one without trouble; a silent one stays first, marked as well.
TEST(FleetPage, BehindTheContentAfterTroubleBeforeTheRest) {
    const auto row = [](const std::string& name, const std::string& state, bool trouble, bool behind) {
        FleetRow fleetRow;
        fleetRow.name = name;
        fleetRow.state = state;
        fleetRow.trouble = trouble;
        fleetRow.contentBehind = behind;
        return fleetRow;
    };
    // The rows go in nearly the reverse of the wanted order, so the result can only come from the
    // sorting. The silent site is behind as well, to show that silence outranks it.
    const std::vector<FleetRow> rows = {row("Fine", "on air", false, false), row("Behind", "on air", false, true),
                                        row("Failing", "on air", true, false), row("Silent", "silent", false, true)};
    const std::string page = fleetPages(rows, "2026-12-15 11:00:00", {true, true, "spring", "", ""}).front().text;
    std::vector<std::string> order;
    // The rows have no link, so their href is empty and this text marks the start of each name.
    // The search goes on one character past the last hit.
    for (size_t at = page.find("<td class=\"name\"><a href=\"\">"); at != std::string::npos;
         at = page.find("<td class=\"name\"><a href=\"\">", at + 1)) {
        const size_t start = at + std::string("<td class=\"name\"><a href=\"\">").size();
        order.push_back(page.substr(start, page.find('<', start) - start));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Silent", "Failing", "Behind", "Fine"}));
    // Each site is counted in its most urgent group only: two are behind, yet the silent one
    // counts as silent, and 1 + 0 + 1 + 1 + 1 gives the 4 sites. The 3 on air at the end are a
    // count of their own across those groups.
    EXPECT_NE(page.find("<p id=\"summary\">4 sites: 1 silent, 0 late, 1 with failures yesterday or missing days, "
                        "1 with content behind, 1 without trouble; 3 on air</p>"),
              std::string::npos)
        << page;
    // Without the third argument the summary leaves this group out, although two rows still carry
    // the mark.
    EXPECT_EQ(fleetPages(rows, "2026-12-15 11:00:00").front().text.find("content behind,"), std::string::npos);
}

TEST(SiteNames, NaturalOrder) {
    struct Case {
        std::string a, b;
        bool less;
    };
    // Runs of digits compare by value, and of two equal values the one with more leading zeros
    // comes first, so "Site 02" and "Site 2" have a fixed order. The numbers of 20 and 21 digits
    // exceed 64 bits, so converting them to an integer would not do. A name is not less than
    // itself, which sorting relies on.
    for (const Case& c : {Case{"Site 2", "Site 10", true}, Case{"Site 10", "Site 2", false}, Case{"Site 9", "Site 9a", true},
                          Case{"Site 02", "Site 2", true}, Case{"Site 2", "Site 02", false}, Case{"Site 007", "Site 10", true},
                          Case{"Site 2", "Site 2", false}, Case{"Hall 3", "Site 1", true}, Case{"2 North", "10 East", true},
                          Case{"Site 99999999999999999999", "Site 100000000000000000000", true},
                          Case{"Site", "Site 1", true}, Case{"Site 1 West", "Site 1", false}}) {
        EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

namespace {

// The link stays empty, and rowNames depends on that to find the row.
FleetRow fleetRow(const std::string& name, const std::string& state = "on air", bool trouble = false, bool behind = false) {
    FleetRow row;
    row.name = name;
    row.state = state;
    row.trouble = trouble;
    row.contentBehind = behind;
    return row;
}

// The names of the rows of a page, in order.
std::vector<std::string> rowNames(const std::string& page) {
    std::vector<std::string> names;
    const std::string head = "<td class=\"name\"><a href=\"\">";
    for (size_t at = page.find(head); at != std::string::npos; at = page.find(head, at + 1)) {
        // A name ends at the next "<". One inside the name is written as &lt;, so it cannot cut
        // the name short, and names come back with their entities.
        const size_t start = at + head.size();
        names.push_back(page.substr(start, page.find('<', start) - start));
    }
    return names;
}

std::vector<std::string> fileNames(const std::vector<PageFile>& files) {
    std::vector<std::string> names;
    for (const PageFile& file : files) names.push_back(file.name);
    return names;
}

}  // namespace

TEST(FleetPage, NaturalOrderWithinEachGroup) {
    const std::vector<FleetRow> rows = {fleetRow("Site 10"), fleetRow("Site 2"), fleetRow("Site 11", "silent"),
                                        fleetRow("Site 1"), fleetRow("Site 9", "silent"), fleetRow("Site 3", "late")};
    // The groups come first, silent, late, then the rest, and the number order applies within
    // each: 9 before 11, then 3, then 1, 2 and 10.
    EXPECT_EQ(rowNames(fleetPages(rows, "2026-12-15 11:00:00").front().text),
              (std::vector<std::string>{"Site 9", "Site 11", "Site 3", "Site 1", "Site 2", "Site 10"}));
}

// The player's version and the last alert have columns of their own; a text
// from elsewhere stays text.
TEST(FleetPage, PlayerVersionAndLastAlertColumns) {
    FleetRow alerted = fleetRow("Main Street");
    alerted.playerVersion = "1.0.0.1";
    alerted.lastAlert = "2026-12-15 10:42:00 <silent>";
    alerted.contentVersion = "spring";
    alerted.contentState = "idle";
    const std::string page = fleetPages({alerted, fleetRow("Old Player")}, "2026-12-15 11:00:00").front().text;
    EXPECT_NE(page.find("<th>Content version</th><th>Content sync</th><th>Player version</th><th>Last night's logs</th>"
                        "<th>Failures yesterday</th><th>Last alert</th><th>Free disk</th>"),
              std::string::npos)
        << page;
    // These three cells must stand in the order of the headings above, or values would show under
    // the wrong column.
    EXPECT_NE(page.find("<td class=\"content\">spring</td>\n<td class=\"sync\">idle<div class=\"small\"></div></td>\n"
                        "<td class=\"player\">1.0.0.1</td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td class=\"alert\">2026-12-15 10:42:00 &lt;silent&gt;</td>"), std::string::npos) << page;
    const size_t old = page.find(">Old Player</a>");
    ASSERT_NE(old, std::string::npos);
    // The search starts at the second site's name, so that a cell of the row before it cannot
    // satisfy the check. A missing version is named as unknown, while a missing alert leaves its
    // cell empty.
    EXPECT_NE(page.find("<td class=\"player\">unknown</td>", old), std::string::npos);
    EXPECT_NE(page.find("<td class=\"alert\"></td>", old), std::string::npos);
}

// A fleet larger than a page: pages of rows in the one order, trouble first,
// each with the fleet's counts and plain links to the others, and the list
// of every site for the filter. A fleet that fits stays one page.
TEST(FleetPage, PagesOfRowsPastOnePage) {
    std::vector<FleetRow> rows;
    for (int i = 7; i >= 1; --i) rows.push_back(fleetRow("Site " + std::to_string(i)));
    rows.push_back(fleetRow("Caf\xC3\xA9 \"A\\B\" 'C' <b>", "silent"));
    // Eight rows at three a page give pages of 3, 3 and 2, and the script with the list comes
    // last. The sites were added from 7 down to 1 and the silent one at the end, yet it leads the
    // first page.
    const std::vector<PageFile> files = fleetPages(rows, "2026-12-15 11:00:00", {}, 3);
    ASSERT_EQ(fileNames(files), (std::vector<std::string>{"index.html", "fleet-2.html", "fleet-3.html", "fleet-sites.js"}));
    EXPECT_EQ(rowNames(files[0].text), (std::vector<std::string>{"Caf\xC3\xA9 &quot;A\\B&quot; &apos;C&apos; &lt;b&gt;", "Site 1", "Site 2"}));
    EXPECT_EQ(rowNames(files[1].text), (std::vector<std::string>{"Site 3", "Site 4", "Site 5"}));
    EXPECT_EQ(rowNames(files[2].text), (std::vector<std::string>{"Site 6", "Site 7"}));
    for (const PageFile& page : {files[0], files[1], files[2]}) {
        EXPECT_NE(page.text.find("<p id=\"summary\">8 sites: 1 silent, 0 late, 0 with failures yesterday or missing days, "
                                 "7 without trouble; 7 on air</p>"),
                  std::string::npos)
            << page.name;
        // The table tells the page's script where the list of all sites is and how many rows it
        // may show, here the size of a page.
        EXPECT_NE(page.text.find("<table id=\"fleet\" data-all=\"fleet-sites.js\" data-most=\"3\">"), std::string::npos);
    }
    // Page 2 starts at row 3 + 1 = 4. Its own number is no link, and Previous and Next lead to the
    // pages beside it; the first page, checked below, has no Previous.
    const std::string nav =
        "<nav class=\"pages\">Sites 4–6 of 8, trouble first.\n<a href=\"index.html\" rel=\"prev\">Previous</a> Pages: "
        "<a href=\"index.html\">1</a> <strong>2</strong> <a href=\"fleet-3.html\">3</a> <a href=\"fleet-3.html\" "
        "rel=\"next\">Next</a></nav>";
    const std::string& second = files[1].text;
    EXPECT_NE(second.find(nav), std::string::npos) << second;
    EXPECT_NE(second.find(nav, second.find(nav) + 1), std::string::npos) << "the links below the table too";
    EXPECT_NE(second.find("<title>Fleet report, sites 4–6</title>"), std::string::npos);
    EXPECT_NE(files[0].text.find("<nav class=\"pages\">Sites 1–3 of 8, trouble first.\n Pages: <strong>1</strong> "
                                 "<a href=\"fleet-2.html\">2</a> <a href=\"fleet-3.html\">3</a> <a href=\"fleet-2.html\" "
                                 "rel=\"next\">Next</a></nav>"),
              std::string::npos)
        << files[0].text;

    // Every site, in the pages' order, its name for the filter and its row as the pages have it.
    const std::string& all = files[3].text;
    EXPECT_EQ(all.substr(0, all.find(",'<tr")), "fleetSites([\n['Caf\\u00e9 \"A\\\\B\" \\'C\\' <b>'");
    EXPECT_NE(all.find("\n['Site 7','<tr class=\"site on-air\">\\n<td class=\"name\"><a href=\"\">Site 7</a>"),
              std::string::npos)
        << all;
    const std::string end = "</tr>\\n']\n]);\n";
    EXPECT_EQ(all.substr(all.size() - end.size()), end);
    // One line end after the opening, one for each of the 8 sites and one at the close make 10.
    // The line ends inside a row are written as \n, so a site takes a single line.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 10);

    rows.pop_back();
    // Seven rows at seven a page fill it exactly, the largest fleet that still needs no links and
    // no list.
    const std::vector<PageFile> small = fleetPages(rows, "2026-12-15 11:00:00", {}, 7);
    EXPECT_EQ(fileNames(small), (std::vector<std::string>{"index.html"}));
    EXPECT_EQ(small[0].text.find("<nav"), std::string::npos);
    EXPECT_NE(small[0].text.find("<table id=\"fleet\">"), std::string::npos);
    EXPECT_NE(small[0].text.find("<title>Fleet report</title>"), std::string::npos);
}

TEST(FleetPage, ItsFilesAmongTheOutputFolders) {
    // The whole name must fit, with nothing but digits for the number; index.html is not one of
    // these files.
    for (const char* name : {"fleet-2.html", "fleet-120.html", "fleet-sites.js"}) EXPECT_TRUE(isFleetPageFile(name)) << name;
    for (const char* name : {"index.html", "fleet-.html", "fleet-2a.html", "fleet-2.html.new", "my-fleet-2.html", "sites"})
        EXPECT_FALSE(isFleetPageFile(name)) << name;
}

TEST(Csv, HeaderAndQuotingOnlyWhereNeeded) {
    // The last two numbers are seconds of the day: 7325 is 2 hours, 2 minutes and 5 seconds. The
    // first item holds a comma and quotes, so its field is quoted and its quotes doubled. The site
    // with the byte E9 appears by its shown name, and as its offset is empty, its row ends with an
    // empty field.
    const std::vector<ItemPlays> rows = {{"Main Street", "2026-12-14", "say \"hi\", & go.jpg", 3, 3600, 7325},
                                         {"caf\xE9", "2026-12-14", "plain.jpg", 1, 0, 0}};
    EXPECT_EQ(playsCsv(rows, [](const std::string& site) { return site == "Main Street" ? "+02:00" : ""; }),
              "site,date,item,plays,first,last,utc_offset\r\n"
              "Main Street,2026-12-14,\"say \"\"hi\"\", & go.jpg\",3,01:00:00,02:02:05,+02:00\r\n"
              "caf\\xE9,2026-12-14,plain.jpg,1,00:00:00,00:00:00,\r\n");
}

// Past 1 MB the log moves aside, once: two files of about 1 MB at most,
// however many runs write to it.
TEST(ReportLogFile, StaysBoundedInTwoFiles) {
    std::string folder = (std::filesystem::temp_directory_path() / "report-log-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in place, so the text must be changeable.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/tovashel-report.log";
    // Five runs of 1,000 lines, each of 1,000 letters, come to about 5 MB. Every run opens the log
    // anew, so the limit has to take in what earlier runs left.
    for (int run = 0; run < 5; ++run) {
        ReportLog log(path);
        for (int i = 0; i < 1000; ++i) log.write(std::string(1000, 'a' + run));
    }
    EXPECT_LE(std::filesystem::file_size(path), 1u << 20);
    EXPECT_LE(std::filesystem::file_size(path + ".1"), 1u << 20);
    // The file set aside was nearly full: a move at the start of a run, whatever the size, would
    // not be enough.
    EXPECT_GT(std::filesystem::file_size(path + ".1"), 1000000u);
    std::filesystem::remove_all(folder);
}
