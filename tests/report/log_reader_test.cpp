// The show and program logs as the players write them, and the faults the
// server's copies carry: cut uploads, copies sent twice, files of another kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/core/log_reader.h"

namespace {

const std::string kHeader = "Video Player Log For Site Main Street\r\n";

std::vector<std::string> texts(const LogChunk& chunk) {
    std::vector<std::string> out;
    for (const LogLine& line : chunk.lines) out.push_back(isoDay(line.day) + " " + clockTime(line.second) + " " + line.text);
    return out;
}

}  // namespace

TEST(LogReader, ReadsEachStampedLineWithItsDayAndTime) {
    const LogChunk chunk = readLogChunk(
        LogKind::Show, kHeader + "12/31/26 23:59:59 clip one.mp4\r\n01/01/27 00:00:05 slide.jpg\r\n", 1);
    EXPECT_EQ(texts(chunk), (std::vector<std::string>{"2026-12-31 23:59:59 clip one.mp4", "2027-01-01 00:00:05 slide.jpg"}));
    EXPECT_EQ(chunk.linesRead, 3);
    EXPECT_FALSE(chunk.foreign);
    EXPECT_TRUE(chunk.faults.empty());
}

// An upload under way ends anywhere: the part after the last line end is
// left for the next run, which reads on from the consumed offset.
TEST(LogReader, LineWithoutItsEndIsLeftForLater) {
    const std::string whole = kHeader + "12/14/26 09:00:00 a.jpg\r\n";
    const LogChunk chunk = readLogChunk(LogKind::Show, whole + "12/14/26 09:00:1", 1);
    EXPECT_EQ(chunk.consumed, whole.size());
    EXPECT_EQ(texts(chunk), (std::vector<std::string>{"2026-12-14 09:00:00 a.jpg"}));

    const LogChunk rest = readLogChunk(LogKind::Show, "12/14/26 09:00:10 b.jpg\r\n", 3);
    EXPECT_EQ(texts(rest), (std::vector<std::string>{"2026-12-14 09:00:10 b.jpg"}));
}

TEST(LogReader, FaultyLinesAreSkippedAndNamed) {
    struct Case {
        const char* line;
    };
    for (const Case& c : {Case{"12/14/26 09:0"}, Case{"13/14/26 09:00:00 month.jpg"}, Case{"02/30/26 09:00:00 day.jpg"},
                          Case{"12/14/26 24:00:00 hour.jpg"}, Case{"12/14/26 09:00:00 "}, Case{"12-14-26 09:00:00 x.jpg"},
                          Case{"12/14/26 09:00:00 bell\x07.jpg"}, Case{"plain text"}}) {
        const LogChunk chunk = readLogChunk(LogKind::Show, kHeader + c.line + "\r\n12/14/26 10:00:00 ok.jpg\r\n", 1);
        EXPECT_EQ(texts(chunk), (std::vector<std::string>{"2026-12-14 10:00:00 ok.jpg"})) << c.line;
        EXPECT_EQ(chunk.faults, (std::vector<std::string>{"line 2: not a log line, skipped"})) << c.line;
    }
}

// The player appends its upload: after a cut upload the whole copy follows
// the part the server kept, and the part's last line fuses with the header.
TEST(LogReader, CopySentAgainCountsOnlyFromItsHeader) {
    const LogChunk chunk = readLogChunk(LogKind::Show,
                                        kHeader + "12/14/26 09:00:00 a.jpg\r\n12/14/26 09:00:1" + kHeader +
                                            "12/14/26 09:00:00 a.jpg\r\n12/14/26 09:00:10 b.jpg\r\n",
                                        1);
    EXPECT_TRUE(chunk.restarted);
    EXPECT_EQ(texts(chunk), (std::vector<std::string>{"2026-12-14 09:00:00 a.jpg", "2026-12-14 09:00:10 b.jpg"}));
}

// A site names its items: an item named like a header is an item, and only a
// header by itself (or after a stamp cut short) starts the file again.
TEST(LogReader, OnlyAHeaderByItselfStartsTheFileAgain) {
    struct Case {
        LogKind kind;
        std::string line;
        bool restarts;
    };
    for (const Case& c : {Case{LogKind::Show, "12/14/26 09:00:05 Video Player Log For Site Main Street", false},
                          Case{LogKind::Show, "12/14/26 09:00:05 x Video Player Log For Site Main Street", false},
                          Case{LogKind::Show, "junk Video Player Log For Site Main Street", false},
                          Case{LogKind::Show, "Video Player Log For Site Main Street", true},
                          Case{LogKind::Show, "12/14/Video Player Log For Site Main Street", true},
                          Case{LogKind::Program, "12/14/26 09:00:05 Video Player Log", false},
                          Case{LogKind::Program, "Video Player Log", true}}) {
        const std::string header = c.kind == LogKind::Show ? kHeader : "Video Player Log\r\n";
        const LogChunk chunk =
            readLogChunk(c.kind, header + "12/14/26 09:00:00 a.jpg\r\n" + c.line + "\r\n12/14/26 09:00:10 b.jpg\r\n", 1);
        EXPECT_EQ(chunk.restarted, c.restarts) << c.line;
        EXPECT_EQ(chunk.lines.size(), c.restarts ? 1u : 2u + (c.line.substr(0, 9) == "12/14/26 " ? 1u : 0u)) << c.line;
    }
}

// An item name is at most 1,024 bytes, with or without the line's CR.
TEST(LogReader, TextOverAFileNamesLengthIsSkipped) {
    const std::string stamp = "12/14/26 09:00:00 ";
    for (const char* end : {"\r\n", "\n"}) {
        const LogChunk chunk = readLogChunk(LogKind::Show, kHeader + stamp + std::string(1024, 'a') + end + stamp +
                                                               std::string(1025, 'b') + end, 1);
        ASSERT_EQ(chunk.lines.size(), 1u);
        EXPECT_EQ(chunk.lines[0].text, std::string(1024, 'a'));
        EXPECT_EQ(chunk.faults, (std::vector<std::string>{"line 3: longer than 1024 bytes after its stamp, skipped"}));
    }
}

TEST(LogReader, FileOfAnotherKindIsNotRead) {
    struct Case {
        LogKind kind;
        std::string bytes;
    };
    for (const Case& c : {Case{LogKind::Show, "Video Player Log\r\n12/14/26 09:00:00 BOJ\r\n"},
                          Case{LogKind::Program, kHeader + "12/14/26 09:00:00 a.jpg\r\n"},
                          Case{LogKind::Show, "\x89PNG\r\n\x1a\n"}}) {
        const LogChunk chunk = readLogChunk(c.kind, c.bytes, 1);
        EXPECT_TRUE(chunk.foreign) << c.bytes;
        EXPECT_TRUE(chunk.lines.empty()) << c.bytes;
    }
}

TEST(LogReader, FailureLinesOfTheProgramLog) {
    struct Case {
        const char* text;
        bool failure;
    };
    for (const Case& c : {Case{"ftpConnect Got An Exception Connection refused", true},
                          Case{"FTP File Transfer Failed on /home/a/Logs/VidShows-20261213.Log", true},
                          Case{"Log /x Cannot Be Written Since 12/14/26 09:00:00, No space left on device", true},
                          Case{"BOJ  v1.0.0.1", false}, Case{"Auto Transfer Completed", false}}) {
        EXPECT_EQ(isFailureLine(c.text), c.failure) << c.text;
    }
}
