#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "player/base/player_state.h"
#include "player/life_cycle/life_cycle.h"
#include "support/core_fixture.h"

namespace fs = std::filesystem;

namespace {

class CatalogueStartTest : public CoreTest {
protected:
    std::vector<std::string> captions;

    void SetUp() override {
        CoreTest::SetUp();
        changeSeams([this](Seams& seams) {
            seams.splashCaption = [this](const char* caption) { captions.push_back(caption); };
        });
    }

    // A settings file that passes validation, with `changes` applied.
    void writeSettings(const std::map<std::string, std::string>& changes) const {
        std::map<std::string, std::string> settings = {
            {"SITE_ID_STRING", "Lobby"},
            {"DEBUG_LOGGING", "N"},
            {"ENABLE_SHOW_LOGGING", "N"},
            {"START_MINIMIZED", "N"},
            {"STARTUP_DELAY", "3"},
            {"AUTO_TRANSFER_MODE", "0"},
            {"DISPLAY_ON_MONITOR", "0"},
            {"DISPLAY_BORDER_TOP_BOTTOM", "0"},
            {"DISPLAY_BORDER_LEFT_RIGHT", "0"},
            {"SLIDE_SHOW", "10"},
            {"USE_STANDARD_SLIDE_PLAYLIST", "N"},
            {"USE_ALTERNATE_SLIDE_PLAYLIST", "N"},
            {"VIDEO_SHOW", "5"},
            {"USE_STANDARD_VIDEO_PLAYLIST", "N"},
            {"USE_ALTERNATE_VIDEO_PLAYLIST", "N"},
            {"MAX_MOVIE_TIME", "20"},
            {"ALTERNATE_SHOW_START_HOUR", "-1"},
            {"ALTERNATE_SHOW_END_HOUR", "-1"},
            {"USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS", "N"},
            {"FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE", "N"},
        };
        for (const auto& [key, value] : changes) settings[key] = value;
        std::string content;
        for (const auto& [key, value] : settings) content += key + "=" + value + "\r\n";
        writeFile(folder + "/Tovashel.Set", content);
    }

    void make(const std::string& relative) const {
        fs::create_directories(fs::path(folder + "/" + relative).parent_path());
        std::ofstream(folder + "/" + relative);
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes) texts.push_back(box.text);
        return texts;
    }
};

}  // namespace

TEST_F(CatalogueStartTest, EnabledButEmptyListEndsWithOneAfterTheWholeStep) {
    writeSettings({{"USE_ALTERNATE_SLIDE_PLAYLIST", "Y"}});
    make("Slides/a.jpg");
    make("Videos/movie.avi");
    make("AltSlides/b.jpg");
    writeFile(folder + "/Tovashel.asl", "#only a comment\r\n");

    EXPECT_EQ(startUp(), 1);

    const std::string message = "Slide Show Active and No Slide Files Found in " + folder + "/AltSlides/";
    ASSERT_EQ(boxTexts(), std::vector<std::string>{message});
    EXPECT_EQ(boxes[0].kind, 0);
    EXPECT_NE(boxes[0].logAtBox.back(), message) << "the box comes before the log line";
    const std::vector<std::string> log = programLogTexts();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], message);
    EXPECT_EQ(log.back(),
              "Startup Slides=10, SSL=0, ASL=1, Videos=5, SVL=0, AVL=0, Alt Time Start=-1 End=-1");
    // The rest of the step still ran: delay, minutes into seconds, and the
    // folder search of the standard content.
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000, 1000})) << "the start-up delay";
    EXPECT_EQ(ps.VIDEO_SHOW, 300);
    EXPECT_EQ(ps.slideCount, 1);
    EXPECT_STREQ(ps.slideList[0].name, "a.jpg");
    EXPECT_EQ(ps.videoCount, 1);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Read Configuration From Disk", "Checking For Required Information",
                                        "Finding Videos On Disk", "Finding Slides On Disk"}));
}

TEST_F(CatalogueStartTest, EnabledListsAreCheckedInOrderAvlSvlSslAsl) {
    writeSettings({{"USE_STANDARD_VIDEO_PLAYLIST", "Y"},
                   {"USE_ALTERNATE_VIDEO_PLAYLIST", "Y"},
                   {"USE_STANDARD_SLIDE_PLAYLIST", "Y"},
                   {"USE_ALTERNATE_SLIDE_PLAYLIST", "Y"}});

    EXPECT_EQ(startUp(), 1);

    const std::string f = folder;
    auto listMessages = [&](const char* reader, const char* file, const std::string& empty) {
        return std::vector<std::string>{std::string(reader) + ", " + f + "/" + file + " failed to open",
                                        "Creating Config File " + f + "/" + file, empty};
    };
    std::vector<std::string> expected;
    for (const auto& part :
         {listMessages("readAltVideoListFromDisk", "Tovashel.avl",
                       "Video Show Active and No Video Files Found in " + f + "/AltVideos/"),
          listMessages("readStdVideoListFromDisk", "Tovashel.svl",
                       "Video Show Active and No Video Files Found in " + f + "/Videos/"),
          listMessages("readStdSlideListFromDisk", "Tovashel.ssl",
                       "Slide Show Active and No Slide Files Found in " + f + "/Slides/"),
          listMessages("readAltSlideListFromDisk", "Tovashel.asl",
                       "Slide Show Active and No Slide Files Found in " + f + "/AltSlides/")}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // The fills read the standard lists again, now samples, without a word;
    // then the media check stops start-up before the delay.
    expected.push_back("Slide Show Active and No .BMP or .JPG Files Found in " + f + "/Slides/");
    EXPECT_EQ(boxTexts(), expected);
    EXPECT_TRUE(sleeps.empty());
    for (const char* file : {"Tovashel.avl", "Tovashel.svl", "Tovashel.ssl", "Tovashel.asl"}) {
        EXPECT_TRUE(fs::exists(folder + "/" + file)) << file;
    }
}

TEST_F(CatalogueStartTest, ListsWithContentFillTheStandardContentAndStartUpGoesOn) {
    writeSettings({{"USE_STANDARD_VIDEO_PLAYLIST", "Y"}, {"USE_ALTERNATE_SLIDE_PLAYLIST", "N"}});
    for (const char* item :
         {"Videos/a.avi", "Videos/b.avi", "Slides/b.bmp", "Slides/a.jpg", "AltSlides/c.jpg"}) {
        make(item);
    }
    writeFile(folder + "/Tovashel.svl", "b.avi\r\nb.avi\r\n");

    EXPECT_EQ(startUp(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    ASSERT_EQ(ps.videoCount, 2);
    EXPECT_STREQ(ps.videoList[1].name, "b.avi");
    EXPECT_EQ(std::string(ps.videoList[1].path), folder + "/Videos/b.avi");
    ASSERT_EQ(ps.slideCount, 2);
    EXPECT_STREQ(ps.slideList[0].name, "b.bmp");
    EXPECT_STREQ(ps.slideList[1].name, "a.jpg");
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000, 1000})) << "the start-up delay";
}
