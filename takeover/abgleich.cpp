/*
 * Resolves each booking's guest to a row id, creating a guest row only when no stored one fits.
 * The caller fills the map of guest rows and the map of file entries first, both under the same
 * matching key. gast_id then tries the key, after that the entry's e-mail through an index built
 * on first need, and inserts last. Later bookings see what earlier ones wrote, because new rows go
 * back into the guest map and new addresses into the e-mail index.
 */
#include "takeover/abgleich.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/import_datei.hpp"
#include "documents/gast_anzeige.hpp"
#include "guests/import_lesen.hpp"
#include "lib/text/unicode.hpp"

namespace uebernahme {

namespace {

// An entry's member as text; a missing or null member is empty.
std::string eintrag(const Json& x, const char* name) {
    const Json& v = feld(x, name);
    return v.is_null() ? std::string() : klartext(v);
}

// SQLite's lower(): ASCII letters only.
std::string ascii_klein(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool leer_oder_blank(const sql::Value& v) {
    return text::stripped(v.str()).empty();
}

}  // namespace

std::string key(std::string_view name) {
    return gaeste_import::name_key(dokumente::gast_anzeige(name));
}

bool platzhalter(const sql::Row& gast) {
    // With position 0, rfind tests the start alone, so the phrase further down in the notes does
    // not count.
    return gast["notizen"].str().rfind("Aus Micazu-Kalender angelegt", 0) == 0;
}

void merge_ordnung(std::vector<sql::Row>& gaeste) {
    std::stable_sort(gaeste.begin(), gaeste.end(), [](const sql::Row& a, const sql::Row& b) {
        const bool pa = platzhalter(a), pb = platzhalter(b);
        // When the two differ, pb is true exactly if a is the real guest, which puts a first.
        if (pa != pb) return pb;
        return a["id"].as_int() < b["id"].as_int();
    });
}

void Abgleich::email_merken(const std::string& email, int64_t id) {
    const auto [it, neu] = nach_email_->emplace(ascii_klein(email), id);
    // emplace leaves an existing entry alone, so a shared address is lowered to the smaller id
    // here, in whatever order the rows arrive.
    if (!neu && id < it->second) it->second = id;
}

std::optional<int64_t> Abgleich::per_email(const std::string& email) {
    if (!nach_email_) {
        nach_email_.emplace();
        con.each("SELECT id, email FROM guests WHERE email IS NOT NULL", {},
                 [&](const sql::Cursor& c) { email_merken(std::string(c.text(1)), c.integer(0)); });
    }
    const auto it = nach_email_->find(text::to_lower(email));
    if (it == nach_email_->end()) return std::nullopt;
    return it->second;
}

int64_t Abgleich::gast_id(const Json& name, const std::string& k) {
    static const Json LEER = Json::object();
    const auto xe = excel_gast.find(k);
    // Without an entry in the file the empty object stands in, and every eintrag below yields an
    // empty text.
    const Json& x = xe == excel_gast.end() ? LEER : xe->second;
    std::optional<sql::Row> g;
    if (const auto it = gaeste.find(k); it != gaeste.end()) g = it->second;
    const std::string email = eintrag(x, "email");
    // found by e-mail: looked up again for every booking, never indexed
    if (!g && !email.empty())
        if (const auto id = per_email(email))
            g = con.query_one("SELECT * FROM guests WHERE id=?", {*id});
    if (g) {
        const int64_t id = (*g)["id"].as_int();
        for (std::string_view f : kern::IMPORT_FELDER) {
            const std::string v = eintrag(x, std::string(f).c_str());
            if (!v.empty() && leer_oder_blank((*g)[f])) {
                con.execute("UPDATE guests SET " + std::string(f) + "=? WHERE id=?", {v, id});
                // An index not built yet needs no note: its first use reads the table, this update
                // included.
                if (f == "email" && nach_email_) email_merken(v, id);
            }
        }
        return id;
    }
    std::string n = eintrag(x, "name");
    sql::Params werte;
    werte.push_back(!n.empty()       ? sql::Value(n)
                    : name.is_null() ? sql::Value()
                                     : sql::Value(klartext(name)));
    for (const char* f : {"email", "telefon", "strasse", "plz", "ort", "land", "notizen"})
        werte.push_back(eintrag(x, f));
    const std::string sprache = eintrag(x, "sprache");
    werte.push_back(sprache.empty() ? "de" : sprache);
    const int64_t id = con.execute(
        "INSERT INTO guests(name, email, telefon, strasse, plz, ort, land, notizen, sprache) "
        "VALUES(?,?,?,?,?,?,?,?,?)",
        werte);
    if (nach_email_) email_merken(eintrag(x, "email"), id);
    // Read back from the table so that the map holds the full row; the next booking with this key
    // then finds it instead of inserting a second guest.
    gaeste[k] = *con.query_one("SELECT * FROM guests WHERE id=?", {id});
    return id;
}

}  // namespace uebernahme
