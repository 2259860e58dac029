#include "player/base/setting_keys.h"

#include <climits>
#include <cstring>
#include <utility>

#include "player/base/setting_defaults.h"

namespace {

using enum Setting;
using State = PlayerState;

template <auto Field>
char* textIn(State& state) {
    return state.*Field;
}

constexpr SettingKey number(Setting id, const char* text, int32_t State::*field, int32_t notSet,
                            const char* hint, const char* value) {
    return {.id = id, .text = text, .kind = SettingKind::Number, .plain = field, .notSet = notSet,
            .sampleHint = hint, .sampleValue = value};
}

constexpr SettingKey sharedNumber(Setting id, const char* text, SharedInt State::*field,
                                  int32_t notSet, const char* hint, const char* value) {
    return {.id = id, .text = text, .kind = SettingKind::Number, .shared = field, .notSet = notSet,
            .sampleHint = hint, .sampleValue = value};
}

constexpr SettingKey flag(Setting id, const char* text, int32_t State::*field, const char* hint,
                          const char* value) {
    return {.id = id, .text = text, .kind = SettingKind::Flag, .plain = field, .notSet = -1,
            .sampleHint = hint, .sampleValue = value};
}

template <auto Field>
constexpr SettingKey text(Setting id, const char* text, SettingKind kind, const char* initial,
                          const char* hint, const char* value, bool secret = false) {
    return {.id = id, .text = text, .kind = kind, .textField = textIn<Field>,
            .textSize = sizeof(std::declval<State&>().*Field), .initialText = initial,
            .secret = secret, .sampleHint = hint, .sampleValue = value};
}

constexpr SettingKey optionalNumber(Setting id, const char* text, int32_t State::*field, int32_t initial,
                                    int64_t low, int64_t high, const char* must) {
    return {.id = id, .text = text, .kind = SettingKind::OptionalNumber, .plain = field, .notSet = initial,
            .must = must, .low = low, .high = high};
}

template <auto Field>
constexpr SettingKey optionalText(Setting id, const char* text, SettingKind kind, TextRule rule, const char* must) {
    return {.id = id, .text = text, .kind = kind, .textField = textIn<Field>,
            .textSize = sizeof(std::declval<State&>().*Field), .initialText = "", .must = must, .rule = rule};
}

constexpr SettingKey headed(const char* heading, SettingKey key) {
    key.sampleHeading = heading;
    return key;
}

}  // namespace

