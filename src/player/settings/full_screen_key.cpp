#include "player/settings/full_screen_key.h"

#include <cstring>

#include "player/base/player_state.h"
#include "player/base/text_format.h"
#include "player/log/fault_report.h"

namespace {

constexpr const char* kKey = "DISPLAY_FULL_SCREEN=";

}  // namespace

bool parseFullScreenLine(const char* line, int lineNumber, int& result) {
    const char* found = std::strstr(line, kKey);
    if (found == nullptr) return false;
    result = 0;
    if (ps.DISPLAY_FULL_SCREEN != -1) {
        result = reportBoxThenLog(
            formatText("ERROR, %s in %s line %d already in use", kKey, ps.settingsFilePath, lineNumber));
        return true;
    }
    const char* value = found + std::strlen(kKey);
    // An empty value leaves the key unset, as with the table's flags.
    if (value[0] == '\0' || value[0] == ' ') return true;
    switch (value[0]) {
        case '1': case 'Y': case 'y': ps.DISPLAY_FULL_SCREEN = 1; return true;
        case '0': case 'N': case 'n': ps.DISPLAY_FULL_SCREEN = 0; return true;
        default: break;
    }
    // Unlike a required flag, a wrong letter here would otherwise pass
    // unnoticed as the fixed window.
    result = reportBoxThenLog(
        formatText("ERROR, %s%s In %s Line %d Must Be Y Or N", kKey, value, ps.settingsFilePath, lineNumber));
    return true;
}

bool fullScreenDisplay() { return ps.DISPLAY_FULL_SCREEN == 1; }
