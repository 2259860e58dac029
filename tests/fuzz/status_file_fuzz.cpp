// The status reader on any file a site can send (up to the 64 KB the report
// reads). Whatever the file holds, every value is UTF-8 text, the values the
// report uses are in range, and the page's shortened value is short and
// still UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "report/core/calendar.h"
#include "report/core/fleet.h"
#include "report/core/status_file.h"
#include "report/core/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const SiteStatus status = parseSiteStatus(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [key, value] : status.values) {
        require(!key.empty() && key.find('\n') == std::string::npos && key.find('=') == std::string::npos,
                "a key empty or holding a line end or '='");
        require(validUtf8(value), "a value that is not UTF-8: " + key);
        require(value.find('\n') == std::string::npos, "a value holding a line end: " + key);
        const std::string shown = shortened(value, 160);
        require(shown.size() <= 160 + 3 && validUtf8(shown), "a shortened value too long or not UTF-8: " + key);
    }
    const int minutes = status.intervalMinutes();
    require(minutes >= 1 && minutes <= 24 * 60, "an interval out of range");
    if (const auto offset = status.utcOffset()) {
        long seconds = 0;
        require(parseUtcOffset(*offset, seconds), "an offset that does not parse: " + *offset);
    }
    for (const char* key : {"free_bytes", "failures_today", "items_today"}) {
        if (const auto n = status.number(key)) require(*n >= 0, std::string("a negative number: ") + key);
    }
    return 0;
}
