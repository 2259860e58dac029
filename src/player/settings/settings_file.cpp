#include "player/settings/settings_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/durable_file.h"
#include "player/base/player_state.h"
#include "player/base/seams.h"
#include "player/base/setting_keys.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"
#include "player/log/program_log.h"
#include "player/settings/optional_keys.h"
#include "player/settings/text_helpers.h"

namespace {

// Like the C library's atol, except that a value beyond 32 bits clamps to the
// 32-bit range, so validation reports it out of range instead of a wrapped one.
int32_t readNumber(const char* value) {
    const char* p = value;
    while (*p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > static_cast<long long>(INT32_MAX) + 1) magnitude = static_cast<long long>(INT32_MAX) + 1;
    }
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) return INT32_MAX;
    if (signedValue < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(signedValue);
}

const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// 1 or 0 for a yes or no letter, -1 when the value is not a flag.
int32_t readFlag(char first) {
    switch (first) {
        case '1': case 'Y': case 'y': return 1;
        case '0': case 'N': case 'n': return 0;
        default: return -1;
    }
}

// The caller has checked that the field still holds its not-set marker.
int parseNumberOrFlag(const SettingKey& key, const char* value) {
    if (value[0] == '\0' || value[0] == ' ') return 0;
    if (key.kind == SettingKind::Flag) {
        int32_t f = readFlag(value[0]);
        if (f >= 0) setSettingNumber(key, f);
    } else {
        setSettingNumber(key, readNumber(value));
    }
    return 0;
}

// An unknown line as its message shows it. A key that looks like a
// password's keeps its text and loses its value to stars, as a password that
// is too long does: the program log goes to the FTP server every night. "PAS"
// rather than "PASS", for the typing errors that need hiding most drop a
// letter (FTP_PASWORD=).
std::string unknownLineAsShown(const char* line) {
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return line;
    for (const char* p = line; p + 3 <= equals; ++p) {
        if (::strncasecmp(p, "PAS", 3) == 0) return std::string(line, equals + 1) + "********";
    }
    return line;
}

// The table ends heading lines in '\n'; the sample ends every line in CR LF.
void putWithCrLf(FILE* file, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') std::fputc('\r', file);
        std::fputc(*p, file);
    }
}

