// The command file as the head office writes it and a player reads it: a
// line that cannot be read is refused with its number and the rest still
// count, a file that is not text is refused whole, and a line still being
// written is left for the next read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_file.h"

namespace {

const std::string header = "Tovashel-Commands 1\n";

// "<id> <command text>" per command, "<line>:<id>:<reason>" per refusal.
std::vector<std::string> summary(const CommandFileReading& reading) {
    std::vector<std::string> lines;
    for (const Command& c : reading.commands) lines.push_back(std::to_string(c.id) + " " + commandText(c));
    for (const RefusedCommandLine& r : reading.refused) {
        lines.push_back(std::to_string(r.line) + ":" + std::to_string(r.id) + ":" + r.reason + ": " + r.shown);
    }
    return lines;
}

}  // namespace

TEST(CommandFile, EveryCommandReadWithItsArgument) {
    const std::string text = header +
                             "# the morning's requests\n"
                             "\n"
                             "1 2027-01-05T09:30Z status-now\n"
                             "2 2027-01-05T09:30Z upload-logs\n"
                             "3 2027-01-05T09:31Z check-content\n"
                             "4 2027-01-05T09:31Z reload\n"
                             "5 2027-01-05T09:32Z restart\n"
                             "7 2027-01-05T09:40Z show Slides/Closed today.jpg until 2027-01-05T18:00\n"
                             "12 2027-01-05T17:00Z clear\n"
                             "13 status-now\n";  // as a hand may write it, without the time
    const CommandFileReading reading = readCommandFile(text);
    EXPECT_EQ(reading.refusal, "");
    const std::vector<std::string> expected = {
        "1 status-now", "2 upload-logs", "3 check-content", "4 reload", "5 restart",
        "7 show Slides/Closed today.jpg until 2027-01-05T18:00", "12 clear", "13 status-now",
    };
    EXPECT_EQ(summary(reading), expected);
    ASSERT_EQ(reading.commands.size(), 8u);
    EXPECT_FALSE(reading.commands[7].dated);
    EXPECT_EQ(commandLine(reading.commands[7]), "13 status-now\n");
    const Command& show = reading.commands[5];
    EXPECT_EQ(show.path, "Slides/Closed today.jpg");
    EXPECT_EQ(minuteText(show.until), "2027-01-05T18:00");
    EXPECT_EQ(minuteText(show.written), "2027-01-05T09:40");
    EXPECT_EQ(commandLine(show), "7 2027-01-05T09:40Z show Slides/Closed today.jpg until 2027-01-05T18:00\n");
    for (const Command& c : reading.commands) {
        EXPECT_EQ(readCommandFile(header + commandLine(c)).commands.size(), 1u) << commandLine(c);
    }
}

