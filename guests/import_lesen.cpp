/*
 * Reads booking rows from the sheets of a workbook. In each sheet it looks for a header row, maps
 * the known fields to column positions, and converts the rows below into trimmed text and dates.
 * Sheets without a header are skipped, as are rows whose name or status shows that no guest is
 * meant. Cell text passes through one cleaning function, which also feeds the header comparison,
 * the date parsing and the key that identifies a person by name.
 */
#include "guests/import_lesen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste_import {

// A header cell must equal an alias as a whole after cleaning and lower-casing, so "Telefon" is
// found and "Telefon privat" is not. Aliases must be written in lower case here.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> SPALTEN = {
    {"name", {"mieter", "name", "gast", "kunde", "guest"}},
    {"email", {"e-mail", "email", "mail"}},
    {"adresse", {"adresse", "anschrift", "address"}},
    {"telefon", {"telefonnummer", "telefon", "tel", "phone", "handy", "mobil"}},
    {"von", {"von", "anreise", "check-in"}},
    {"bis", {"bis", "abreise", "check-out"}},
    {"status", {"status"}},
    {"portal", {"portal", "quelle"}},
    {"bemerkung", {"bemerkung", "notiz", "notizen"}},
    {"nr", {"buchungsnummer", "buchungsnr", "nr"}},
};

namespace {

const std::vector<std::string_view> STATUS_IGNORIEREN = {"frei", "selbst"};

// The word boundary keeps longer words apart: "frei" and "option meier" are matched, "freitag" is
// not.
const text::Regex& name_ignorieren() {
    static const text::Regex m(
        "^(option\\b|reservierung\\b|blocked\\b|block\\b|gesperrt\\b|frei\\b)", true);
    return m;
}

// A decimal number as Python writes it: the shortest text that reads back exactly.
std::string zahl_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Whole numbers lose their decimal part, so a booking number stored as 1234.0 reads "1234".
    // Zero is handled on its own because negative zero would print as "-0".
    if (d == std::floor(d)) {
        if (d == 0) return "0";
        return fmt::format("{:.0f}", d);
    }
    return fmt::format("{}", d);
}

// Gives the plain text of any cell: nothing for an empty one, the error code for an error, and the
// reader's own text form for the types not named here.
std::string roh_text(const Zelle& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "";
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, double>)
                return zahl_text(x);
            else if constexpr (std::is_same_v<T, std::string>)
                return x;
            else if constexpr (std::is_same_v<T, xlsx::CellError>)
                return x.code;
            else
                return xlsx::to_string(x);
        },
        v);
}

