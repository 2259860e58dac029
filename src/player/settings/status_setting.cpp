#include "player/settings/status_setting.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"

namespace {

constexpr const char* kKey = "STATUS_UPLOAD_MINUTES=";
constexpr int32_t kFewestMinutes = 5;
constexpr int32_t kMostMinutes = 60;

}  // namespace

bool parseStatusSetting(const char* line, int lineNumber, int& result) {
    const char* found = std::strstr(line, kKey);
    if (found == nullptr) return false;
    const char* value = found + std::strlen(kKey);
    while (*value == ' ' || *value == '\t') ++value;
    char* end = nullptr;
    const long minutes = std::strtol(value, &end, 10);
    // Anything but a plain number would otherwise read as 0 and quietly
    // turn the uploads off.
    if (end == value || *end != '\0' || minutes < INT32_MIN || minutes > INT32_MAX) {
        result = reportBoxThenLog(formatText("ERROR, %s%s In %s Line %d Must Be A Number Of Minutes", kKey, value,
                                             ps.settingsFilePath, lineNumber));
        return true;
    }
    ps.STATUS_UPLOAD_MINUTES = static_cast<int32_t>(minutes);
    result = 0;
    return true;
}

int checkStatusSetting() {
    const int32_t minutes = ps.STATUS_UPLOAD_MINUTES;
    if (minutes == 0 || (minutes >= kFewestMinutes && minutes <= kMostMinutes)) return 0;
    return reportLogThenBox(
        formatText("Error, STATUS_UPLOAD_MINUTES=%d in file %s Out Of Range", minutes, ps.settingsFilePath));
}
