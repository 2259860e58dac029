// The manifest as the head office writes it and as a player reads it: a
// player must refuse every text that is not a whole manifest of safe paths,
// with a reason short enough for its log line.
#include <gtest/gtest.h>

#include <string>

#include "common/content_manifest.h"
#include "common/sha256.h"

namespace {

const std::string abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A manifest's text with a right end line for `fileLines` under the head.
std::string manifestOf(const std::string& fileLines, int count) {
    const std::string body = "Tovashel-Content 1\nversion v1\n" + fileLines;
    return body + "end " + std::to_string(count) + " " + sha256Hex(body) + "\n";
}

std::string fileLine(const std::string& path) { return "3 " + abcHash + " " + path + "\n"; }

}  // namespace

TEST(ContentManifest, WrittenSortedByPathWithItsEndLine) {
    ContentManifest manifest{"7",
                             {{0, emptyHash, "Tovashel.ssl"}, {0, emptyHash, "Slides/a.jpg"}, {3, abcHash, "AltVideos/x y.mp4"}}};
    const std::string expected =
        "Tovashel-Content 1\n"
        "version 7\n"
        "3 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad AltVideos/x y.mp4\n"
        "0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 Slides/a.jpg\n"
        "0 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 Tovashel.ssl\n"
        "end 3 3f95e982e88eb232f5f64a4377c62c7eaab1a2591b065c9470c64b8fa16c859a\n";
    EXPECT_EQ(manifestText(manifest), expected);

    const ManifestReading reading = readManifest(expected);
    ASSERT_TRUE(reading.ok) << reading.reason;
    EXPECT_EQ(reading.version, "7");
    EXPECT_EQ(reading.manifest.version, "7");
    ASSERT_EQ(reading.manifest.files.size(), 3u);
    EXPECT_EQ(reading.manifest.files[0].path, "AltVideos/x y.mp4");
    EXPECT_EQ(reading.manifest.files[0].size, 3u);
    EXPECT_EQ(reading.manifest.files[0].sha256, abcHash);
    EXPECT_EQ(reading.manifest.files[2].path, "Tovashel.ssl");
}

TEST(ContentManifest, AnEmptyContentIsAManifestToo) {
    const std::string text = manifestText({"empty", {}});
    EXPECT_EQ(text, "Tovashel-Content 1\nversion empty\nend 0 " + sha256Hex("Tovashel-Content 1\nversion empty\n") + "\n");
    const ManifestReading reading = readManifest(text);
    EXPECT_TRUE(reading.ok) << reading.reason;
    EXPECT_TRUE(reading.manifest.files.empty());
}

