/*
 * Turns the fleet's rows into one JSON text. fleetJsonText walks the rows in the order given and,
 * for each, walks kFields, whose member pointers let valueOf fetch a field without knowing its
 * name. The type a field has in FleetRow decides its JSON form: a string, a list of numbers, or
 * true or false. Keys and texts both pass through quoted, and nothing is kept between calls.
 */
#include "report/core/fleet_json.h"

#include <utility>
#include <variant>

#include "report/core/text_encoding.h"

namespace {

using Field = std::variant<std::string FleetRow::*, bool FleetRow::*, std::vector<int64_t> FleetRow::*>;

// The fields scripts see, in this order: a field of FleetRow is one line here.
const std::pair<const char*, Field> kFields[] = {
    {"name", &FleetRow::name},
    {"link", &FleetRow::link},
    {"state", &FleetRow::state},
    {"stateDetail", &FleetRow::stateDetail},
    {"utcOffset", &FleetRow::utcOffset},
    {"screen", &FleetRow::screen},
    {"onScreen", &FleetRow::onScreen},
    {"onScreenSince", &FleetRow::onScreenSince},
    {"lastNightArrived", &FleetRow::lastNightArrived},
    {"missingDays", &FleetRow::missingDays},
    {"failuresYesterday", &FleetRow::failuresYesterday},
    {"lastFailure", &FleetRow::lastFailure},
    {"freeDisk", &FleetRow::freeDisk},
    {"playerVersion", &FleetRow::playerVersion},
    {"lastAlert", &FleetRow::lastAlert},
    {"trouble", &FleetRow::trouble},
    {"contentVersion", &FleetRow::contentVersion},
    {"contentState", &FleetRow::contentState},
    {"contentSwitchedAt", &FleetRow::contentSwitchedAt},
    {"contentBehind", &FleetRow::contentBehind},
    {"commandsPending", &FleetRow::commandsPending},
    {"contentCommandsPending", &FleetRow::contentCommandsPending},
    {"commandLast", &FleetRow::commandLast},
    {"contentCommandLast", &FleetRow::contentCommandLast},
    {"override", &FleetRow::overrideText},
    {"commandLate", &FleetRow::commandLate},
    {"commandFileRefused", &FleetRow::commandFileRefused},
};

// A site's texts may hold any bytes; a strict parser refuses one that is
// not UTF-8.
std::string quoted(const std::string& text) { return jsonString(utf8FromFileName(text)); }

// get_if gives a pointer to the member pointer, so `row.**text` is `row.*` applied to `*text`.
std::string valueOf(const FleetRow& row, const Field& field) {
    if (const auto text = std::get_if<std::string FleetRow::*>(&field)) return quoted(row.**text);
    if (const auto ids = std::get_if<std::vector<int64_t> FleetRow::*>(&field)) {
        std::string list = "[";
        // A size of 1 means the list holds only its bracket, so no comma is due yet: ids 7 and 9
        // give "[7, 9]", no ids "[]".
        for (const int64_t id : row.**ids) list += (list.size() == 1 ? "" : ", ") + std::to_string(id);
        return list + "]";
    }
    // std::get throws for any other alternative, so a type added to Field needs its own branch
    // above.
    return row.*std::get<bool FleetRow::*>(field) ? "true" : "false";
}

}  // namespace

std::string fleetJsonText(const std::vector<FleetRow>& rows, const std::string& generatedUtc) {
    std::string out = "{\"generatedUtc\": " + quoted(generatedUtc) + ", \"sites\": [";
    for (size_t i = 0; i < rows.size(); ++i) {
        // The comma goes before every row but the first, since JSON allows none after the last.
        out += i == 0 ? "\n{" : ",\n{";
        for (size_t f = 0; f < std::size(kFields); ++f) {
            out += (f == 0 ? "" : ", ") + quoted(kFields[f].first) + ": " + valueOf(rows[i], kFields[f].second);
        }
        out += "}";
    }
    return out + "\n]}\n";
}