constexpr SettingKey kSettingKeys[kSettingCount] = {
    headed("#-----configuration file for Tovashel.Exe-----\n",
           text<&State::SITE_ID_STRING>(SiteId, "SITE_ID_STRING=", SettingKind::SiteId, "",
                                        " (USE _ FOR SPACES, 60 CHARACTERS MAX)",
                                        "Quil_Software-1")),
    flag(DebugLogging, "DEBUG_LOGGING=", &State::DEBUG_LOGGING, " (Y, N)", "N"),
    flag(EnableShowLogging, "ENABLE_SHOW_LOGGING=", &State::ENABLE_SHOW_LOGGING, " (Y, N)", "N"),
    flag(StartMinimized, "START_MINIMIZED=", &State::START_MINIMIZED, " (Y, N)", "Y"),
    number(StartupDelay, "STARTUP_DELAY=", &State::STARTUP_DELAY, -1,
           " (O=NONE, 1 - 99 SECONDS)", "0"),

    headed("#\n#-----FTP Transfer Settings:-----\n",
           text<&State::FTP_HOST>(FtpHost, "FTP_HOST=", SettingKind::FtpText, kDefaultFtpHost,
                                  " ftp.example.com", "")),
    text<&State::FTP_USER_NAME>(FtpUserName, "FTP_USER_NAME=", SettingKind::FtpText,
                                kDefaultFtpUserName, "", ""),
    text<&State::FTP_PASSWORD>(FtpPassword, "FTP_PASSWORD=", SettingKind::FtpText,
                               kDefaultFtpPassword, "", "", true),
    number(AutoTransferMode, "AUTO_TRANSFER_MODE=", &State::AUTO_TRANSFER_MODE, -1,
           "(0=none,1=show log,2=program log,3=both", "0"),

    headed("#\n#----- Major Settings:-----\n",
           number(DisplayOnMonitor, "DISPLAY_ON_MONITOR=", &State::DISPLAY_ON_MONITOR, -1,
                  " (INDEX 0=MAIN, 1,2,3 ETC)", "0")),
    // A shift is optional: one the file does not give is no shift.
    number(DisplayTopShift, "DISPLAY_TOP_SHIFT=", &State::DISPLAY_TOP_SHIFT, 0,
           " (IN DOTS, DEFAULT=0, POSITIVE OR NEGATIVE)", "0"),
    number(DisplayLeftShift, "DISPLAY_LEFT_SHIFT=", &State::DISPLAY_LEFT_SHIFT, 0,
           " (IN DOTS, DEFAULT=0, POSITIVE OR NEGATIVE)", "0"),
    number(DisplayBorderTopBottom, "DISPLAY_BORDER_TOP_BOTTOM=", &State::DISPLAY_BORDER_TOP_BOTTOM,
           -1, " (0, ... HEIGHT)", "0"),
    number(DisplayBorderLeftRight, "DISPLAY_BORDER_LEFT_RIGHT=", &State::DISPLAY_BORDER_LEFT_RIGHT,
           -1, " (0, ... WIDE)", "0"),

    headed("#\n#-----Slide Show Settings:-----\n",
           sharedNumber(SlideShow, "SLIDE_SHOW=", &State::SLIDE_SHOW, -1,
                        " 0=NONE, 5 - 99 DISPLAY SECONDS", "0")),
    flag(UseStandardSlidePlaylist, "USE_STANDARD_SLIDE_PLAYLIST=",
         &State::USE_STANDARD_SLIDE_PLAYLIST, " (Y, N)", "N"),
    flag(UseAlternateSlidePlaylist, "USE_ALTERNATE_SLIDE_PLAYLIST=",
         &State::USE_ALTERNATE_SLIDE_PLAYLIST, " (Y, N)", "N"),

    // -1 is a valid value (continuous videos), so not set needs a value of its own.
    headed("#-----Video Show Settings:-----\n",
           sharedNumber(VideoShow, "VIDEO_SHOW=", &State::VIDEO_SHOW, -10,
                        " 0=NONE, 2 to 30 MINUTES BETWEEN SHOWS, -1=CONTINUOUS", "0")),
    flag(UseStandardVideoPlaylist, "USE_STANDARD_VIDEO_PLAYLIST=",
         &State::USE_STANDARD_VIDEO_PLAYLIST, " (Y, N)", "N"),
    flag(UseAlternateVideoPlaylist, "USE_ALTERNATE_VIDEO_PLAYLIST=",
         &State::USE_ALTERNATE_VIDEO_PLAYLIST, " (Y, N)", "N"),
    number(MaxMovieTime, "MAX_MOVIE_TIME=", &State::MAX_MOVIE_TIME, -1,
           " (0=Not In Use, 1 minute - 200 minutes)", "0"),

    // The hours use -1 for "no alternate show", so not set needs a value of its own.
    headed("#-----Alternate Show Settings:-----\n",
           number(AlternateShowStartHour, "ALTERNATE_SHOW_START_HOUR=",
                  &State::ALTERNATE_SHOW_START_HOUR, -10, " (-1=NONE, 0-23)", "-1")),
    number(AlternateShowEndHour, "ALTERNATE_SHOW_END_HOUR=", &State::ALTERNATE_SHOW_END_HOUR, -10,
           " (-1=NONE, 0-22)", "-1"),
    flag(UseReducedAlternateTimeRestrictions, "USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS=",
         &State::USE_REDUCED_ALTERNATE_TIME_RESTRICTIONS, " (Y,N)", "N"),
    flag(ForceShowEndOnAlternateNormalChange, "FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE=",
         &State::FORCE_SHOW_END_ON_ALTERNATE_NORMAL_CHANGE, " (Y,N)", "N"),

    // The transfer's protocol and what checks its server.
    optionalText<&State::FTP_PROTOCOL>(FtpProtocol, "FTP_PROTOCOL=", SettingKind::OptionalFtpText,
                                       TextRule::Protocol, "Must Be FTP, FTPS Or SFTP"),
    optionalText<&State::FTP_CA_FILE>(FtpCaFile, "FTP_CA_FILE=", SettingKind::OptionalFtpText, TextRule::Any,
                                      nullptr),
    optionalText<&State::SFTP_HOST_KEY_SHA256>(
        SftpHostKeySha256, "SFTP_HOST_KEY_SHA256=", SettingKind::OptionalFtpText, TextRule::HostKeyFingerprint,
        "Must Be The Host Key's SHA256 Fingerprint (43 Base64 Characters)"),
    // The range is checked with the other settings; a value that is no
    // number would otherwise read as 0 and quietly turn the uploads off.
    optionalNumber(StatusUploadMinutes, "STATUS_UPLOAD_MINUTES=", &State::STATUS_UPLOAD_MINUTES, 0, INT32_MIN,
                   INT32_MAX, "Must Be A Number Of Minutes"),
    optionalText<&State::CONTENT_SYNC_PATH>(ContentSyncPath, "CONTENT_SYNC_PATH=", SettingKind::OptionalPath,
                                            TextRule::Any, "Must Be Less Than 256 Characters"),
    optionalNumber(ContentSyncMinutes, "CONTENT_SYNC_MINUTES=", &State::CONTENT_SYNC_MINUTES, 15, 0, INT32_MAX,
                   "Must Be A Number Of Minutes"),
    {.id = ContentSyncHours, .text = "CONTENT_SYNC_HOURS=", .kind = SettingKind::OptionalHours,
     .plain = &State::CONTENT_SYNC_FROM_HOUR, .notSet = -1,
     .must = "Must Be Two Different Hours 00 To 23 As HH-HH", .second = &State::CONTENT_SYNC_UNTIL_HOUR},
    optionalNumber(ContentSyncKbps, "CONTENT_SYNC_KBPS=", &State::CONTENT_SYNC_KBPS, 0, 1, 1000000,
                   "Must Be A Number Of Kilobytes A Second From 1 To 1000000"),
    // A wrong letter here would otherwise pass unnoticed as the fixed window.
    {.id = DisplayFullScreen, .text = "DISPLAY_FULL_SCREEN=", .kind = SettingKind::OptionalFlag,
     .plain = &State::DISPLAY_FULL_SCREEN, .notSet = -1, .must = "Must Be Y Or N"},
};

