#include "report/csv_export.h"

#include <csv.h>

#include "report/calendar.h"
#include "report/text_encoding.h"

namespace {

// Quoted, by libcsv, only where the field needs it, so that plain fields
// read the same in a spreadsheet and in a shell.
void appendField(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos && (field.empty() || field.front() != ' ')) {
        out += field;
        return;
    }
    std::string quoted(field.size() * 2 + 2, '\0');
    quoted.resize(csv_write(quoted.data(), quoted.size(), field.data(), field.size()));
    out += quoted;
}

}  // namespace

std::string playsCsv(const std::vector<ItemPlays>& rows, const std::function<std::string(const std::string&)>& offsetOf) {
    std::string out = "site,date,item,plays,first,last,utc_offset\r\n";
    for (const ItemPlays& row : rows) {
        const std::string fields[] = {utf8FromFileName(row.site), row.day,          row.item,
                                      std::to_string(row.plays),  clockTime(row.first), clockTime(row.last),
                                      offsetOf(row.site)};
        for (size_t i = 0; i < std::size(fields); ++i) {
            if (i > 0) out += ',';
            appendField(out, fields[i]);
        }
        out += "\r\n";
    }
    return out;
}
