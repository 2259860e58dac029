// The optional keys of the settings file (the FTP options, the status
// upload, content sync, full screen): rows of the one key table that the
// sample file does not name, so a file without them reads as before.
//   FTP_PROTOCOL=          FTP, FTPS or SFTP
//   FTP_CA_FILE=           FTPS: the CA of the server's certificate
//   SFTP_HOST_KEY_SHA256=  SFTP: the fingerprint of the server's host key
//   STATUS_UPLOAD_MINUTES= 0 (none), or 5 to 60 minutes
//   CONTENT_SYNC_PATH=     the content folder on the server (empty: off)
//   CONTENT_SYNC_MINUTES=  minutes between looks at its manifest, 5 to 1440
//   CONTENT_SYNC_HOURS=    HH-HH, the local hours when files may be fetched
//   CONTENT_SYNC_KBPS=     a cap on the fetch rate, in kilobytes a second
//   DISPLAY_FULL_SCREEN=   Y: the display window covers its monitor
#pragma once

#include "player/base/setting_keys.h"

// Reads `value`, what follows the key on line `lineNumber`, into the key's
// field: 0 when it was taken (or left the field as it was), 1 after the
// line's message. Not for the FTP texts, which the settings file reads.
int readOptionalValue(const SettingKey& key, const char* value, int lineNumber);

// Whether a trimmed FTP text follows its key's rule; the protocol is put in
// capitals and a fingerprint loses its SHA256 prefix and padding in place.
bool followsTextRule(TextRule rule, char* text);

// 0 when STATUS_UPLOAD_MINUTES is allowed; 1 after the message otherwise.
int checkStatusSetting();
// 0 when CONTENT_SYNC_MINUTES is in range; 1 after the message otherwise.
int checkContentSyncSetting();

// Whether the display window covers its monitor.
bool fullScreenDisplay();