TEST(CommandFile, ABadLineIsRefusedWithItsNumberAndTheRestAreRead) {
    struct Case {
        const char* line;
        const char* expected;  // as summary writes the refusal; the id 9 line follows it
    };
    const Case cases[] = {
        {"x1 2027-01-05T09:30Z reload", "3:0:bad id: x1 2027-01-05T09:30Z reload"},
        {"05 2027-01-05T09:30Z reload", "3:0:bad id: 05 2027-01-05T09:30Z reload"},
        {"1234567890123456 2027-01-05T09:30Z reload", "3:0:bad id: 1234567890123456 2027-01-05T09:30Z reload"},
        {"3 2027-01-05T09:30Z reload", "3:0:id not above the line before: 3 2027-01-05T09:30Z reload"},
        {"4", "3:4:no command: 4"},
        {"4 2027-01-05T09:30Z", "3:4:no command: 4 2027-01-05T09:30Z"},
        {"4 2027-01-05 reload", "3:4:bad written time: 4 2027-01-05 reload"},
        {"4 2027-02-29T09:30Z reload", "3:4:bad written time: 4 2027-02-29T09:30Z reload"},
        {"4 2027-01-05T09:30 reload", "3:4:bad written time: 4 2027-01-05T09:30 reload"},
        {"4 2027-01-05T09:30Z reboot", "3:4:unknown command: 4 2027-01-05T09:30Z reboot"},
        {"4 2027-01-05T09:30Z RELOAD", "3:4:unknown command: 4 2027-01-05T09:30Z RELOAD"},
        {"4 2027-01-05T09:30Z reload now", "3:4:no argument taken: 4 2027-01-05T09:30Z reload now"},
        {"4 2027-01-05T09:30Z show Slides/a.jpg",
         "3:4:show needs PATH until YYYY-MM-DDTHH:MM: 4 2027-01-05T09:30Z show Slides/a.jpg"},
        {"4 2027-01-05T09:30Z show Slides/a.jpg until 2027-01-05T24:00",
         "3:4:bad until time: 4 2027-01-05T09:30Z show Slides/a.jpg until 2027-01-05T24:00"},
        {"4 2027-01-05T09:30Z show ../etc/passwd until 2027-01-05T18:00",
         "3:4:bad path: a \"..\" component: 4 2027-01-05T09:30Z show ../etc/passwd until 2027-01-05T18:00"},
        {"4 2027-01-05T09:30Z show /bin/sh until 2027-01-05T18:00",
         "3:4:bad path: absolute: 4 2027-01-05T09:30Z show /bin/sh until 2027-01-05T18:00"},
        {"4 2027-01-05T09:30Z show Tovashel.ssl until 2027-01-05T18:00",
         "3:4:bad path: a list, not a slide or video: 4 2027-01-05T09:30Z show Tovashel.ssl until 2027-01-05T18:00"},
        {"4 2027-01-05T09:30Z reload\r", "3:4:a control character: 4 2027-01-05T09:30Z reload\\x0D"},
        {"4 2027-01-05T09:30Z\treload", "3:4:a control character: 4 2027-01-05T09:30Z\\x09reload"},
        {"4 2027-01-05T09:30Z show Slides/a\x1b[2J.jpg until 2027-01-05T18:00",
         "3:4:a control character: 4 2027-01-05T09:30Z show Slides/a\\x1B[2J.jpg until 2027-01-05T18:00"},
    };
    for (const Case& c : cases) {
        const std::string text = header + "3 2027-01-05T09:00Z status-now\n" + c.line + "\n9 2027-01-05T09:50Z clear\n";
        const CommandFileReading reading = readCommandFile(text);
        EXPECT_EQ(reading.refusal, "") << c.line;
        const std::vector<std::string> expected = {"3 status-now", "9 clear", c.expected};
        EXPECT_EQ(summary(reading), expected) << c.line;
    }
}

TEST(CommandFile, AFileThatIsNotACommandFileIsRefusedWhole) {
    struct Case {
        std::string text;
        const char* refusal;
    };
    const std::string line = "1 2027-01-05T09:30Z reload\n";
    std::string longest = header;
    while (longest.size() + 2 <= kLongestCommandFile) longest += "#\n";
    longest.resize(kLongestCommandFile, '#');
    const Case cases[] = {
        {"", "not whole"},
        {"Tovashel-Commands 1", "not whole"},
        {"Tovashel-Commands 2\n" + line, "unknown first line"},
        {"Tovashel-Commands 1\r\n" + line, "unknown first line"},
        {"\xEF\xBB\xBF" + header + line, "unknown first line"},
        {header + "1 2027-01-05T09:30Z show Slides/caf\xE9.jpg until 2027-01-05T18:00\n", "not UTF-8"},
        {header + "# \xC0\xAF overlong\n" + line, "not UTF-8"},
        {longest + "\n", "longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        const CommandFileReading reading = readCommandFile(c.text);
        EXPECT_EQ(reading.refusal, c.refusal) << c.text.substr(0, 80);
        EXPECT_TRUE(reading.commands.empty());
        EXPECT_TRUE(reading.refused.empty());
    }
    EXPECT_EQ(readCommandFile(longest).refusal, "") << "the bound itself is allowed";
}

TEST(CommandFile, ALastLineWithoutItsEndWaitsForTheNextRead) {
    const std::string text = header + "1 2027-01-05T09:30Z reload\n2 2027-01-05T09:31Z show Slides/a.jpg until 2027-0";
    const CommandFileReading reading = readCommandFile(text);
    EXPECT_EQ(summary(reading), std::vector<std::string>{"1 reload"});
}

TEST(CommandFile, MinutesAreCountedAcrossMonthsAndLeapDays) {
    CommandMinute a, b;
    ASSERT_TRUE(readMinute("2028-02-28T23:30", a));
    ASSERT_TRUE(readMinute("2028-03-01T00:30", b));
    EXPECT_EQ(minutesSinceEpoch(b) - minutesSinceEpoch(a), 24 * 60 + 60);
    EXPECT_TRUE(readMinute("2028-02-29T00:00", a));
    EXPECT_FALSE(readMinute("2027-02-29T00:00", a));
    EXPECT_FALSE(readMinute("2027-13-01T00:00", a));
    EXPECT_FALSE(readMinute("2027-1-01T00:00Z", a));
    EXPECT_EQ(minutesSinceEpoch({1970, 1, 2, 0, 1}), 1441);
}
