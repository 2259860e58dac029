// Every key of the settings file in one table: the field it fills, how its
// value is read, the value that means "the file has not given it", and its two
// lines in the sample file. The player state starts from the table, the parser
// matches lines against it and validation asks it whether a key was given.
// The optional keys come last: the sample file does not name them, so it and
// every file without them read as before.
#pragma once

#include <cstdint>

#include "player/base/player_state.h"

enum class SettingKind {
    Number,
    Flag,
    SiteId,
    FtpText,
    // The optional keys'. A later line replaces an earlier one, but for a
    // flag, which may be given once.
    OptionalFtpText,  // as FtpText; an empty value leaves what was there
    OptionalPath,     // blanks around it dropped; an empty value clears it
    OptionalNumber,   // a whole number within [low, high], else its message
    OptionalHours,    // HH-HH into two fields, two different hours
    OptionalFlag,     // Y or N, else its message
};

// What an optional text must be beyond its length.
enum class TextRule { Any, Protocol, HostKeyFingerprint };

// One name per key, in the table's (the sample file's) order.
enum class Setting {
    SiteId,
    DebugLogging,
    EnableShowLogging,
    StartMinimized,
    StartupDelay,
    FtpHost,
    FtpUserName,
    FtpPassword,
    AutoTransferMode,
    DisplayOnMonitor,
    DisplayTopShift,
    DisplayLeftShift,
    DisplayBorderTopBottom,
    DisplayBorderLeftRight,
    SlideShow,
    UseStandardSlidePlaylist,
    UseAlternateSlidePlaylist,
    VideoShow,
    UseStandardVideoPlaylist,
    UseAlternateVideoPlaylist,
    MaxMovieTime,
    AlternateShowStartHour,
    AlternateShowEndHour,
    UseReducedAlternateTimeRestrictions,
    ForceShowEndOnAlternateNormalChange,
    FtpProtocol,
    FtpCaFile,
    SftpHostKeySha256,
    StatusUploadMinutes,
    ContentSyncPath,
    ContentSyncMinutes,
    ContentSyncHours,
    ContentSyncKbps,
    DisplayFullScreen,
};
constexpr int kSettingCount = 34;

struct SettingKey {
    Setting id;
    const char* text;  // as the key starts its line, '=' included
    SettingKind kind;
    // A number or flag lives in a plain or a shared field, a text in a buffer.
    int32_t PlayerState::*plain = nullptr;
    SharedInt PlayerState::*shared = nullptr;
    char* (*textField)(PlayerState&) = nullptr;
    int textSize = 0;
    int32_t notSet = 0;                 // numbers and flags
    const char* initialText = nullptr;  // texts; a site id is not set while empty
    bool secret = false;                // never shown in a box nor written to the log
    // Sample file: optional lines ending in '\n' before the key's comment line
    // "#<text><sampleHint>", then the line "<text><sampleValue>".
    const char* sampleHeading = nullptr;
    const char* sampleHint = "";
    const char* sampleValue = "";
    // Optional keys: the end of the message of a value that cannot be taken
    // (after the key, the value, the file and the line), a number's range,
    // the second field of the hours, a text's rule.
    const char* must = nullptr;
    int64_t low = 0;
    int64_t high = 0;
    int32_t PlayerState::*second = nullptr;
    TextRule rule = TextRule::Any;
};

inline bool isOptional(const SettingKey& key) { return key.kind >= SettingKind::OptionalFtpText; }

extern const SettingKey kSettingKeys[kSettingCount];

// The order in which the parser tries the keys: the first whose text occurs
// anywhere in a line claims the line, so a line naming two keys goes to the
// earlier one here, whatever the sample's order. The optional keys come after
// every other.
extern const Setting kParseOrder[kSettingCount];

// The sample file's last line, after the last key.
constexpr const char* kSampleClosingLine = "#";

const SettingKey& settingKey(Setting id);

// Numbers and flags only.
int32_t settingNumber(const SettingKey& key, const PlayerState& state = ps);
void setSettingNumber(const SettingKey& key, int32_t value, PlayerState& state = ps);

// Whether the field still holds the value it had before the file was read.
bool isNotSet(const SettingKey& key, PlayerState& state = ps);
inline bool isNotSet(Setting id) { return isNotSet(settingKey(id)); }

// Puts every setting field to its not-set value.
void setSettingsNotSet(PlayerState& state);
