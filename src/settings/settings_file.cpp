/*
 * Reads the player's settings from a text file of KEY=value lines into the shared state ps.
 * readConfigurationFromDisk drops comments and blank lines, trims line ends and hands each
 * remaining line to parseSettingLine, which looks up the key in kKeys and stores the value by its
 * kind. Fields must hold their not-set markers before the reading starts, since that is how a
 * number or flag given twice is noticed. The first line refused ends the reading with 1, and
 * values from earlier lines stay in place. When the file cannot be opened, a sample is written.
 */
#include "settings/settings_file.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/seams.h"
#include "base/player_state.h"
#include "base/text_format.h"
#include "log/program_log.h"
#include "settings/text_helpers.h"

namespace {

// Number and Flag share the marker test and differ in how the value is read; SiteId and FtpText
// copy text, each with its own length limit.
enum class Kind { Number, Flag, SiteId, FtpText };

// A number or flag key stores into either a plain or a shared (atomic) field.
struct Key {
    const char* text;
    Kind kind;
    // For Number and Flag just one of plain and shared is set; readField and storeField choose by
    // whether plain is null.
    int32_t PlayerState::*plain;
    SharedInt PlayerState::*shared;
    // Yields the buffer to fill. FtpText uses it; for SiteId the parser writes to
    // ps.SITE_ID_STRING directly.
    char* (*textField)();
    // The value the field holds until its key is read. VIDEO_SHOW and the two alternate hours use
    // -10, because -1 is a real setting there: continuous, or none. The text kinds do not use it.
    int32_t marker;
};

char* siteId() { return ps.SITE_ID_STRING; }
char* ftpHost() { return ps.FTP_HOST; }
char* ftpUserName() { return ps.FTP_USER_NAME; }
char* ftpPassword() { return ps.FTP_PASSWORD; }

constexpr Key number(const char* text, int32_t PlayerState::*field, int32_t marker) {
    return {text, Kind::Number, field, nullptr, nullptr, marker};
}
// Flags are stored as 0 or 1, which leaves -1 free as the marker.
constexpr Key flag(const char* text, int32_t PlayerState::*field) {
    return {text, Kind::Flag, field, nullptr, nullptr, -1};
}

// In the order the keys are tried: the first whose text occurs in a line claims it.
const Key kKeys[] = {
    {"SITE_ID_STRING=", Kind::SiteId, nullptr, nullptr, siteId, 0},
    {"FTP_HOST=", Kind::FtpText, nullptr, nullptr, ftpHost, 0},
    {"FTP_USER_NAME=", Kind::FtpText, nullptr, nullptr, ftpUserName, 0},
    {"FTP_PASSWORD=", Kind::FtpText, nullptr, nullptr, ftpPassword, 0},
    number("AUTO_TRANSFER_MODE=", &PlayerState::AUTO_TRANSFER_MODE, -1),
    flag("START_MINIMIZED=", &PlayerState::START_MINIMIZED),
    flag("DEBUG_LOGGING=", &PlayerState::DEBUG_LOGGING),
    number("STARTUP_DELAY=", &PlayerState::STARTUP_DELAY, -1),
    {"SLIDE_SHOW=", Kind::Number, nullptr, &PlayerState::SLIDE_SHOW, nullptr, -1},
    {"VIDEO_SHOW=", Kind::Number, nullptr, &PlayerState::VIDEO_SHOW, nullptr, -10},
    number("DISPLAY_ON_MONITOR=", &PlayerState::DISPLAY_ON_MONITOR, -1),
    number("DISPLAY_TOP_SHIFT=", &PlayerState::DISPLAY_TOP_SHIFT, 0),
    number("DISPLAY_LEFT_SHIFT=", &PlayerState::DISPLAY_LEFT_SHIFT, 0),
    number("DISPLAY_BORDER_TOP_BOTTOM=", &PlayerState::DISPLAY_BORDER_TOP_BOTTOM, -1),
    number("DISPLAY_BORDER_LEFT_RIGHT=", &PlayerState::DISPLAY_BORDER_LEFT_RIGHT, -1),
    flag("USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=",
         &PlayerState::USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS),
    flag("FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=",
         &PlayerState::FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE),
    number("ALTERNATE_SHOW_START_HOUR=", &PlayerState::ALTERNATE_SHOW_START_HOUR, -10),
    number("ALTERNATE_SHOW_END_HOUR=", &PlayerState::ALTERNATE_SHOW_END_HOUR, -10),
    flag("ENABLE_SHOW_LOGGING=", &PlayerState::ENABLE_SHOW_LOGGING),
    flag("USE_STANDARD_VIDEO_PLAYLIST=", &PlayerState::USE_STANDARD_VIDEO_PLAYLIST),
    flag("USE_ALTERNATE_VIDEO_PLAYLIST=", &PlayerState::USE_ALTERNATE_VIDEO_PLAYLIST),
    flag("USE_STANDARD_SLIDE_PLAYLIST=", &PlayerState::USE_STANDARD_SLIDE_PLAYLIST),
    flag("USE_ALTERNATE_SLIDE_PLAYLIST=", &PlayerState::USE_ALTERNATE_SLIDE_PLAYLIST),
    number("MAX_MOVIE_TIME=", &PlayerState::MAX_MOVIE_TIME, -1),
};

int32_t readField(const Key& key) {
    return key.plain ? ps.*key.plain : (ps.*key.shared).load();
}

void storeField(const Key& key, int32_t value) {
    if (key.plain) {
        ps.*key.plain = value;
    } else {
        (ps.*key.shared).store(value);
    }
}

// Like the C library's atol, except that a value beyond 32 bits clamps to the
// 32-bit range, so validation reports it out of range instead of a wrapped one.
int32_t readNumber(const char* value) {
    // Reading stops at the first character that is no digit: 12abc gives 12, and text without
    // leading digits gives 0.
    const char* p = value;
    while (*p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Capped at 2147483648, one above INT32_MAX, so that -2147483648 still comes out exact,
        // while a long run of digits cannot overflow the 64-bit value. 3000000000 is held here and
        // then returned as 2147483647.
        if (magnitude > static_cast<long long>(INT32_MAX) + 1) magnitude = static_cast<long long>(INT32_MAX) + 1;
    }
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) return INT32_MAX;
    if (signedValue < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(signedValue);
}

// 1 or 0 for a yes or no letter, -1 when the value is not a flag.
int32_t readFlag(char first) {
    // Only the first character counts, so Yes, yes and Y all give 1.
    switch (first) {
        case '1': case 'Y': case 'y': return 1;
        case '0': case 'N': case 'n': return 0;
        default: return -1;
    }
}

// Returns 1 so that callers can report and refuse in one return statement.
int reportBoxFirst(const std::string& message) {
    showMessageBox(kBoxError, message);
    writeProgramLog(message);
    return 1;
}

// The caller has checked that the field still holds its not-set marker.
int parseNumberOrFlag(const Key& key, const char* value) {
    // A key without a value leaves the field at its marker, so a later line may still set it.
    if (value[0] == '\0' || value[0] == ' ') return 0;
    if (key.kind == Kind::Flag) {
        int32_t f = readFlag(value[0]);
        if (f >= 0) storeField(key, f);
    } else {
        storeField(key, readNumber(value));
    }
    return 0;
}

}  // namespace

