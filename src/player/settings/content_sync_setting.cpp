/*
 * Parses the content sync lines of the settings file into the shared player state. Each line is
 * matched against the known keys, and a value is stored only after it passes its own check; a bad
 * one is reported and leaves the old setting in place. The minutes are the exception: parsing
 * accepts a wide range, and checkContentSyncSetting later applies the real limits to the stored
 * value.
 */
#include "player/settings/content_sync_setting.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"

namespace {

constexpr int32_t kFewestMinutes = 5;
constexpr int32_t kMostMinutes = 1440;

// The value after the key, blanks around it dropped.
std::string valueOf(const char* afterKey) {
    std::string value = afterKey;
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // Line ends are dropped only at the back. For " 30 \r\n", first is 1 and last is 2, so two
    // characters remain: "30".
    const size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

// A whole number and nothing else, within [low, high].
bool readNumber(const std::string& text, long low, long high, long& number) {
    // strtol itself would skip leading blanks and take a sign, so the first character must be a
    // digit; "+5" and "-5" are refused.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    number = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && number >= low && number <= high;
}

// Exactly two digits are needed: "07" gives 7, while "7" and "24" fail and leave hour untouched.
bool readHour(const std::string& text, int32_t& hour) {
    long number = 0;
    if (text.size() != 2 || !readNumber(text, 0, 23, number)) return false;
    hour = static_cast<int32_t>(number);
    return true;
}

int fault(const char* key, const std::string& value, int lineNumber, const char* must) {
    return reportBoxThenLog(
        formatText("ERROR, %s%s In %s Line %d %s", key, value.c_str(), ps.settingsFilePath, lineNumber, must));
}

}  // namespace

// True means the line held one of the keys, even if its value was bad; result then tells the two
// apart. Without a key, result is not written.
bool parseContentSyncSetting(const char* line, int lineNumber, int& result) {
    static const char* const kKeys[] = {"CONTENT_SYNC_PATH=", "CONTENT_SYNC_MINUTES=", "CONTENT_SYNC_HOURS=",
                                        "CONTENT_SYNC_KBPS="};
    for (const char* key : kKeys) {
        const char* found = std::strstr(line, key);
        if (found == nullptr) continue;
        const std::string value = valueOf(found + std::strlen(key));
        result = 0;
        long number = 0;
        // Comparing pointers is enough because key is copied from kKeys, but the branches depend
        // on the order of that array.
        if (key == kKeys[0]) {
            // A length equal to the array size is refused too, leaving room for the terminating
            // zero.
            if (value.size() >= sizeof ps.CONTENT_SYNC_PATH) {
                result = fault(key, value, lineNumber, "Must Be Less Than 256 Characters");
            } else {
                copyText(ps.CONTENT_SYNC_PATH, sizeof ps.CONTENT_SYNC_PATH, value.c_str());
            }
        } else if (key == kKeys[1]) {
            // Range is checked with the other settings, as for the status upload.
            if (!readNumber(value, 0, INT32_MAX, number)) {
                result = fault(key, value, lineNumber, "Must Be A Number Of Minutes");
            } else {
                ps.CONTENT_SYNC_MINUTES = static_cast<int32_t>(number);
            }
        } else if (key == kKeys[2]) {
            const size_t dash = value.find('-');
            int32_t from = -1, until = -1;
            // "22-06" gives from 22 and until 6, so a start later than the end is accepted; equal
            // hours are not. Neither setting changes unless both hours are valid.
            if (dash == std::string::npos || !readHour(value.substr(0, dash), from) ||
                !readHour(value.substr(dash + 1), until) || from == until) {
                result = fault(key, value, lineNumber, "Must Be Two Different Hours 00 To 23 As HH-HH");
            } else {
                ps.CONTENT_SYNC_FROM_HOUR = from;
                ps.CONTENT_SYNC_UNTIL_HOUR = until;
            }
        } else {
            if (!readNumber(value, 1, 1000000, number)) {
                result = fault(key, value, lineNumber, "Must Be A Number Of Kilobytes A Second From 1 To 1000000");
            } else {
                ps.CONTENT_SYNC_KBPS = static_cast<int32_t>(number);
            }
        }
        return true;
    }
    return false;
}

// Both limits are included: 5 and 1440 pass, 4 and 1441 are reported.
int checkContentSyncSetting() {
    const int32_t minutes = ps.CONTENT_SYNC_MINUTES;
    if (minutes >= kFewestMinutes && minutes <= kMostMinutes) return 0;
    return reportLogThenBox(
        formatText("Error, CONTENT_SYNC_MINUTES=%d in file %s Out Of Range", minutes, ps.settingsFilePath));
}