constexpr Setting kParseOrder[kSettingCount] = {
    SiteId,
    FtpHost,
    FtpUserName,
    FtpPassword,
    AutoTransferMode,
    StartMinimized,
    DebugLogging,
    StartupDelay,
    SlideShow,
    VideoShow,
    DisplayOnMonitor,
    DisplayTopShift,
    DisplayLeftShift,
    DisplayBorderTopBottom,
    DisplayBorderLeftRight,
    UseReducedAlternateTimeRestrictions,
    ForceShowEndOnAlternateNormalChange,
    AlternateShowStartHour,
    AlternateShowEndHour,
    EnableShowLogging,
    UseStandardVideoPlaylist,
    UseAlternateVideoPlaylist,
    UseStandardSlidePlaylist,
    UseAlternateSlidePlaylist,
    MaxMovieTime,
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

namespace {

// settingKey() indexes the table by name, so each row must sit at its own name.
constexpr bool rowsSitAtTheirNames() {
    for (int i = 0; i < kSettingCount; ++i) {
        if (static_cast<int>(kSettingKeys[i].id) != i) return false;
    }
    return true;
}
static_assert(rowsSitAtTheirNames());

constexpr bool parseOrderNamesEveryKeyOnce() {
    int seen[kSettingCount] = {};
    for (Setting id : kParseOrder) ++seen[static_cast<int>(id)];
    for (int count : seen) {
        if (count != 1) return false;
    }
    return true;
}
static_assert(parseOrderNamesEveryKeyOnce());

}  // namespace

const SettingKey& settingKey(Setting id) {
    return kSettingKeys[static_cast<int>(id)];
}

int32_t settingNumber(const SettingKey& key, const PlayerState& state) {
    return key.plain ? state.*key.plain : (state.*key.shared).load();
}

void setSettingNumber(const SettingKey& key, int32_t value, PlayerState& state) {
    if (key.plain) {
        state.*key.plain = value;
    } else {
        (state.*key.shared).store(value);
    }
}

bool isNotSet(const SettingKey& key, PlayerState& state) {
    if (key.textField) return std::strcmp(key.textField(state), key.initialText) == 0;
    return settingNumber(key, state) == key.notSet;
}

void setSettingsNotSet(PlayerState& state) {
    for (const SettingKey& key : kSettingKeys) {
        if (key.textField) {
            char* field = key.textField(state);
            std::memset(field, 0, key.textSize);
            copyText(field, key.textSize, key.initialText);
        } else {
            setSettingNumber(key, key.notSet, state);
            if (key.second) state.*key.second = key.notSet;
        }
    }
}
