/*
 * Provides the ground the cash book stands on: its tables, default settings, month arithmetic and
 * the reading of ids from requests. Months travel as "YYYY-MM" text; monat_ok checks that form,
 * and naechster and monat_grenzen expect it without checking. einst reads the settings and falls
 * back on the same defaults that speicher_anlegen seeds.
 */
#include "cashbook/kassenbuch.hpp"

#include <charconv>
#include <cstdio>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"

namespace kassenbuch {

namespace {

// IF NOT EXISTS makes the script repeatable without touching data, but a column changed here does
// not reach a table that already exists.
const char* const TABELLEN = R"(
CREATE TABLE IF NOT EXISTS kasse (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    datum TEXT NOT NULL,
    typ TEXT NOT NULL DEFAULT 'ausgabe',
    kategorie TEXT DEFAULT '',
    betrag REAL NOT NULL DEFAULT 0,
    house_id INTEGER,
    zahlweg TEXT DEFAULT '',
    text TEXT DEFAULT '',
    beleg TEXT DEFAULT '',
    dauer_id INTEGER,
    erstellt TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS kasse_dauer (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    typ TEXT NOT NULL DEFAULT 'ausgabe',
    kategorie TEXT DEFAULT '',
    betrag REAL NOT NULL DEFAULT 0,
    house_id INTEGER,
    zahlweg TEXT DEFAULT '',
    text TEXT DEFAULT '',
    tag INTEGER DEFAULT 1,
    ab TEXT NOT NULL,
    bis TEXT DEFAULT '',
    aktiv INTEGER DEFAULT 1
);
CREATE INDEX IF NOT EXISTS kasse_datum ON kasse(datum);
CREATE INDEX IF NOT EXISTS kasse_dauer_datum ON kasse(dauer_id, datum);
)";

bool ziffern(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Reads up to the first character that is no digit; empty or unreadable text leaves 0, which the
// callers here see as an invalid month.
int zahl_von(std::string_view s) {
    int n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

std::string standard(std::string_view key) {
    for (const auto& [k, v] : STANDARD)
        if (k == key) return v;
    return "";
}

// The stored text, or the default when it is missing or empty.
std::string oder_standard(const kern::Einstellungen& s, std::string_view key) {
    const auto it = s.find(key);
    return it == s.end() || it->second.empty() ? standard(key) : it->second;
}

}  // namespace

// The lists are written in the form liste_aus_text splits. A slash does not separate, so
// "Reinigung/Wäsche" stays one category.
const std::vector<std::pair<std::string, std::string>> STANDARD = {
    {"kasse_zahlwege", "DKB, ULVA, Bar, Privat"},
    {"kasse_kat_ausgabe",
     "Strom, Wasser, Gas, Kredit, Housekeeping, Reinigung/Wäsche, Reparatur/Wartung, "
     "Pool/Garten, Versicherung, Steuern/Abgaben, Internet/TV, Provision/Portal, "
     "Einkauf/Ausstattung, Sonstiges"},
    {"kasse_kat_einnahme", "Miete, Sonstige Einnahme"},
    {"kasse_zahlweg_buchungen", "DKB"},
};

const std::vector<std::string> BELEG_ENDUNGEN = {".pdf",  ".jpg",  ".jpeg", ".png", ".gif",
                                                 ".webp", ".heic", ".tif",  ".tiff"};

const std::vector<std::string> MONATE = {"Januar",    "Februar", "März",     "April",
                                         "Mai",       "Juni",    "Juli",     "August",
                                         "September", "Oktober", "November", "Dezember"};

std::filesystem::path BELEG_DIR;

std::vector<std::string> liste_aus_text(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // `<=` lets a text that ends in a separator run once more with an empty last piece, which is
    // dropped: "DKB, ,Bar;" gives "DKB" and "Bar".
    while (start <= text.size()) {
        const size_t p = text.find_first_of(",;\n", start);
        const std::string_view stueck =
            text::strip(text.substr(start, p == std::string_view::npos ? p : p - start));
        if (!stueck.empty()) out.emplace_back(stueck);
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

// Text without a hyphen or with a month outside 1 to 12 comes back unchanged, so "2024-13" stays
// "2024-13".
std::string monat_text(std::string_view m) {
    const size_t p = m.find('-');
    if (p == std::string_view::npos) return std::string(m);
    const int mo = zahl_von(m.substr(p + 1));
    if (mo < 1 || mo > 12) return std::string(m);
    return MONATE[static_cast<size_t>(mo - 1)] + " " + std::string(m.substr(0, p));
}

bool monat_ok(std::string_view m) {
    // The length must be tested first, since the index and the substr calls after it rely on seven
    // characters.
    if (m.size() != 7 || m[4] != '-' || !ziffern(m.substr(0, 4)) || !ziffern(m.substr(5)))
        return false;
    const int mo = zahl_von(m.substr(5));
    return mo >= 1 && mo <= 12;
}

// `n` may be negative. "2024-11" plus 3 gives month 14 and so "2025-02"; "2024-01" minus 1 gives
// month 0 and so "2023-12".
std::string naechster(std::string_view m, int n) {
    int j = zahl_von(m.substr(0, 4));
    int mo = zahl_von(m.size() > 5 ? m.substr(5) : std::string_view()) + n;
    while (mo > 12) {
        ++j;
        mo -= 12;
    }
    while (mo < 1) {
        --j;
        mo += 12;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d", j, mo);
    return buf;
}

// The last day depends on the year too: "2024-02" gives "2024-02-01" and "2024-02-29".
std::pair<std::string, std::string> monat_grenzen(std::string_view m) {
    const int j = zahl_von(m.substr(0, 4));
    const int mo = zahl_von(m.size() > 5 ? m.substr(5) : std::string_view());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", j, mo, text::days_in_month(j, mo));
    return {std::string(m) + "-01", buf};
}

bool monat_darstellbar(std::string_view m) {
    // Comparing as text works because monat_ok has fixed the width. With 9999-11 as the last
    // month, its successor still has a four-digit year.
    return monat_ok(m) && m >= "0001-01" && m <= "9999-11";
}

std::optional<long long> ziffern_id(std::string_view s) {
    if (!ziffern(s)) return std::nullopt;
    long long n = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Only digits get this far, so an error means that the number does not fit, as with twenty
    // nines.
    if (ec != std::errc() || p != s.data() + s.size()) return -1;
    return n;
}

std::optional<long long> haus_param(const web::Request& r) {
    const std::string* v = r.args.find("haus");
    // The form is consulted only when the query lacks the key altogether: an empty `haus` in the
    // query means no filter, whatever was posted.
    if (!v && r.method == "POST") v = r.form.find("haus");
    return ziffern_id(v ? *v : "");
}

Einst einst() {
    Einst e;
    e.s = kern::get_settings();
    e.zahlwege = liste_aus_text(oder_standard(e.s, "kasse_zahlwege"));
    e.kat_ausgabe = liste_aus_text(oder_standard(e.s, "kasse_kat_ausgabe"));
    e.kat_einnahme = liste_aus_text(oder_standard(e.s, "kasse_kat_einnahme"));
    // This setting is a single name, so it is trimmed but not split.
    e.zw_buchung = text::stripped(oder_standard(e.s, "kasse_zahlweg_buchungen"));
    return e;
}

// Needs the settings table to exist already, as the script creates only the cash book's own. OR
// IGNORE keeps values already stored under these keys.
void speicher_anlegen() {
    auto con = kern::db();
    con.script(TABELLEN);
    for (const auto& [k, v] : STANDARD)
        con.execute("INSERT OR IGNORE INTO settings(key,value) VALUES(?,?)", {k, v});
    con.commit();
}

}  // namespace kassenbuch
