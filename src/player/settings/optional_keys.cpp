#include "player/settings/optional_keys.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"

namespace {

constexpr int32_t kFewestStatusMinutes = 5;
constexpr int32_t kMostStatusMinutes = 60;
constexpr int32_t kFewestContentMinutes = 5;
constexpr int32_t kMostContentMinutes = 1440;

// The value after the key, blanks around it dropped.
std::string valueOf(const char* afterKey) {
    std::string value = afterKey;
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

// The one reader of the optional numbers: a whole number and nothing else,
// within [low, high]; a sign only where the range goes below 0.
bool readNumber(const std::string& text, int64_t low, int64_t high, long& number) {
    const bool signedStart = low < 0 && !text.empty() && (text[0] == '-' || text[0] == '+');
    const size_t digit = signedStart ? 1 : 0;
    if (text.size() <= digit || !std::isdigit(static_cast<unsigned char>(text[digit]))) return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && number >= low && number <= high;
}

bool readHour(const std::string& text, int32_t& hour) {
    long number = 0;
    if (text.size() != 2 || !readNumber(text, 0, 23, number)) return false;
    hour = static_cast<int32_t>(number);
    return true;
}

int fault(const SettingKey& key, const std::string& value, int lineNumber) {
    return reportBoxThenLog(formatText("ERROR, %s%s In %s Line %d %s", key.text, value.c_str(), ps.settingsFilePath,
                                       lineNumber, key.must));
}

bool isBase64(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }

}  // namespace

int readOptionalValue(const SettingKey& key, const char* value, int lineNumber) {
    switch (key.kind) {
        case SettingKind::OptionalPath: {
            const std::string path = valueOf(value);
            if (path.size() >= static_cast<size_t>(key.textSize)) return fault(key, path, lineNumber);
            copyText(key.textField(ps), key.textSize, path.c_str());
            return 0;
        }
        case SettingKind::OptionalNumber: {
            const std::string text = valueOf(value);
            long number = 0;
            if (!readNumber(text, key.low, key.high, number)) return fault(key, text, lineNumber);
            ps.*key.plain = static_cast<int32_t>(number);
            return 0;
        }
        case SettingKind::OptionalHours: {
            const std::string text = valueOf(value);
            const size_t dash = text.find('-');
            int32_t from = -1, until = -1;
            if (dash == std::string::npos || !readHour(text.substr(0, dash), from) ||
                !readHour(text.substr(dash + 1), until) || from == until) {
                return fault(key, text, lineNumber);
            }
            ps.*key.plain = from;
            ps.*key.second = until;
            return 0;
        }
        case SettingKind::OptionalFlag:
            // An empty value leaves the key unset, as with the table's flags.
            if (value[0] == '\0' || value[0] == ' ') return 0;
            switch (value[0]) {
                case '1': case 'Y': case 'y': ps.*key.plain = 1; return 0;
                case '0': case 'N': case 'n': ps.*key.plain = 0; return 0;
                default: return fault(key, value, lineNumber);
            }
        default:
            return 1;
    }
}

bool followsTextRule(TextRule rule, char* text) {
    switch (rule) {
        case TextRule::Any:
            return true;
        case TextRule::Protocol:
            for (char* p = text; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            return std::strcmp(text, "FTP") == 0 || std::strcmp(text, "FTPS") == 0 || std::strcmp(text, "SFTP") == 0;
        case TextRule::HostKeyFingerprint: {
            // As ssh-keygen -l prints it, "SHA256:" and 43 base64 characters,
            // or without the prefix; a padding '=' may follow.
            const char* print = ::strncasecmp(text, "SHA256:", 7) == 0 ? text + 7 : text;
            size_t length = std::strlen(print);
            if (length == 44 && print[43] == '=') length = 43;
            if (length != 43 || !std::all_of(print, print + 43, isBase64)) return false;
            std::memmove(text, print, 43);
            text[43] = '\0';
            return true;
        }
    }
    return false;
}

int checkStatusSetting() {
    const int32_t minutes = ps.STATUS_UPLOAD_MINUTES;
    if (minutes == 0 || (minutes >= kFewestStatusMinutes && minutes <= kMostStatusMinutes)) return 0;
    return reportLogThenBox(
        formatText("Error, STATUS_UPLOAD_MINUTES=%d in file %s Out Of Range", minutes, ps.settingsFilePath));
}

int checkContentSyncSetting() {
    const int32_t minutes = ps.CONTENT_SYNC_MINUTES;
    if (minutes >= kFewestContentMinutes && minutes <= kMostContentMinutes) return 0;
    return reportLogThenBox(
        formatText("Error, CONTENT_SYNC_MINUTES=%d in file %s Out Of Range", minutes, ps.settingsFilePath));
}

bool fullScreenDisplay() { return ps.DISPLAY_FULL_SCREEN == 1; }
