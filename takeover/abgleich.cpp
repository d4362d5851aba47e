#include "takeover/abgleich.hpp"

#include <algorithm>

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

bool leer_oder_blank(const sql::Value& v) {
    return text::strip(v.str()).empty();
}

}  // namespace

std::string key(std::string_view name) {
    return gaeste_import::name_key(dokumente::gast_anzeige(name));
}

bool platzhalter(const sql::Row& gast) {
    return gast["notizen"].str().rfind("Aus Micazu-Kalender angelegt", 0) == 0;
}

void merge_ordnung(std::vector<sql::Row>& gaeste) {
    std::stable_sort(gaeste.begin(), gaeste.end(), [](const sql::Row& a, const sql::Row& b) {
        const bool pa = platzhalter(a), pb = platzhalter(b);
        if (pa != pb) return pb;
        return a["id"].as_int() < b["id"].as_int();
    });
}

int64_t Abgleich::gast_id(const Json& name, const std::string& k) {
    static const Json LEER = Json::object();
    const auto xe = excel_gast.find(k);
    const Json& x = xe == excel_gast.end() ? LEER : xe->second;
    std::optional<sql::Row> g;
    if (const auto it = gaeste.find(k); it != gaeste.end()) g = it->second;
    const std::string email = eintrag(x, "email");
    // found by e-mail: looked up again for every booking, never indexed
    if (!g && !email.empty())
        g = con.query_one("SELECT * FROM guests WHERE lower(email)=? ORDER BY id LIMIT 1",
                          {text::to_lower(email)});
    if (g) {
        const int64_t id = (*g)["id"].as_int();
        for (std::string_view f : kern::IMPORT_FELDER) {
            const std::string v = eintrag(x, std::string(f).c_str());
            if (!v.empty() && leer_oder_blank((*g)[f]))
                con.execute("UPDATE guests SET " + std::string(f) + "=? WHERE id=?", {v, id});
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
    gaeste[k] = *con.query_one("SELECT * FROM guests WHERE id=?", {id});
    return id;
}

}  // namespace uebernahme
