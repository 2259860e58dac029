#include "report/core/csv_export.h"

#include <csv.h>
#include <string_view>

#include "report/core/calendar.h"
#include "report/core/text_encoding.h"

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

// A spreadsheet takes a cell that starts with one of these as a formula; a
// site's folder or item name is text, so it gets the usual leading quote.
std::string inert(const std::string& name) {
    if (!name.empty() && std::string_view("=+-@\t\r").find(name.front()) != std::string_view::npos) return "'" + name;
    return name;
}

}  // namespace

std::string playsCsv(const std::vector<ItemPlays>& rows, const std::function<std::string(const std::string&)>& offsetOf) {
    std::string out = "site,date,item,plays,first,last,utc_offset\r\n";
    for (const ItemPlays& row : rows) {
        const std::string fields[] = {inert(shownName(row.site)), row.day, inert(row.item),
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