int parseSettingLine(const char* line, int lineNumber) {
    const Key* key = nullptr;
    for (const Key& candidate : kKeys) {
        if (std::strstr(line, candidate.text) != nullptr) {
            key = &candidate;
            break;
        }
    }
    if (key == nullptr) {
        std::string message =
            formatText("ERROR, Unknown line %d %s in %s", lineNumber, line, ps.settingsFilePath);
        writeProgramLog(message);
        showMessageBox(kBoxError, message);
        return 1;
    }
    const char* value = line + std::strlen(key->text);

    switch (key->kind) {
        case Kind::Number:
        case Kind::Flag:
            // A field off its marker was set by an earlier line: a second DEBUG_LOGGING= after
            // DEBUG_LOGGING=N finds 0 instead of -1 and is refused.
            if (readField(*key) != key->marker) {
                return reportBoxFirst(formatText("ERROR, %s in %s line %d already in use", key->text,
                                                 ps.settingsFilePath, lineNumber));
            }
            return parseNumberOrFlag(*key, value);
        case Kind::SiteId: {
            if (ps.SITE_ID_STRING[0] != '\0') {
                return reportBoxFirst(formatText("ERROR, SITE_ID_STRING= in %s line %d already in use",
                                                 ps.settingsFilePath, lineNumber));
            }
            if (std::strlen(value) > 60) {
                return reportBoxFirst(formatText(
                    "ERROR, SITE_ID_STRING=%s In %s Line %d Must Be Less Than 60 Characters", value,
                    ps.settingsFilePath, lineNumber));
            }
            if (value[0] == '\0') return 0;
            char copy[61];
            std::strcpy(copy, value);
            trimTrailingBlanks(copy);
            trimLeadingBlanks(copy);
            // After the trims, so that a blank written as an underscore at either end is not cut
            // off.
            underscoresToBlanks(copy);
            std::strcpy(ps.SITE_ID_STRING, copy);
            return 0;
        }
        case Kind::FtpText: {
            // 255 characters and the terminator fill copy below. The length is checked before
            // trimming, so surrounding blanks count.
            if (std::strlen(value) >= 256) {
                // The password must never reach a box or the log, not even a wrong one.
                bool secret = key->textField == ftpPassword;
                std::string shown = secret ? std::string("********") : std::string(value);
                return reportBoxFirst(formatText("ERROR, %s%s In %s Line %d Must Be Less Than %d Characters",
                                                 key->text, shown.c_str(), ps.settingsFilePath,
                                                 lineNumber, 255));
            }
            if (value[0] == '\0') return 0;
            char copy[256];
            std::strcpy(copy, value);
            trimTrailingBlanks(copy);
            trimLeadingBlanks(copy);
            // There is no already-in-use test for these keys: a later line replaces an earlier
            // one, unless only blanks are left of it.
            if (copy[0] != '\0') std::strcpy(key->textField(), copy);
            return 0;
        }
    }
    return 1;
}