// One or two ASCII digits, or exactly four for the year.
bool zahl(std::string_view s, size_t min, size_t max, int& out) {
    if (s.size() < min || s.size() > max) return false;
    // Builds the value digit by digit: "07" gives 0 and then 7. The callers allow at most four
    // digits, so it cannot overflow. After a false result the output may hold a partial value and
    // must not be used.
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// The text must consist of exactly three parts. A further separator ends up in the last part,
// where the digit check refuses it. A two-digit year fails the four-digit check, and an impossible
// day such as 30 February fails the validity check.
std::optional<text::Date> datum_aus(std::string_view s, char trenner, bool jahr_zuerst) {
    const auto a = s.find(trenner);
    if (a == std::string_view::npos) return std::nullopt;
    const auto b = s.find(trenner, a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    const auto t1 = s.substr(0, a), t2 = s.substr(a + 1, b - a - 1), t3 = s.substr(b + 1);
    int y = 0, m = 0, d = 0;
    const bool ok = jahr_zuerst ? zahl(t1, 4, 4, y) && zahl(t2, 1, 2, m) && zahl(t3, 1, 2, d)
                                : zahl(t1, 1, 2, d) && zahl(t2, 1, 2, m) && zahl(t3, 4, 4, y);
    if (!ok || !text::Date::valid(y, m, d)) return std::nullopt;
    return text::Date{y, m, d};
}

bool ist_zahl_oder_datum(const Zelle& v) {
    return std::holds_alternative<bool>(v) || std::holds_alternative<std::int64_t>(v) ||
           std::holds_alternative<double>(v) || std::holds_alternative<xlsx::DateTime>(v);
}

}  // namespace

std::string clean(const Zelle& v) {
    const std::string roh = roh_text(v);
    std::string s;
    s.reserve(roh.size());
    // Carriage returns vanish, so a Windows line break becomes a plain one. A non-breaking space
    // takes two bytes in UTF-8, and the extra step forward skips the second. Line breaks inside
    // the text stay; only the ends are stripped.
    for (size_t i = 0; i < roh.size(); ++i) {
        if (roh[i] == '\r') continue;
        if (roh.compare(i, 2, "\xC2\xA0") == 0) {
            s += ' ';
            ++i;
            continue;
        }
        s += roh[i];
    }
    return std::string(text::strip(s));
}

// A real date cell loses its time of day. Text is tried with the year first and dashes, then with
// the day first and dots or dashes. Since the year needs four digits and the day at most two, the
// two dash forms cannot be confused. Other content gives no date.
std::optional<text::Date> as_date(const Zelle& v) {
    if (const auto* dt = std::get_if<xlsx::DateTime>(&v)) return dt->date;
    const std::string s = clean(v);
    if (auto d = datum_aus(s, '-', true)) return d;
    if (auto d = datum_aus(s, '.', false)) return d;
    return datum_aus(s, '-', false);
}

// Builds the key by which rows are grouped and matched against the register, so a change here
// affects both. Compatibility forms, case and spacing are evened out: "Anna   MEIER" becomes "anna
// meier".
std::string name_key(const Zelle& name) {
    const std::string s = text::to_lower(text::nfkc(clean(name)));
    std::string out;
    out.reserve(s.size());
    bool leer = false;
    for (size_t i = 0; i < s.size();) {
        const size_t anfang = i;
        const char32_t c = text::next_code_point(s, i);
        if (text::is_space(c)) {
            leer = true;
            continue;
        }
        // The space is written only when another character follows, so the key has none at its
        // start or end.
        if (leer && !out.empty()) out += ' ';
        leer = false;
        out.append(s, anfang, i - anfang);
    }
    return out;
}

// A header needs a name column and at least one of email, phone or address, so a lone cell reading
// "Name" is not taken for one. If no row qualifies, zeile stays empty.
Kopf kopf_finden(const xlsx::Worksheet& ws, int max_zeilen) {
    Kopf kopf;
    ws.each_row(1, max_zeilen, [&](int nummer, const xlsx::Row& zellen) {
        std::vector<std::string> norm;
        norm.reserve(zellen.size());
        for (const auto& z : zellen) norm.push_back(text::to_lower(clean(z)));
        std::map<std::string, size_t> spalten;
        for (const auto& [feld, aliase] : SPALTEN) {
            for (size_t i = 0; i < norm.size(); ++i) {
                if (std::find(aliase.begin(), aliase.end(), norm[i]) != aliase.end()) {
                    // Stopping at the first hit makes the leftmost column win when several carry
                    // an alias of the same field.
                    spalten.emplace(feld, i);
                    break;
                }
            }
        }
        if (spalten.count("name") &&
            (spalten.count("email") || spalten.count("telefon") || spalten.count("adresse"))) {
            kopf.zeile = nummer;
            kopf.spalten = std::move(spalten);
            // Returning false ends the walk through the rows at the first header found.
            return false;
        }
        return true;
    });
    return kopf;
}

// "Buchungen Seeblick" becomes "Seeblick". The pattern needs whitespace after the prefix, so a
// sheet named just "Buchungen" keeps its title.
std::string haus_aus_titel(std::string_view titel) {
    static const text::Regex kVorsatz("^(bookings|buchungen)\\s+", text::IGNORECASE);
    std::string haus(titel);
    if (const auto t = kVorsatz.match(haus)) haus.erase(0, t->end());
    return std::string(text::strip(haus));
}

std::vector<Zeile> zeilen_lesen(const xlsx::Workbook& wb) {
    std::vector<Zeile> zeilen;
    for (const auto& ws : wb.worksheets()) {
        const Kopf kopf = kopf_finden(ws);
        if (!kopf.zeile) continue;
        const std::string haus = haus_aus_titel(ws.title());
        // Stands in for a missing column or a row shorter than the header. It is declared outside
        // the row function because zelle returns a reference to it.
        const Zelle leer;
        ws.each_row(*kopf.zeile + 1, 0, [&](int, const xlsx::Row& zellen) {
            auto zelle = [&](const char* feld) -> const Zelle& {
                const auto it = kopf.spalten.find(feld);
                if (it == kopf.spalten.end() || it->second >= zellen.size()) return leer;
                return zellen[it->second];
            };
            const Zelle& name_zelle = zelle("name");
            // Numbers, dates and truth values in the name column are no names, and neither is text
            // that begins with "=" like a formula.
            if (xlsx::is_empty(name_zelle) || ist_zahl_oder_datum(name_zelle)) return true;
            const std::string name = clean(name_zelle);
            if (name.empty() || name.front() == '=') return true;
            const std::string status = clean(zelle("status"));
            const std::string status_klein = text::to_lower(status);
            if (std::find(STATUS_IGNORIEREN.begin(), STATUS_IGNORIEREN.end(), status_klein) !=
                STATUS_IGNORIEREN.end())
                return true;
            if (name_ignorieren().match(name)) return true;
            // The values are assigned by position, and most are strings, so a swapped pair would
            // still compile; the order must follow the fields of Zeile.
            zeilen.push_back(Zeile{haus, name, clean(zelle("email")), clean(zelle("adresse")),
                                   clean(zelle("telefon")), as_date(zelle("von")),
                                   as_date(zelle("bis")), status, clean(zelle("portal")),
                                   clean(zelle("bemerkung")), clean(zelle("nr"))});
            return true;
        });
    }
    return zeilen;
}

}  // namespace gaeste_import