// The settings hold the FTP password: a sample the player makes is for its
// user alone (0600), whatever the umask; a file that is there already (one
// that could not be read) keeps the mode its owner gave it. The sample is
// written to `temporary`, to be renamed over `path` once it is whole.
FILE* openSample(const char* path, const char* temporary) {
    mode_t mode = 0600;
    struct stat there {};
    if (::stat(path, &there) == 0) mode = there.st_mode & 07777;
    int fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // A umask can only take bits away: this sets the mode exactly.
    [[maybe_unused]] int rc = ::fchmod(fd, mode);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

int parseSettingLine(const char* line, int lineNumber) {
    const SettingKey* key = nullptr;
    for (Setting id : kParseOrder) {
        if (std::strstr(line, settingKey(id).text) != nullptr) {
            key = &settingKey(id);
            break;
        }
    }
    if (key == nullptr) {
        std::string message = formatText("ERROR, Unknown line %d %s in %s", lineNumber,
                                         unknownLineAsShown(line).c_str(), ps.settingsFilePath);
        return reportLogThenBox(message);
    }
    // The sample's keys start their lines, and their values are read from
    // there on as they always were; an optional key's value follows the key
    // wherever it stands in the line.
    const char* value = (isOptional(*key) ? std::strstr(line, key->text) : line) + std::strlen(key->text);

    // A later FTP or optional line replaces an earlier one; any other key,
    // and the optional flag, may be given once.
    const bool givenOnce = !isOptional(*key) || key->kind == SettingKind::OptionalFlag;
    if (key->kind != SettingKind::FtpText && givenOnce && !isNotSet(*key)) {
        return reportBoxThenLog(formatText("ERROR, %s in %s line %d already in use", key->text,
                                         ps.settingsFilePath, lineNumber));
    }
    switch (key->kind) {
        case SettingKind::Number:
        case SettingKind::Flag:
            return parseNumberOrFlag(*key, value);
        case SettingKind::SiteId: {
            if (std::strlen(value) > 60) {
                return reportBoxThenLog(formatText(
                    "ERROR, SITE_ID_STRING=%s In %s Line %d Must Be Less Than 60 Characters", value,
                    ps.settingsFilePath, lineNumber));
            }
            if (value[0] == '\0') return 0;
            char copy[61];
            std::strcpy(copy, value);
            trimTrailingBlanks(copy);
            trimLeadingBlanks(copy);
            underscoresToBlanks(copy);
            std::strcpy(ps.SITE_ID_STRING, copy);
            return 0;
        }
        case SettingKind::FtpText:
        case SettingKind::OptionalFtpText: {
            if (std::strlen(value) >= 256) {
                // A password must never reach a box or the log, not even a wrong one.
                std::string shown = key->secret ? std::string("********") : std::string(value);
                return reportBoxThenLog(formatText("ERROR, %s%s In %s Line %d Must Be Less Than %d Characters",
                                                 key->text, shown.c_str(), ps.settingsFilePath,
                                                 lineNumber, 255));
            }
            if (value[0] == '\0') return 0;
            char copy[256];
            std::strcpy(copy, value);
            trimTrailingBlanks(copy);
            trimLeadingBlanks(copy);
            // Empty, as an empty FTP line, it leaves what was there.
            if (copy[0] == '\0') return 0;
            if (!followsTextRule(key->rule, copy)) {
                return reportBoxThenLog(formatText("ERROR, %s%s In %s Line %d %s", key->text, value,
                                                   ps.settingsFilePath, lineNumber, key->must));
            }
            copyText(key->textField(ps), key->textSize, copy);
            return 0;
        }
        case SettingKind::OptionalPath:
        case SettingKind::OptionalNumber:
        case SettingKind::OptionalHours:
        case SettingKind::OptionalFlag:
            return readOptionalValue(*key, value, lineNumber);
    }
    return 1;
}

int readConfigurationFromDisk() {
    FILE* file = std::fopen(ps.settingsFilePath, "r");
    if (file == nullptr) {
        std::string message = formatText("Error - File %s Not On Disk", ps.settingsFilePath);
        reportBoxThenLog(message, kBoxInformation);
        writeSampleConfigFile();
        return 1;
    }
    int lineNumber = 0;
    char line[300];
    while (!std::feof(file)) {
        std::memset(line, 0, sizeof line);
        if (std::fgets(line, 299, file) == nullptr && std::ferror(file)) break;
        // Windows editors may save the file as UTF-8 with a byte order mark;
        // left in place it would hide the first line's key.
        if (lineNumber == 0 && std::memcmp(line, kUtf8ByteOrderMark, 3) == 0) {
            std::memmove(line, line + 3, sizeof line - 3);
        }
        char first = line[0];
        if (first != '#' && first != '%' && first != ' ' && first != '\n' && first != '\r') {
            size_t len = std::strlen(line);
            while (len > 1 && (line[len - 1] == '\r' || line[len - 1] == '\n' ||
                               line[len - 1] == ' ' || line[len - 1] == '\t')) {
                line[--len] = '\0';
            }
            if (line[0] != '\0' && parseSettingLine(line, lineNumber) != 0) {
                std::fclose(file);
                return 1;
            }
        }
        ++lineNumber;
    }
    std::fclose(file);
    return 0;
}

int writeSampleConfigFile() {
    // A sample cut short, by a full disk or by a power cut before its bytes
    // reached the device, would read as a file with missing keys, and the
    // screen would stay dark until someone came: it is written beside,
    // synced, renamed into place and its folder synced, so that the next
    // start finds either no file (and writes it again) or the whole sample.
    const std::string temporary = std::string(ps.settingsFilePath) + ".new";
    FILE* file = openSample(ps.settingsFilePath, temporary.c_str());
    if (file == nullptr) {
        return reportBoxThenLog(
            formatText("Error - Create Sample Config File %s Failed", ps.settingsFilePath));
    }
    std::string message = formatText("Creating Sample Config File %s", ps.settingsFilePath);
    reportBoxThenLog(message, kBoxInformation);
    for (const SettingKey& key : kSettingKeys) {
        if (isOptional(key)) continue;
        if (key.sampleHeading != nullptr) putWithCrLf(file, key.sampleHeading);
        std::fprintf(file, "#%s%s\r\n%s%s\r\n", key.text, key.sampleHint, key.text,
                     key.sampleValue);
    }
    std::fprintf(file, "%s\r\n", kSampleClosingLine);
    const bool written = std::fflush(file) == 0 && !std::ferror(file) && ::fsync(::fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written || ::rename(temporary.c_str(), ps.settingsFilePath) != 0) {
        std::remove(temporary.c_str());
        return reportBoxThenLog(formatText("Error - Cannot Write Sample Config File %s", ps.settingsFilePath));
    }
    if (!syncFolder(parentFolder(ps.settingsFilePath))) {
        return reportBoxThenLog(formatText("Error - Cannot Write Sample Config File %s", ps.settingsFilePath));
    }
    return 0;
}
