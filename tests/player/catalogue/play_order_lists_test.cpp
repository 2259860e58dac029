/*
 * Checks the readers that fill the shared video and slide lists from play order list files, one
 * entry for each usable line. A test writes or removes a list file, calls its reader, then looks
 * at the list in ps, the program log and the recorded message boxes; the log copy kept with each
 * box shows which of the two came first. When a list file cannot be opened, the reader reports it
 * and writes a sample made of comment lines. If that fails too, a failing state kept for each list
 * silences the retries until a read opens the file again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "player/base/player_state.h"
#include "player/catalogue/play_order_lists.h"

namespace fs = std::filesystem;

namespace {

// Most tests use the standard video list as the example; the tests that name all four readers show
// that the others behave alike.
class PlayOrderListTest : public CatalogueTest {
protected:
    std::string videos;  // the standard video folder, ending in '/'

    void SetUp() override {
        // Has to come first, since the folder copied below is part of the state that the fixture
        // prepares.
        CatalogueTest::SetUp();
        videos = ps.videosFolder;
    }

    std::vector<ExpectedEntry> videoEntries() const { return entries(ps.videoList, ps.videoCount, videos); }

    // Program log texts after the header.
    std::vector<std::string> logged() const {
        // Tests delete the log to start afresh, so a missing file simply means that nothing has
        // been logged since.
        if (!fs::exists(ps.programLogPath)) return {};
        std::vector<std::string> texts = programLogTexts();
        // Relies on every existing log having its header line; with no line at all, begin() + 1
        // would pass the end.
        return std::vector<std::string>(texts.begin() + 1, texts.end());
    }

    // The last program log line written before the box was shown.
    static std::string loggedBefore(const RecordedBox& box) {
        // A size of 1 means that the log held only its header when the box appeared.
        return box.logAtBox.size() > 1 ? box.logAtBox.back() : "(nothing)";
    }

    // Leaves entries behind as an earlier fill would, to show the reader clears them.
    static void fillWithLeftovers() {
        // Goes through the whole array, so that leftovers past the new count would be caught too.
        for (ContentEntry& e : ps.videoList) {
            e.played = 1;
            copyText(e.path, "/left/over");
            copyText(e.name, "left over");
        }
        // A full count makes a reader that forgets to reset it see a list without any room.
        ps.videoCount = kContentCapacity;
    }
};

}  // namespace

// Column 1 decides whether a line is a comment: '#', '%', a blank, a NUL or a CR there makes the
// reader pass over it. A TAB does not, so "\t\t" loses only its second TAB and the remaining one
// is looked up as a file name. A path may climb with ".." while it stays inside the folder:
// "Concert/../Show1.wmv" is accepted, "Concert/../../Tovashel.Set" is refused.
TEST_F(PlayOrderListTest, ListLinesGiveEntriesInTheirOrder) {
    // Tovashel.Set lies one level above Videos and really exists, so the lines that point to it
    // are refused for leaving the folder and not for naming a missing file.
    for (const char* item : {"Videos/Promo1.mpg", "Videos/Show1.wmv", "Videos/my clip \xC3\xA9.avi",
                             "Videos/Concert/VIDEO_TS/VTS_01_1.VOB", "Tovashel.Set"}) {
        make(item);
    }
    // "<V>" in an expected log line stands for the video folder.
    struct Case {
        const char* rule;
        // A std::string and not a char pointer, because one case holds a NUL and is built with its
        // explicit length of 24; a plain literal would end at that NUL.
        std::string list;
        // An entry's name is the line as written, even for a DVD title, unlike the "Concert_1"
        // form that a folder search gives.
        std::vector<ExpectedEntry> expected;
        std::vector<std::string> log;
    } cases[] = {
        {"a file named twice gives two entries",
         "Promo1.mpg\r\nPromo1.mpg\r\nShow1.wmv\r\n",
         {{"Promo1.mpg"}, {"Promo1.mpg"}, {"Show1.wmv"}},
         {}},
        {"comment and empty lines are passed over, a last line needs no line end",
         "#Promo1.mpg\r\n%Promo1.mpg\r\n Promo1.mpg\r\n\r\n\n\rPromo1.mpg\nShow1.wmv",
         {{"Show1.wmv"}},
         {}},
        {"a NUL in column 1 makes a comment",
         std::string("\0Promo1.mpg\r\nShow1.wmv\r\n", 24),
         {{"Show1.wmv"}},
         {}},
        {"trailing blanks, TABs and bare LF ends are removed",
         "Promo1.mpg \t \r\nShow1.wmv\t\n",
         {{"Promo1.mpg"}, {"Show1.wmv"}},
         {}},
        {"a TAB in column 1 is no comment, and the first character always stays",
         "\t\t\r\n",
         {},
         {"Error, addStdVideosToList, File <V>\t Not Found"}},
        {"a missing file is logged and the next lines are still read",
         "Gone.mpg\r\nShow1.wmv\r\n",
         {{"Show1.wmv"}},
         {"Error, addStdVideosToList, File <V>Gone.mpg Not Found"}},
        {"names are taken as written, without case folding",
         "promo1.MPG\r\n",
         {},
         {"Error, addStdVideosToList, File <V>promo1.MPG Not Found"}},
        {"a folder is not a file",
         "Concert\r\n",
         {},
         {"Error, addStdVideosToList, File <V>Concert Not Found"}},
        {"a file in a subfolder, such as a DVD title",
         "Concert/VIDEO_TS/VTS_01_1.VOB\r\n",
         {{"Concert/VIDEO_TS/VTS_01_1.VOB"}},
         {}},
        {"blanks inside and UTF-8 names", "my clip \xC3\xA9.avi\r\n", {{"my clip \xC3\xA9.avi"}}, {}},
        {"lines that leave the folder are refused with their own line",
         "/etc/hostname\r\n../Tovashel.Set\r\nConcert/../../Tovashel.Set\r\nConcert/../Show1.wmv\r\n./"
         "Promo1.mpg\r\n",
         {{"Concert/../Show1.wmv"}, {"./Promo1.mpg"}},
         {"Error, addStdVideosToList, Line /etc/hostname Leaves Folder <V>, Ignored",
          "Error, addStdVideosToList, Line ../Tovashel.Set Leaves Folder <V>, Ignored",
          "Error, addStdVideosToList, Line Concert/../../Tovashel.Set Leaves Folder <V>, Ignored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Without this, logged() would also return the lines of the cases before.
        fs::remove(ps.programLogPath);
        writeFile(ps.stdVideoListPath, c.list);
        fillWithLeftovers();
        EXPECT_EQ(readStdVideoListFromDisk(), 0);
        EXPECT_EQ(videoEntries(), c.expected);
        std::vector<std::string> expectedLog;
        // Works on a copy of each line. Every expected text must contain "<V>", since replace()
        // throws when find() has found nothing.
        for (std::string line : c.log) expectedLog.push_back(line.replace(line.find("<V>"), 3, videos));
        EXPECT_EQ(logged(), expectedLog);
    }
    // Bad lines are a matter for the log alone; none of them may raise a box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlayOrderListTest, LineTooLongForAPathIsLoggedAndSkipped) {
    // Folder and line together may hold 258 characters.
    const std::string fits(258 - videos.size(), 'f');
    const std::string tooLong(259 - videos.size(), 'g');
    make("Videos/" + fits);
    // This file exists as well, so only its length can keep it out of the list.
    make("Videos/" + tooLong);
    // A physical line longer than 498 characters is read as two lines.
    const std::string piece(498, 'p');
    // The line of 600 characters breaks after 498. The first piece is too long for a path; the
    // other 102 characters fit together with the folder, pass the length check and are looked up
    // as a name of their own, which gives the "Not Found" text.
    const std::string rest(102, 'r');
    writeFile(ps.stdVideoListPath, fits + "\r\n" + tooLong + "\r\n" + piece + rest + "\r\n");

    readStdVideoListFromDisk();
    EXPECT_EQ(videoEntries(), std::vector<ExpectedEntry>{{fits}});
    EXPECT_EQ(logged(),
              (std::vector<std::string>{"addStdVideosToList Line To Long, " + tooLong + ", Ignored",
                                        "addStdVideosToList Line To Long, " + piece + ", Ignored",
                                        "Error, addStdVideosToList, File " + videos + rest + " Not Found"}));
}

TEST_F(PlayOrderListTest, FiveHundredEntriesAtMostOneLogLinePerLineBeyond) {
    std::string list;
    char name[32];
    for (int i = 0; i < 510; ++i) {
        std::snprintf(name, sizeof name, "v%03d.avi", i);
        make(std::string("Videos/") + name);
        list += std::string(name) + "\r\n";
    }
    writeFile(ps.stdVideoListPath, list);

    readStdVideoListFromDisk();
    ASSERT_EQ(ps.videoCount, 500);
    EXPECT_STREQ(ps.videoList[0].name, "v000.avi");
    EXPECT_STREQ(ps.videoList[499].name, "v499.avi");
    EXPECT_EQ(logged(), std::vector<std::string>(
                            10, "Error, addStdVideosToList, Max Files 500 Reached, Balance Discarded"));
}

// Runs the four readers through the same three stages: no list file, the fresh sample, and a list
// with real lines. The table holds what differs between them, so a reader that borrowed another's
// path, folder or wording would fail here.
TEST_F(PlayOrderListTest, EachListHasItsFileFolderListAndTexts) {
    struct Case {
        int (*reader)();
        const char* file;
        const char* contentFolder;
        // Tells which list in ps the reader fills; the other one must stay untouched.
        bool slides;
        // In order: the list cannot be opened, the sample is being made, a listed file is missing.
        std::vector<std::string> messages;  // "<P>" stands for the list's path, "<F>" for its folder
        std::vector<std::string> sample;
    } cases[] = {
        {readStdVideoListFromDisk,
         "Tovashel.svl",
         "Videos",
         false,
         {"readStdVideoListFromDisk, <P> failed to open", "Creating Config File <P>",
          "Error, addStdVideosToList, File <F>missing Not Found"},
         {"#Video Standard Play Order List File for Tovashel.Exe", "#Maximum Video Files 500",
          "#Video Files Location <F>", "#IdMessage.avi", "#Promo1.mpg", "#Promo2.mpeg", "#Show1.wmv"}},
        {readAltVideoListFromDisk,
         "Tovashel.avl",
         "AltVideos",
         false,
         {"readAltVideoListFromDisk, <P> failed to open", "Creating Config File <P>",
          "Error, addAltVideosToList, File <F>missing Not Found"},
         {"#Video Alternate Play Order List File for Tovashel.Exe", "#Maximum Video Files 500",
          "#Video Files Location <F>", "#IdMessage.avi", "#Promo1.mpg", "#Promo2.mpeg", "#Show1.wmv"}},
        {readStdSlideListFromDisk,
         "Tovashel.ssl",
         "Slides",
         true,
         {"readStdSlideListFromDisk, <P> failed to open", "Creating Config File <P>",
          "Error, addStdSlideToList, File <F>missing Not Found"},
         {"#Slide Standard Play Order List File for Tovashel.Exe", "#Maximum Slide Files 500",
          "#Slide Files Location <F>", "#IdMessage.bmp", "#Promo1.jpg", "#Promo2.jpg", "#Show1.bmp"}},
        {readAltSlideListFromDisk,
         "Tovashel.asl",
         "AltSlides",
         true,
         {"readAltSlideListFromDisk, <P> failed to open", "Creating Config File <P>",
          "Error, addAltSlideToList, File <F>missing Not Found"},
         {"#Slide Alternate Play Order List File for Tovashel.Exe", "#Maximum Slide Files 500",
          "#Slide Files Location <F>", "#IdMessage.jpg", "#Promo1.bmp", "#Promo2.bmp", "#Show1.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        const std::string contentFolder = folder + "/" + c.contentFolder + "/";
        auto expand = [&](std::string text) {
            // Replaces one marker of each kind, which is enough because no text in the table holds
            // the same marker twice.
            if (size_t at = text.find("<F>"); at != std::string::npos) text.replace(at, 3, contentFolder);
            if (size_t at = text.find("<P>"); at != std::string::npos) text.replace(at, 3, path);
            return text;
        };
        fs::remove(ps.programLogPath);
        boxes.clear();
        // References, so that the checks below see the values as the reader leaves them.
        SharedInt& count = c.slides ? ps.slideCount : ps.videoCount;
        SharedInt& otherCount = c.slides ? ps.videoCount : ps.slideCount;
        // Any value but 0 would do: it shows that the reader resets the count even when it finds
        // no list file.
        count = 7;

        // Missing: logged, then shown; the sample is announced, then logged.
        EXPECT_EQ(c.reader(), 0);
        EXPECT_EQ(count, 0);
        ASSERT_EQ(boxes.size(), 2u);
        // Kind 0 goes with a failure and kind 1 with a mere announcement, as the second box shows.
        EXPECT_EQ(boxes[0].kind, 0);
        EXPECT_EQ(boxes[0].text, expand(c.messages[0]));
        EXPECT_EQ(loggedBefore(boxes[0]), expand(c.messages[0]));
        EXPECT_EQ(boxes[1].kind, 1);
        EXPECT_EQ(boxes[1].text, expand(c.messages[1]));
        // The log still ends with the open failure while this box is up, which proves that the
        // line about the new file is written only afterwards.
        EXPECT_EQ(loggedBefore(boxes[1]), expand(c.messages[0]));
        EXPECT_EQ(logged(), (std::vector<std::string>{expand(c.messages[0]), expand(c.messages[1])}));
        std::vector<std::string> sample;
        for (const std::string& line : c.sample) sample.push_back(expand(line));
        EXPECT_EQ(readLines(path), sample);

        // A fresh sample gives an empty list without a message and is kept.
        boxes.clear();
        // The sample consists of '#' lines only, so it opens without trouble and yields no entry.
        // Its example names need not exist.
        EXPECT_EQ(c.reader(), 0);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(readLines(path), sample);

        // Lines fill this list only, from this folder, with this list's texts.
        make(std::string(c.contentFolder) + "/here.bin");
        writeFile(path, "missing\r\nhere.bin\r\n");
        fs::remove(ps.programLogPath);
        c.reader();
        const ContentEntry* list = c.slides ? ps.slideList : ps.videoList;
        EXPECT_EQ(entries(list, count, contentFolder), std::vector<ExpectedEntry>{{"here.bin"}});
        EXPECT_EQ(otherCount, 0);
        EXPECT_EQ(logged(), std::vector<std::string>{expand(c.messages[2])});
        // Later cases check this same count as the other list's and expect it to be 0.
        count = 0;
    }
}

// A paused show reads its list again at every retry; while the list can be
// neither opened nor made, only the first read of the streak says so.
TEST_F(PlayOrderListTest, SampleThatCannotBeCreatedIsReportedOncePerStreak) {
    struct Case {
        const char* rule;
        // Becomes ps.stdVideoListPath for the case, so both faults go through the same reader.
        std::string path;
        std::function<void()> mend;
        std::function<void()> breakAgain;
    } cases[] = {
        {"the list's folder is missing", folder + "/NoSuchFolder/Tovashel.svl",
         [&] { fs::create_directories(folder + "/NoSuchFolder"); },
         [&] { fs::remove_all(folder + "/NoSuchFolder"); }},
        {"a folder stands in the list's place", folder + "/Tovashel.svl", [&] { fs::remove(folder + "/Tovashel.svl"); },
         [&] {
             // The reads after mend() have left a sample file here, and it must go before a folder
             // can take its name.
             fs::remove(folder + "/Tovashel.svl");
             fs::create_directories(folder + "/Tovashel.svl");
         }},
    };
    // Sets up the fault of the second case. The first case uses another path, and its folder is
    // missing from the start.
    fs::create_directories(folder + "/Tovashel.svl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        copyText(ps.stdVideoListPath, c.path.c_str());
        ps.stdVideoListFailing = 0;  // the case before left its list failing
        fs::remove(ps.programLogPath);
        boxes.clear();
        const std::string openFailure = "readStdVideoListFromDisk, " + c.path + " failed to open";
        const std::string createFailure = "Error, Create Standard Video List File " + c.path + " Failed";
        const std::string created = "Creating Config File " + c.path;

        EXPECT_EQ(readStdVideoListFromDisk(), 0);
        // Called directly, this function reports its failure even though the read before has
        // already done so; only the reader keeps quiet during a streak. The read accounts for the
        // first two boxes and this call for the third.
        EXPECT_EQ(createStdVideoListFile(), 1);
        EXPECT_EQ(ps.videoCount, 0);
        // Read failure: log, then box. Create failure: box, then log.
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].text, openFailure);
        EXPECT_EQ(loggedBefore(boxes[0]), openFailure);
        EXPECT_EQ(boxes[1].kind, 0);
        EXPECT_EQ(boxes[1].text, createFailure);
        // The log has no line about the failed creation yet, so here the box comes before the
        // line, the reverse of the open failure.
        EXPECT_EQ(loggedBefore(boxes[1]), openFailure);
        EXPECT_EQ(boxes[2].text, createFailure);
        EXPECT_EQ(logged(), (std::vector<std::string>{openFailure, createFailure, createFailure}));

        for (int retry = 0; retry < 5; ++retry) EXPECT_EQ(readStdVideoListFromDisk(), 0);
        EXPECT_EQ(boxes.size(), 3u) << "the retries of the same fault add no box";
        EXPECT_EQ(logged().size(), 3u) << "nor a line";

        // Mended: the next read makes the sample and says so, the one after
        // opens it, which ends the streak; a new fault is reported again.
        c.mend();
        // This read still finds no file, but the streak keeps it from reporting that again; it
        // reports only the sample it can now make.
        readStdVideoListFromDisk();
        readStdVideoListFromDisk();
        c.breakAgain();
        readStdVideoListFromDisk();
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        // No openFailure stands before "created", as the streak was still running then. The last
        // two texts return only because the second read after mending opened the file and ended
        // the streak.
        const std::vector<std::string> expected{openFailure, createFailure, createFailure,
                                                created,     openFailure,   createFailure};
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(boxes[3].kind, 1);
        EXPECT_EQ(logged(), expected);
    }
}

// Each list file has its own streak: one list that keeps failing silences
// none of the others.
TEST_F(PlayOrderListTest, EachListFileHasAStreakOfItsOwn) {
    // A folder bearing the list's name can be neither read as a list nor overwritten by a sample,
    // so all four lists fail at every read.
    for (const char* file : {"Tovashel.svl", "Tovashel.avl", "Tovashel.ssl", "Tovashel.asl"}) {
        fs::create_directories(folder + "/" + file);
    }
    // The readers take turns, so each one's retries fall between failures of the others. Without
    // any silencing, 3 rounds of 4 readers with 2 texts each would give 24 boxes; a single state
    // shared by all lists would let only the first reader speak.
    for (int retry = 0; retry < 3; ++retry) {
        for (int (*reader)() : {readStdVideoListFromDisk, readAltVideoListFromDisk, readStdSlideListFromDisk,
                                readAltSlideListFromDisk}) {
            reader();
        }
    }
    std::vector<std::string> texts;
    for (const RecordedBox& box : boxes) texts.push_back(box.text);
    const std::string f = folder;
    // Eight boxes, all from the first round: the open failure and then the create failure for each
    // list, in the order of the calls.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "readStdVideoListFromDisk, " + f + "/Tovashel.svl failed to open",
                         "Error, Create Standard Video List File " + f + "/Tovashel.svl Failed",
                         "readAltVideoListFromDisk, " + f + "/Tovashel.avl failed to open",
                         "Error, Create Alternate Video List File " + f + "/Tovashel.avl Failed",
                         "readStdSlideListFromDisk, " + f + "/Tovashel.ssl failed to open",
                         "Error, Create Standard Slide List File " + f + "/Tovashel.ssl Failed",
                         "readAltSlideListFromDisk, " + f + "/Tovashel.asl failed to open",
                         "Error, Create Alternate Slide List File " + f + "/Tovashel.asl Failed",
                     }));
}
