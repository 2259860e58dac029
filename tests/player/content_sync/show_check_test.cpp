// A new set against the show the site runs: the catalogue's rules applied to
// the set's paths, so that a set the show would find empty is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/content_manifest.h"
#include "player/base/player_state.h"
#include "player/content_sync/show_check.h"
#include "support/core_fixture.h"

namespace {

// Runs a table of file sets through showWithoutItems and compares the text it returns. Each row
// first sets the shared player state, then builds a manifest from its paths and answers requests
// for list files from its own map. An empty result means that no show was found without items.
class ShowCheckTest : public CoreTest {};

TEST_F(ShowCheckTest, SetIsEmptyForAShowWhoseFolderOrListFindsNothing) {
    const std::string kNoSlides = "no slides for SLIDE_SHOW", kNoVideos = "no videos for VIDEO_SHOW";
    struct Case {
        const char* what;
        // Zero switches a show off, while -1 (continuous) counts as on. An alternateStart of -1
        // leaves the alternate folder out; with 22, AltSlides needs a picture as well as Slides.
        int slideShow, videoShow, alternateStart;
        bool slideList, videoList;
        std::vector<std::string> paths;
        // Text of each list file, keyed by its path in the set. In the row whose list names a file
        // of the set, the heading and the blank line are passed over and a.jpg matches in spite of
        // its trailing space.
        std::map<std::string, std::string> lists;
        std::string expected;
    } cases[] = {
        {"a picture", 10, 0, -1, false, false, {"Slides/a.jpg"}, {}, ""},
        {"a bitmap in capitals", 10, 0, -1, false, false, {"Slides/A.BMP"}, {}, ""},
        {"videos only", 10, 0, -1, false, false, {"Videos/x.mp4"}, {}, kNoSlides},
        {"no picture type", 10, 0, -1, false, false, {"Slides/a.png"}, {}, kNoSlides},
        {"a picture in a subfolder", 10, 0, -1, false, false, {"Slides/sub/a.jpg"}, {}, kNoSlides},
        {"the list the site plays by is missing", 10, 0, -1, true, false, {"Slides/a.jpg"}, {}, kNoSlides},
        {"the list names a file of the set", 10, 0, -1, true, false, {"Slides/a.jpg", "Tovashel.ssl"},
         {{"Tovashel.ssl", "#Slide Play Order List\r\n\r\na.jpg \r\n"}}, ""},
        {"the list names only files the set lacks", 10, 0, -1, true, false, {"Slides/a.jpg", "Tovashel.ssl"},
         {{"Tovashel.ssl", "b.jpg\r\n../Slides/a.jpg\r\n"}}, kNoSlides},
        {"the alternate folder is empty", 10, 0, 22, false, false, {"Slides/a.jpg"}, {}, kNoSlides},
        {"both folders hold a picture", 10, 0, 22, false, false, {"AltSlides/n.jpg", "Slides/a.jpg"}, {}, ""},
        {"continuous videos", 0, -1, -1, false, false, {"Videos/x.mp4"}, {}, ""},
        {"a DVD's title", 0, 5, -1, false, false, {"Videos/Concert/video_ts/VTS_01_1.VOB"}, {}, ""},
        {"only a thumbnail file", 0, -1, -1, false, false, {"Videos/Thumbs.db", "Videos/.hidden"}, {}, kNoVideos},
        {"slides but no videos", 10, 5, -1, false, false, {"Slides/a.jpg"}, {}, kNoVideos},
        {"a video list naming a video", 0, -1, -1, false, true, {"Tovashel.svl", "Videos/x.mp4"},
         {{"Tovashel.svl", "x.mp4\n"}}, ""},
        {"no show at all", 0, 0, -1, true, true, {}, {}, ""},
    };
    for (const Case& c : cases) {
        ps.SLIDE_SHOW = c.slideShow;
        ps.VIDEO_SHOW = c.videoShow;
        ps.ALTERNATE_SHOW_START_HOUR = c.alternateStart;
        ps.USE_STANDARD_SLIDE_PLAYLIST = ps.USE_ALTERNATE_SLIDE_PLAYLIST = c.slideList ? 1 : 0;
        ps.USE_STANDARD_VIDEO_PLAYLIST = ps.USE_ALTERNATE_VIDEO_PLAYLIST = c.videoList ? 1 : 0;
        ContentManifest manifest{"v1", {}};
        // Size and hash are the same filler for each file, so only the path can decide the result.
        for (const std::string& path : c.paths) manifest.files.push_back({1, std::string(64, 'a'), path});
        // Takes the place of reading a list from disk: a list the row gives no text for comes back
        // empty.
        const std::string found = showWithoutItems(manifest, [&](const std::string& list) {
            const auto it = c.lists.find(list);
            return it == c.lists.end() ? std::string() : it->second;
        });
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

}  // namespace