// A missing file returns 1 even after the sample is written; nothing from the sample is loaded in
// this call.
int readConfigurationFromDisk() {
    FILE* file = std::fopen(ps.settingsFilePath, "r");
    if (file == nullptr) {
        std::string message = formatText("Error - File %s Not On Disk", ps.settingsFilePath);
        showMessageBox(kBoxInformation, message);
        writeProgramLog(message);
        writeSampleConfigFile();
        return 1;
    }
    int lineNumber = 0;
    char line[300];
    while (!std::feof(file)) {
        // Zeroed on each turn because fgets leaves the buffer alone at the end of the file: the
        // last turn then sees an empty string, which the test before parseSettingLine drops.
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, 299, file) == nullptr && std::ferror(file)) break;
        char first = line[0];
        if (first != '#' && first != '%' && first != ' ' && first != '\n' && first != '\r') {
            size_t len = std::strlen(line);
            // Cuts the line ends of both styles and trailing blanks, so that a key followed by
            // only a line end has an empty value. Stopping at one character keeps len from running
            // below 0.
            while (len > 1 && (line[len - 1] == '\r' || line[len - 1] == '\n' ||
                               line[len - 1] == ' ' || line[len - 1] == '\t')) {
                line[--len] = '\0';
            }
            if (line[0] != '\0' && parseSettingLine(line, lineNumber) != 0) {
                std::fclose(file);
                return 1;
            }
        }
        // Skipped lines count too, so that the number in a message follows the lines of the file.
        ++lineNumber;
    }
    std::fclose(file);
    return 0;
}