TEST(ContentManifest, RefusedWithItsReason) {
    const std::string good = manifestOf(fileLine("Slides/a.jpg") + fileLine("Videos/b.mp4"), 2);
    const std::string longVersion(101, 'v');
    struct Case {
        std::string text, reason, version;
    };
    for (const Case& c : {
             Case{"", "not whole", ""},
             Case{good.substr(0, good.size() - 1), "not whole", "v1"},
             Case{good.substr(0, good.find("end ")), "not whole", "v1"},
             Case{"Tovashel-Content 1\nvers", "not whole", ""},
             Case{"Tovashel-Content 2\nversion v1\nend 0 x\n", "unknown first line", ""},
             Case{"Tovashel-Content 1\r\nversion v1\r\n", "unknown first line", ""},
             Case{"Tovashel-Content 1\nVersion v1\nend 0 x\n", "bad version line", ""},
             Case{"Tovashel-Content 1\nversion \nend 0 x\n", "bad version line", ""},
             Case{"Tovashel-Content 1\nversion " + longVersion + "\nend 0 x\n", "bad version line", ""},
             Case{"Tovashel-Content 1\nversion a\tb\nend 0 x\n", "bad version line", ""},
             Case{manifestOf(fileLine("Slides/a.jpg"), 2), "end line does not match", "v1"},
             Case{good.substr(0, good.size() - 2) + "0\n", "end line does not match", "v1"},
             Case{"Tovashel-Content 1\nversion v1\nend\n", "end line does not match", "v1"},
             Case{good + "\n", "bytes after the end line", "v1"},
             Case{good + "junk", "bytes after the end line", "v1"},
             Case{manifestOf(fileLine("../x"), 1), "bad path: ../x", "v1"},
             Case{manifestOf(fileLine("Slides/../../x"), 1), "bad path: Slides/../../x", "v1"},
             Case{manifestOf(fileLine("/Slides/a.jpg"), 1), "bad path: /Slides/a.jpg", "v1"},
             Case{manifestOf(fileLine("Slides/a\tb.jpg"), 1), "bad path: Slides/a\\x09b.jpg", "v1"},
             Case{manifestOf(fileLine("Slides/a\\b.jpg"), 1), "bad path: Slides/a\\x5Cb.jpg", "v1"},
             Case{manifestOf(fileLine("Music/a.mp3"), 1), "bad path: Music/a.mp3", "v1"},
             Case{manifestOf(fileLine("slides/a.jpg"), 1), "bad path: slides/a.jpg", "v1"},
             Case{manifestOf(fileLine("Slides/a.jpg") + fileLine("Slides/a.jpg"), 2), "path twice: Slides/a.jpg", "v1"},
             Case{manifestOf(fileLine("Slides/a.jpg") + fileLine("Slides/b.jpg") + fileLine("Slides/a.jpg"), 3),
                  "path twice: Slides/a.jpg", "v1"},
             Case{manifestOf(fileLine("Slides/b.jpg") + fileLine("Slides/a.jpg"), 2), "not sorted: Slides/a.jpg", "v1"},
             Case{manifestOf(fileLine("Slides/a") + fileLine("Slides/a.jpg") + fileLine("Slides/a/b.jpg"), 3),
                  "path is also a folder: Slides/a", "v1"},
             Case{manifestOf("3 " + std::string(64, 'A') + " Slides/a.jpg\n", 1), "bad file line 3", "v1"},
             Case{manifestOf("3 " + abcHash.substr(1) + " Slides/a.jpg\n", 1), "bad file line 3", "v1"},
             Case{manifestOf(fileLine("Slides/a.jpg") + "+3 " + abcHash + " Slides/b.jpg\n", 2), "bad file line 4", "v1"},
             Case{manifestOf("03 " + abcHash + " Slides/a.jpg\n", 1), "bad file line 3", "v1"},
             Case{manifestOf("18446744073709551616 " + abcHash + " Slides/a.jpg\n", 1), "bad file line 3", "v1"},
             Case{manifestOf("3  " + abcHash + " Slides/a.jpg\n", 1), "bad file line 3", "v1"},
             Case{manifestOf("3 " + abcHash + "\n", 1), "bad file line 3", "v1"},
             Case{manifestOf("1125899906842625 " + abcHash + " Videos/big.mp4\n", 1), "size too large: Videos/big.mp4",
                  "v1"},
             Case{manifestOf("18446744073709551615 " + abcHash + " Videos/big.mp4\n", 1),
                  "size too large: Videos/big.mp4", "v1"},
             // Two halves of 2^64 once added up to 0 and passed the disk's check.
             Case{manifestOf("1125899906842624 " + abcHash + " Videos/a.mp4\n" + "1 " + emptyHash + " Videos/b.mp4\n", 2),
                  "total size too large", "v1"},
             Case{manifestOf(fileLine("Slides/a.jpg") + "4 " + abcHash + " Slides/b.jpg\n", 2),
                  "hash with two sizes: Slides/b.jpg", "v1"},
         }) {
        const ManifestReading reading = readManifest(c.text);
        EXPECT_FALSE(reading.ok) << c.text;
        EXPECT_EQ(reading.reason, c.reason) << c.text;
        EXPECT_EQ(reading.version, c.version) << c.text;
        EXPECT_TRUE(reading.manifest.files.empty()) << c.text;
    }
}

TEST(ContentManifest, TheLargestSizeReadsBack) {
    const ManifestReading reading = readManifest(manifestOf("1125899906842624 " + abcHash + " Videos/big.mp4\n", 1));
    ASSERT_TRUE(reading.ok) << reading.reason;
    EXPECT_EQ(reading.manifest.files[0].size, 1125899906842624u);
}

TEST(ContentPath, OnlyTheFourFoldersAndTheFourListsWithoutAWayOut) {
    struct Case {
        std::string path, why;  // why empty: accepted
    };
    std::string deep = "Slides";
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(200, 'n');
    for (const Case& c : {
             Case{"Slides/a.jpg", ""},
             Case{"AltSlides/sub/deeper/b c.bmp", ""},
             Case{"Videos/caf\xC3\xA9.mp4", ""},
             Case{"AltVideos/..x.mp4", ""},
             Case{"Tovashel.ssl", ""},
             Case{"Tovashel.avl", ""},
             Case{"", "empty"},
             Case{"/Slides/a.jpg", "absolute"},
             Case{"Slides/a\x7F.jpg", "a control character"},
             Case{"Slides\\a.jpg", "a backslash"},
             Case{"Slides/", "an empty name"},
             Case{"Slides//a.jpg", "an empty name"},
             Case{"Slides/./a.jpg", "a \".\" component"},
             Case{"Slides/..", "a \"..\" component"},
             Case{"Slides/" + std::string(256, 'n'), "a name longer than 255 bytes"},
             Case{deep, "longer than 1024 bytes"},
             Case{"Slides", "neither in Slides, AltSlides, Videos or AltVideos nor one of the four lists"},
             Case{"Tovashel.SSL", "neither in Slides, AltSlides, Videos or AltVideos nor one of the four lists"},
             Case{"Tovashel.ssl/a", "neither in Slides, AltSlides, Videos or AltVideos nor one of the four lists"},
             Case{"Tovashel.Set", "neither in Slides, AltSlides, Videos or AltVideos nor one of the four lists"},
             Case{"VIDEOS/a.mp4", "neither in Slides, AltSlides, Videos or AltVideos nor one of the four lists"},
         }) {
        std::string why;
        EXPECT_EQ(isContentPath(c.path, why), c.why.empty()) << c.path;
        if (!c.why.empty()) {
            EXPECT_EQ(why, c.why) << c.path;
        }
    }
}
