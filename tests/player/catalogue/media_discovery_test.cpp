/*
 * Checks how the searches for slides and videos turn a content folder into the shared lists in ps.
 * A test builds a folder with make(), runs findSlidesOnDisk() or findVideosOnDisk(), and compares
 * names, paths and order with what it expects. The two tests of folder layouts run many folders
 * through one fixture, so each layout starts by emptying the content folder. The remaining tests
 * cover what the layouts cannot show: stale entries, the limits on count and path length, a stop
 * request, and the flags that choose between standard and alternate content and between folder and
 * list file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "player/base/player_state.h"
#include "player/catalogue/directory_search.h"
#include "player/catalogue/media_discovery.h"

namespace fs = std::filesystem;

namespace {

// One folder content and the list it must give. The order of expected counts, since whole vectors
// are compared. The order of items has no meaning and is often deliberately unsorted.
struct LayoutCase {
    const char* rule;
    // A trailing '/' asks for a folder and a trailing '@' for a dead link; anything else becomes a
    // file, so "Flat/VIDEO_TS" is a file that merely bears the name of a DVD folder.
    std::vector<std::string> items;  // relative to the content folder, see make()
    // A second string is the path below the content folder where it differs from the listed name,
    // as for DVD titles.
    std::vector<ExpectedEntry> expected;
};

class MediaDiscoveryTest : public CatalogueTest {
protected:
    std::vector<ExpectedEntry> slides() const {
        return entries(ps.slideList, ps.slideCount, ps.slidesFolder);
    }
    std::vector<ExpectedEntry> videos() const {
        return entries(ps.videoList, ps.videoCount, ps.videosFolder);
    }

    // Takes away nested folders as well as files, then puts the empty folder back, because a
    // missing folder is a different case with a test of its own.
    void clearFolder(const char* sub) const {
        fs::remove_all(folder + "/" + sub);
        fs::create_directories(folder + "/" + sub);
    }
};

}  // namespace

// The pattern must cover the whole name, so "*.bmp" rejects "x.bmp.bak". For "*.jpg" against
// "a.jpg.jpg", a star that settles for "a" leaves a second ".jpg" over; it has to stretch to
// "a.jpg" for the match to succeed. A star may also stand for nothing, as in "VTS_01_.VOB", while
// '?' stands for exactly one character.
TEST(NameMatchTest, PatternsMatchAsTheOriginalSearchDid) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.jpg", "c.JPG", true},
        {"*.JPG", "c.jpg", true},
        {"*.jpg", "a.jpeg", false},
        {"*.bmp", "x.bmp.bak", false},
        {"*.jpg", "a.jpg.jpg", true},  // the star must give back what it took
        {"*.jpg", ".jpg", true},
        {"*.*", "README", true},  // every name, dot or not
        {"*.*", ".", true},
        {"VTS_01_*.VOB", "vts_01_1.vob", true},
        {"VTS_01_*.VOB", "VTS_01_.VOB", true},
        {"VTS_01_*.VOB", "VTS_011.VOB", false},
        {"VTS_01_*.VOB", "VTS_02_1.VOB", false},
        {"VIDEO_TS", "video_ts", true},
        {"VIDEO_TS", "VIDEO_TS.IFO", false},
        {"?.bmp", "ab.bmp", false},
        {"*.jpg", "\xC3\x96lfeld.JPG", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameMatches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

// BMP and JPEG files form two groups, each sorted by itself, which is why "b.bmp" comes before
// "a.jpg". Names are compared as unsigned bytes: the 0xC3 that begins a UTF-8 name sorts after the
// 'Z' (0x5A) of the folded "zebra.jpg". When folding makes two names equal, the raw bytes decide,
// and 'X' (0x58) goes before 'x' (0x78).
TEST_F(MediaDiscoveryTest, SlideFolderLayouts) {
    const LayoutCase cases[] = {
        {"all BMP files before all JPEG files, JPEG in any case",
         {"b.bmp", "a.jpg", "c.JPG"},
         {{"b.bmp"}, {"a.jpg"}, {"c.JPG"}}},
        {"other picture kinds are not slides",
         {"a.jpeg", "b.png", "c.gif", "d.bmp.txt", "e.jpg", "f.jpg~"},
         {{"e.jpg"}}},
        // Upper-case folding puts "ab" before "a_b" ('B' < '_'); lower-case folding would not.
        {"names sort without regard to case, folded to upper case",
         {"b.JPG", "C.jpg", "a_b.jpg", "ab.jpg", "A.jpg"},
         {{"A.jpg"}, {"ab.jpg"}, {"a_b.jpg"}, {"b.JPG"}, {"C.jpg"}}},
        {"names equal but for case keep one fixed order", {"x.jpg", "X.jpg"}, {{"X.jpg"}, {"x.jpg"}}},
        {"blanks and UTF-8 names are listed as they are",
         {"zebra.jpg", "my picture.jpg", "\xC3\x96lfeld.jpg", "\xC3\xA9t\xC3\xA9.bmp"},
         {{"\xC3\xA9t\xC3\xA9.bmp"}, {"my picture.jpg"}, {"zebra.jpg"}, {"\xC3\x96lfeld.jpg"}}},
        {"Latin-1 names keep their bytes", {"caf\xe9.jpg", "\xe9t\xe9.bmp"}, {{"\xe9t\xe9.bmp"}, {"caf\xe9.jpg"}}},
        {"a folder or a dead link with a picture's name is listed like a file",
         {"shots.bmp/", "gone.jpg@", "a.jpg"},
         {{"shots.bmp"}, {"a.jpg"}, {"gone.jpg"}}},
        {"pictures in subfolders are not slides", {"more/a.jpg", "more/b.bmp"}, {}},
        {"an empty folder gives an empty list", {}, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.rule);
        clearFolder("Slides");
        for (const std::string& item : c.items) make("Slides/" + item);
        // Raised before the search so that the 0 checked below can only come from the search
        // itself.
        ps.reloadSlides = 1;
        EXPECT_EQ(findSlidesOnDisk(), 0);
        EXPECT_EQ(slides(), c.expected);
        EXPECT_EQ(ps.reloadSlides, 0);
    }
}

// A DVD title is listed under its folder's name plus the last number of the file name:
// VTS_01_2.VOB inside Concert becomes "Concert_2". Files of title set 2 and the IFO and BUP files
// give no entry. The Opera case also proves that titles sort without regard to case, since plain
// byte order would put "Vts_01_2.VOB" before "vts_01_1.vob".
TEST_F(MediaDiscoveryTest, VideoFolderLayouts) {
    const LayoutCase cases[] = {
        {"every file but Thumbs.db and dot names, whatever its extension",
         {"Thumbs.db", "thumbs.DB", "desktop.ini", ".hidden", "movie.avi", "notes.txt"},
         {{"desktop.ini"}, {"movie.avi"}, {"notes.txt"}}},
        {"title set 1 of a DVD folder, menu file included",
         {"Concert/VIDEO_TS/VTS_01_0.VOB", "Concert/VIDEO_TS/VTS_01_1.VOB", "Concert/VIDEO_TS/VTS_01_2.VOB",
          "Concert/VIDEO_TS/VTS_02_1.VOB", "Concert/VIDEO_TS/VIDEO_TS.IFO", "Concert/VIDEO_TS/VTS_01_1.BUP"},
         {{"Concert_0", "Concert/VIDEO_TS/VTS_01_0.VOB"},
          {"Concert_1", "Concert/VIDEO_TS/VTS_01_1.VOB"},
          {"Concert_2", "Concert/VIDEO_TS/VTS_01_2.VOB"}}},
        {"DVD folder and file names in any case, paths as stored",
         {"Opera/video_ts/Vts_01_2.VOB", "Opera/video_ts/vts_01_1.vob"},
         {{"Opera_1", "Opera/video_ts/vts_01_1.vob"}, {"Opera_2", "Opera/video_ts/Vts_01_2.VOB"}}},
        {"DVD titles take their place in the folder's order",
         {"b.avi", "A/VIDEO_TS/VTS_01_1.VOB", "C.avi"},
         {{"A_1", "A/VIDEO_TS/VTS_01_1.VOB"}, {"b.avi"}, {"C.avi"}}},
        {"subfolders without VIDEO_TS add nothing, not even their videos",
         {"Extras/clip.avi", "Extras/VTS_01_1.VOB", "Flat/VIDEO_TS", "a.avi"},
         {{"a.avi"}}},
        {"folders whose names begin with a dot are passed over", {".Trash/VIDEO_TS/VTS_01_1.VOB"}, {}},
        {"a dead link is listed like a file", {"gone.avi@", "movie.avi"}, {{"gone.avi"}, {"movie.avi"}}},
        {"Latin-1 names keep their bytes, DVD folders too",
         {"vid\xe9o.avi", "F\xeate/VIDEO_TS/VTS_01_1.VOB"},
         {{"F\xeate_1", "F\xeate/VIDEO_TS/VTS_01_1.VOB"}, {"vid\xe9o.avi"}}},
        {"an empty folder gives an empty list", {}, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.rule);
        clearFolder("Videos");
        for (const std::string& item : c.items) make("Videos/" + item);
        ps.reloadVideos = 1;
        EXPECT_EQ(findVideosOnDisk(), 0);
        EXPECT_EQ(videos(), c.expected);
        EXPECT_EQ(ps.reloadVideos, 0);
    }
}

TEST_F(MediaDiscoveryTest, MissingOrUnreadableFolderGivesAnEmptyList) {
    // A previous fill left entries behind; they must go in any case.
    make("Slides/old.jpg");
    make("Videos/old.avi");
    findSlidesOnDisk();
    findVideosOnDisk();
    // Both lists must really hold something here, or the empty lists at the end would prove
    // nothing.
    ASSERT_EQ(ps.slideCount, 1);
    ASSERT_EQ(ps.videoCount, 1);

    // The two searches meet different faults: the slide folder is gone altogether, while the video
    // folder's name exists but cannot be listed as a folder.
    fs::remove_all(folder + "/Slides");
    writeFile(folder + "/Videos.tmp", "");
    fs::remove_all(folder + "/Videos");
    fs::rename(folder + "/Videos.tmp", folder + "/Videos");  // a plain file in the folder's place
    findSlidesOnDisk();
    findVideosOnDisk();
    EXPECT_EQ(slides(), std::vector<ExpectedEntry>{});
    EXPECT_EQ(videos(), std::vector<ExpectedEntry>{});
    // A folder that cannot be read counts as one without content, so the user is shown no message.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MediaDiscoveryTest, EveryFillStartsFromAnEmptyList) {
    for (const char* item : {"Slides/a.bmp", "Slides/b.jpg", "Videos/a.avi", "Videos/b.avi"}) make(item);
    findSlidesOnDisk();
    findVideosOnDisk();
    // Marks every slot of the array, not just the two in use, so that a flag surviving anywhere
    // can be noticed.
    for (ContentEntry& e : ps.slideList) e.played = 1;
    for (ContentEntry& e : ps.videoList) e.played = 1;
    // The first slide goes but the last video: b.jpg has to move from slot 1 to slot 0 and leave
    // slot 1 clean, while a.avi keeps its slot and only the tail must be cleared.
    fs::remove(folder + "/Slides/a.bmp");
    fs::remove(folder + "/Videos/b.avi");

    findSlidesOnDisk();
    findVideosOnDisk();
    // entries() also checks that played is 0 and that nothing is left past the count.
    EXPECT_EQ(slides(), std::vector<ExpectedEntry>{{"b.jpg"}});
    EXPECT_EQ(videos(), std::vector<ExpectedEntry>{{"a.avi"}});
}

// Each folder holds 600 files. The 300 BMP files take slide slots 0 to 299 and the JPEG files the
// other 200, s000 to s199. Videos v000 to v299 are followed by w000 in slot 300, so slot 498 holds
// w198. These exact names also show that sorting comes before the cut, whatever order the
// directory returns.
TEST_F(MediaDiscoveryTest, ListsStopAt500SlidesAnd499Videos) {
    char name[32];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof name, "Slides/s%03d.jpg", i);
        make(name);
        std::snprintf(name, sizeof name, "Slides/s%03d.bmp", i);
        make(name);
        std::snprintf(name, sizeof name, "Videos/v%03d.avi", i);
        make(name);
        std::snprintf(name, sizeof name, "Videos/w%03d.avi", i);
        make(name);
    }
    findSlidesOnDisk();
    findVideosOnDisk();
    ASSERT_EQ(ps.slideCount, 500);
    EXPECT_STREQ(ps.slideList[299].name, "s299.bmp");
    EXPECT_STREQ(ps.slideList[300].name, "s000.jpg");
    EXPECT_STREQ(ps.slideList[499].name, "s199.jpg");
    ASSERT_EQ(ps.videoCount, 499);
    EXPECT_STREQ(ps.videoList[498].name, "w198.avi");
    // The array still has this slot, but the folder search must leave it empty.
    EXPECT_EQ(ps.videoList[499].path[0], '\0');
}

// The 498 plain files leave room for one more entry, and "zz" sorts after all of them. Its first
// title takes slot 498 and the other two are dropped, so the limit may cut through a DVD.
TEST_F(MediaDiscoveryTest, DvdTitlesShareTheVideoLimit) {
    char name[32];
    for (int i = 0; i < 498; ++i) {
        std::snprintf(name, sizeof name, "Videos/v%03d.avi", i);
        make(name);
    }
    for (const char* vob : {"VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB"})
        make(std::string("Videos/zz/VIDEO_TS/") + vob);
    findVideosOnDisk();
    ASSERT_EQ(ps.videoCount, 499);
    EXPECT_STREQ(ps.videoList[498].name, "zz_0");
}

TEST_F(MediaDiscoveryTest, ItemWhosePathWouldNotFitIsSkippedNeverCut) {
    // Names chosen so that the full path is exactly 260 characters (kept) or
    // 261 (skipped), whatever the length of the temporary folder.
    const std::string slideFolder = ps.slidesFolder;
    // The 4 is the length of ".jpg". With a folder of 40 characters the name gets 216 letters, and
    // 40 + 216 + 4 makes 260.
    const std::string fits = std::string(260 - slideFolder.size() - 4, 'f') + ".jpg";
    const std::string tooLong = std::string(261 - slideFolder.size() - 4, 'g') + ".jpg";
    make("Slides/" + fits);
    make("Slides/" + tooLong);
    findSlidesOnDisk();
    EXPECT_EQ(slides(), std::vector<ExpectedEntry>{{fits}});

    const std::string videoFolder = ps.videosFolder;
    const std::string dvd = std::string(260 - videoFolder.size() - 22, 'd');  // + "/VIDEO_TS/VTS_01_1.VOB"
    make("Videos/" + dvd + "/VIDEO_TS/VTS_01_1.VOB");
    // One digit more than the file above, hence 261 characters: a title that does not fit is left
    // out without taking its DVD folder's other titles with it.
    make("Videos/" + dvd + "/VIDEO_TS/VTS_01_10.VOB");
    make("Videos/" + std::string(261 - videoFolder.size(), 'v'));
    findVideosOnDisk();
    EXPECT_EQ(videos(), (std::vector<ExpectedEntry>{{dvd + "_1", dvd + "/VIDEO_TS/VTS_01_1.VOB"}}));
}

TEST_F(MediaDiscoveryTest, ShutdownRequestStopsBothSearchesFromAdding) {
    for (const char* item :
         {"Slides/a.bmp", "Slides/b.jpg", "Videos/a.avi", "Videos/D/VIDEO_TS/VTS_01_1.VOB"})
        make(item);
    // Both folders hold items that would otherwise be listed, including a DVD title, so counts of
    // 0 can only be due to this request.
    ps.stopRequested = 1;
    findSlidesOnDisk();
    findVideosOnDisk();
    EXPECT_EQ(ps.slideCount, 0);
    EXPECT_EQ(ps.videoCount, 0);
}

// With its list flag on, a search takes its entries from the play order list file instead of the
// folder. Only the flag of the content in use counts: in the second case the alternate flag is set
// while standard content is active, and the folder is still searched. In the video results
// "s-listed.avi" precedes "s.avi" because '-' (0x2D) sorts before '.' (0x2E).
TEST_F(MediaDiscoveryTest, ContentInUseDecidesFolderAndList) {
    for (const char* item :
         {"Slides/s.bmp", "Slides/s-listed.jpg", "AltSlides/a.bmp", "AltSlides/a-listed.jpg", "Videos/s.avi",
          "Videos/s-listed.avi", "AltVideos/a.avi", "AltVideos/a-listed.avi"}) {
        make(item);
    }
    // All four list files exist in every case, so the flags alone can make the difference. Each
    // names one of the two files in its folder, which tells a list result from a folder result.
    writeFile(folder + "/Tovashel.ssl", "s-listed.jpg\r\n");
    writeFile(folder + "/Tovashel.asl", "a-listed.jpg\r\n");
    writeFile(folder + "/Tovashel.svl", "s-listed.avi\r\n");
    writeFile(folder + "/Tovashel.avl", "a-listed.avi\r\n");

    struct Case {
        int alternate;
        int standardList;
        int alternateList;
        std::vector<std::string> slides;
        std::vector<std::string> videos;
    } cases[] = {
        {0, 0, 0, {"s.bmp", "s-listed.jpg"}, {"s-listed.avi", "s.avi"}},
        {0, 0, 1, {"s.bmp", "s-listed.jpg"}, {"s-listed.avi", "s.avi"}},
        {0, 1, 1, {"s-listed.jpg"}, {"s-listed.avi"}},
        {1, 1, 0, {"a.bmp", "a-listed.jpg"}, {"a-listed.avi", "a.avi"}},
        {1, 0, 1, {"a-listed.jpg"}, {"a-listed.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alternate " << c.alternate << ", lists " << c.standardList << "/"
                                        << c.alternateList);
        ps.alternateActive = c.alternate;
        ps.USE_STANDARD_SLIDE_PLAYLIST = ps.USE_STANDARD_VIDEO_PLAYLIST = c.standardList;
        ps.USE_ALTERNATE_SLIDE_PLAYLIST = ps.USE_ALTERNATE_VIDEO_PLAYLIST = c.alternateList;
        // Chosen by the same switch as the search, because the stored paths begin with the folder
        // in use.
        const std::string slideFolder = c.alternate ? ps.altSlidesFolder : ps.slidesFolder;
        const std::string videoFolder = c.alternate ? ps.altVideosFolder : ps.videosFolder;
        findSlidesOnDisk();
        findVideosOnDisk();
        std::vector<std::string> slides, videos;
        for (const ExpectedEntry& e : entries(ps.slideList, ps.slideCount, slideFolder))
            slides.push_back(e.name);
        for (const ExpectedEntry& e : entries(ps.videoList, ps.videoCount, videoFolder))
            videos.push_back(e.name);
        EXPECT_EQ(slides, c.slides);
        EXPECT_EQ(videos, c.videos);
    }
    EXPECT_TRUE(boxes.empty());
}
