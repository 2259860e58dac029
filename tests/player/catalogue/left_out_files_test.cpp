// The files a folder search leaves out, named to the operator: which lines,
// how often, and what the status's last failure says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "player/base/player_state.h"
#include "player/base/show_tally.h"
#include "player/catalogue/file_fault.h"
#include "player/catalogue/left_out_files.h"
#include "player/catalogue/media_discovery.h"

namespace fs = std::filesystem;

namespace {

class LeftOutFilesTest : public CatalogueTest {
protected:
    // The program log's lines written since the last call.
    std::vector<std::string> newLines() {
        std::vector<std::string> all = fs::exists(ps.programLogPath) ? programLogTexts() : std::vector<std::string>{};
        std::vector<std::string> fresh(all.begin() + std::min(seen, all.size()), all.end());
        seen = all.size();
        return fresh;
    }
    size_t seen = 1;  // the header
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST_F(LeftOutFilesTest, EachFileLeftOutIsNamedOnceWhileItStays) {
    for (const char* name : {"logo.png", "anim.gif", "photo.webp", "photo.jpeg", "PHOTO2.JFIF", "a.jpg", "b.BMP",
                             "Thumbs.db", ".hidden", "desktop.ini", "old/"}) {
        make(std::string("Slides/") + name);
    }
    findSlidesOnDisk();
    EXPECT_EQ(ps.slideCount, 2);
    const std::vector<std::string> named{"Slides: anim.gif is not a BMP or JPEG picture, not shown",
                                         "Slides: logo.png is not a BMP or JPEG picture, not shown",
                                         "Slides: photo.jpeg is not shown, only names ending .bmp or .jpg are",
                                         "Slides: photo.webp is not a BMP or JPEG picture, not shown",
                                         "Slides: PHOTO2.JFIF is not shown, only names ending .bmp or .jpg are"};
    EXPECT_EQ(newLines(), named);
    EXPECT_EQ(showTally().lastFailure, named.back());
    EXPECT_EQ(showTally().failuresToday, 0) << "nothing failed to show";

    findSlidesOnDisk();
    EXPECT_EQ(newLines(), std::vector<std::string>{}) << "the next search repeats nothing";

    // Gone and back: named again; a new file alone is named.
    fs::remove(folder + "/Slides/logo.png");
    findSlidesOnDisk();
    make("Slides/logo.png");
    make("Slides/menu.pdf");
    findSlidesOnDisk();
    EXPECT_EQ(newLines(), (std::vector<std::string>{"Slides: logo.png is not a BMP or JPEG picture, not shown",
                                                    "Slides: menu.pdf is not a BMP or JPEG picture, not shown"}));

    // The alternate folder is named as such and remembered apart.
    ps.alternateActive = 1;
    make("AltSlides/night.png");
    findSlidesOnDisk();
    EXPECT_EQ(newLines(), std::vector<std::string>{"AltSlides: night.png is not a BMP or JPEG picture, not shown"});
}

TEST_F(LeftOutFilesTest, ASearchNamesAFewAndCountsTheRest) {
    for (int i = 1; i <= kLeftOutNamedPerSearch + 3; ++i) make("Slides/p" + std::to_string(i) + ".png");
    findSlidesOnDisk();
    const std::vector<std::string> lines = newLines();
    ASSERT_EQ(lines.size(), size_t(kLeftOutNamedPerSearch + 1));
    EXPECT_EQ(lines[0], "Slides: p1.png is not a BMP or JPEG picture, not shown");
    EXPECT_EQ(lines.back(), "Slides: 3 more files left out, not shown");
    findSlidesOnDisk();
    EXPECT_EQ(newLines(), std::vector<std::string>{}) << "the counted ones are not named later one by one";
}

TEST_F(LeftOutFilesTest, AFolderOverTheListsSizeSaysHowManyWereLeftOut) {
    struct Case {
        const char* folderName;
        int files;
        int fitting;
        const char* line;
    } cases[] = {
        {"Slides", 600, kContentCapacity, "Slides: Max Files 500 Reached, Balance Discarded, 100 files not shown"},
        {"Videos", 510, kMaxFoundVideos, "Videos: Max Files 499 Reached, Balance Discarded, 11 files not shown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderName);
        const bool slides = std::string(c.folderName) == "Slides";
        // Half BMP, half JPEG: the two searches' overflow add up.
        for (int i = 0; i < c.files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%04d.%s", i, i % 2 ? "jpg" : "bmp");
            make(std::string(c.folderName) + "/" + name);
        }
        const auto search = [&] { slides ? findSlidesOnDisk() : findVideosOnDisk(); };
        search();
        EXPECT_EQ(slides ? ps.slideCount.load() : ps.videoCount.load(), c.fitting);
        EXPECT_EQ(newLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(showTally().lastFailure, c.line);
        search();
        EXPECT_EQ(newLines(), std::vector<std::string>{}) << "once while it stays so";
        make(std::string(c.folderName) + "/9999.jpg");
        search();
        const std::vector<std::string> after = newLines();
        ASSERT_EQ(after.size(), 1u) << "a new count is told";
        EXPECT_NE(after[0].find(std::to_string(c.files - c.fitting + 1) + " files not shown"), std::string::npos)
            << after[0];
    }
}

TEST_F(LeftOutFilesTest, AFilesFaultIsToldFromItsOwnBytes) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
    const std::string webp("RIFF\x24\0\0\0WEBPVP8 ", 16);
    struct Case {
        const char* name;
        std::string bytes;  // "-": no file
        const char* expected;
        const char* reason;
    } cases[] = {
        {"p.jpg", png, "JPEG", "a PNG picture under a .jpg name"},
        {"w.JPG", webp, "JPEG", "a WebP picture under a .JPG name"},
        {"g.jpg", "GIF89a\x01\0\x01\0", "JPEG", "a GIF picture under a .jpg name"},
        {"j.bmp", jpeg, "BMP", "a JPEG picture under a .bmp name"},
        {"h.jpg", std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "JPEG", "a HEIC picture under a .jpg name"},
        {"ok.jpg", jpeg, "JPEG", ""},
        {"noise.jpg", "just some words in a file", "JPEG", ""},
        {"empty.jpg", "", "JPEG", "empty file"},
        {"gone.jpg", "-", "JPEG", "No such file or directory"},
        {"p.mp4", png, "", "a PNG picture, not a video"},
        {"clip.mp4", std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        if (c.bytes != "-") writeBytes(path, c.bytes);
        EXPECT_EQ(fileFaultReason(path, c.expected), c.reason);
    }
}
