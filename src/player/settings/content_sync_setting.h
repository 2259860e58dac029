// The content sync keys, optional and outside the table of keys like
// STATUS_UPLOAD_MINUTES: the sample file does not name them, and a file
// without them reads and behaves as before.
//   CONTENT_SYNC_PATH=    the content folder on the server (empty: off)
//   CONTENT_SYNC_MINUTES= minutes between looks at its manifest, 5 to 1440
//   CONTENT_SYNC_HOURS=   HH-HH, the local hours when files may be fetched
//   CONTENT_SYNC_KBPS=    a cap on the fetch rate, in kilobytes a second
#pragma once

// Claims `line` when it gives one of the keys: then `result` is 0 when the
// value was taken and 1 when the line was faulty (its message given), and
// the return is true. A later line replaces an earlier one. False for any
// other line, which is left alone.
bool parseContentSyncSetting(const char* line, int lineNumber, int& result);

// 0 when the minutes are in range; 1 after the message otherwise.
int checkContentSyncSetting();