// The size has to equal the number of strings: with fewer, the rest would be null pointers handed
// to fputs. Explanations start with #, which the reader skips, and each key of kKeys has one line,
// with a value or left empty.
const char* const kSampleConfigLines[60] = {
    "#-----configuration file for Tovashel.Exe-----",
    "#SITE_ID_STRING= (USE _ FOR SPACES, 60 CHARACTERS MAX)",
    "SITE_ID_STRING=Quil_Software-1",
    "#DEBUG_LOGGING= (Y, N)",
    "DEBUG_LOGGING=N",
    "#ENABLE_SHOW_LOGGING= (Y, N)",
    "ENABLE_SHOW_LOGGING=N",
    "#START_MINIMIZED= (Y, N)",
    "START_MINIMIZED=Y",
    "#STARTUP_DELAY= (O=NONE, 1 - 99 SECONDS)",
    "STARTUP_DELAY=0",
    "#",
    "#-----FTP Transfer Settings:-----",
    "#FTP_HOST= ftp.example.com",
    "FTP_HOST=",
    "#FTP_USER_NAME=",
    "FTP_USER_NAME=",
    "#FTP_PASSWORD=",
    "FTP_PASSWORD=",
    "#AUTO_TRANSFER_MODE=(0=none,1=show log,2=program log,3=both",
    "AUTO_TRANSFER_MODE=0",
    "#",
    "#----- Major Settings:-----",
    "#DISPLAY_ON_MONITOR= (INDEX 0=MAIN, 1,2,3 ETC)",
    "DISPLAY_ON_MONITOR=0",
    "#DISPLAY_TOP_SHIFT= (IN DOTS, DEFAULT=0, POSITIVE OR NEGATIVE)",
    "DISPLAY_TOP_SHIFT=0",
    "#DISPLAY_LEFT_SHIFT= (IN DOTS, DEFAULT=0, POSITIVE OR NEGATIVE)",
    "DISPLAY_LEFT_SHIFT=0",
    "#DISPLAY_BORDER_TOP_BOTTOM= (0, ... HEIGHT)",
    "DISPLAY_BORDER_TOP_BOTTOM=0",
    "#DISPLAY_BORDER_LEFT_RIGHT= (0, ... WIDE)",
    "DISPLAY_BORDER_LEFT_RIGHT=0",
    "#",
    "#-----Slide Show Settings:-----",
    "#SLIDE_SHOW= 0=NONE, 5 - 99 DISPLAY SECONDS",
    "SLIDE_SHOW=0",
    "#USE_STANDARD_SLIDE_PLAYLIST= (Y, N)",
    "USE_STANDARD_SLIDE_PLAYLIST=N",
    "#USE_ALTERNATE_SLIDE_PLAYLIST= (Y, N)",
    "USE_ALTERNATE_SLIDE_PLAYLIST=N",
    "#-----Video Show Settings:-----",
    "#VIDEO_SHOW= 0=NONE, 2 to 30 MINUTES BETWEEN SHOWS, -1=CONTINUOUS",
    "VIDEO_SHOW=0",
    "#USE_STANDARD_VIDEO_PLAYLIST= (Y, N)",
    "USE_STANDARD_VIDEO_PLAYLIST=N",
    "#USE_ALTERNATE_VIDEO_PLAYLIST= (Y, N)",
    "USE_ALTERNATE_VIDEO_PLAYLIST=N",
    "#MAX_MOVIE_TIME= (0=Not In Use, 1 minute - 200 minutes)",
    "MAX_MOVIE_TIME=0",
    "#-----Alternate Show Settings:-----",
    "#ALTERNATE_SHOW_START_HOUR= (-1=NONE, 0-23)",
    "ALTERNATE_SHOW_START_HOUR=-1",
    "#ALTERNATE_SHOW_END_HOUR= (-1=NONE, 0-22)",
    "ALTERNATE_SHOW_END_HOUR=-1",
    "#USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS= (Y,N)",
    "USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=N",
    "#FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE= (Y,N)",
    "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=N",
    "#",
};

int writeSampleConfigFile() {
    // Binary mode keeps the CR LF written below as it is on any platform; the reader strips it
    // again.
    FILE* file = std::fopen(ps.settingsFilePath, "wb");
    if (file == nullptr) {
        return reportBoxFirst(
            formatText("Error - Create Sample Config File %s Failed", ps.settingsFilePath));
    }
    std::string message = formatText("Creating Sample Config File %s", ps.settingsFilePath);
    showMessageBox(kBoxInformation, message);
    writeProgramLog(message);
    for (const char* line : kSampleConfigLines) {
        std::fputs(line, file);
        std::fputs("\r\n", file);
    }
    std::fclose(file);
    return 0;
}
