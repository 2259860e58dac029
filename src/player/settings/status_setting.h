// STATUS_UPLOAD_MINUTES, an optional key outside the table of keys: the
// sample file does not name it, and a file without it reads as before.
#pragma once

// Claims `line` when it gives the key: then `result` is 0 when the value was
// taken and 1 when the line was faulty (its message given), and the return
// is true. As with the FTP keys, a later line replaces an earlier one. False
// for any other line, which is left alone.
bool parseStatusSetting(const char* line, int lineNumber, int& result);

// 0 when the value is allowed: 0 (none), or 5 to 60 minutes; 1 after the
// message otherwise.
int checkStatusSetting();
