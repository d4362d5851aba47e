/*
 * Compares import records with the guest register and writes the chosen ones. Matching marks a
 * record as new, as already present, or as present with blank fields that the import can fill. It
 * serves the preview and runs again at the takeover, over the writing connection, before any
 * insert or update. The preview text lives here too, because its hash is how the takeover
 * recognises the list.
 */
#include "guests/import_abgleich.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/import_datei.hpp"
#include "language/texte.hpp"
#include "lib/platform/sha256.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste_import {

namespace {

using json = nlohmann::ordered_json;

// Any name not tested above the last line yields land, so a new import field needs its own test
// here.
const std::string& feld(const ImportGast& g, std::string_view f) {
    if (f == "email") return g.email;
    if (f == "telefon") return g.telefon;
    if (f == "strasse") return g.strasse;
    if (f == "plz") return g.plz;
    if (f == "ort") return g.ort;
    return g.land;
}

bool leer_getrimmt(const sql::Value& v) {
    return text::stripped(v.str()).empty();
}

// Arrays and objects are written by hand because dump() without indentation sets no spaces: this
// gives {"a": [1, 2]} where dump() gives {"a":[1,2]}. Keys and plain values still go through
// dump(), with invalid UTF-8 replaced instead of raising an exception.
void schreiben(std::string& out, const json& j) {
    if (j.is_array()) {
        out += '[';
        for (size_t i = 0; i < j.size(); ++i) {
            if (i) out += ", ";
            schreiben(out, j[i]);
        }
        out += ']';
    } else if (j.is_object()) {
        out += '{';
        bool erstes = true;
        for (const auto& [k, v] : j.items()) {
            if (!erstes) out += ", ";
            erstes = false;
            out += json(k).dump(-1, ' ', false, json::error_handler_t::replace);
            out += ": ";
            schreiben(out, v);
        }
        out += '}';
    } else {
        out += j.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

// Both maps hold pointers into bestand, so its rows must stay in place until the loop over the
// guests is done.
std::vector<ImportGast>& abgleichen(std::vector<ImportGast>& gaeste, const kern::Rows& bestand) {
    // Later rows replace earlier ones: the highest id wins.
    std::unordered_map<std::string, const sql::Row*> per_email, per_name;
    per_email.reserve(bestand.size());
    per_name.reserve(bestand.size());
    for (const sql::Row& r : bestand) {
        const std::string email = r["email"].str();
        if (!email.empty()) per_email[text::to_lower(text::strip(email))] = &r;
        per_name[name_key(r["name"].str())] = &r;
    }

    // The name decides first, and the email is looked up only when the name is unknown. A record
    // whose name belongs to guest 5 and whose email belongs to guest 9 is therefore matched to
    // guest 5.
    for (ImportGast& g : gaeste) {
        const sql::Row* treffer = nullptr;
        if (const auto it = per_name.find(name_key(g.name)); it != per_name.end())
            treffer = it->second;
        else if (!g.email.empty())
            if (const auto e = per_email.find(g.email); e != per_email.end()) treffer = e->second;

        // Records read from the preview file already carry an earlier result, which must not mix
        // with the new one.
        g.ergaenzt.clear();
        if (!treffer) {
            g.bestand_id.reset();
            g.aktion = "neu";
            continue;
        }
        const sql::Row& s = *treffer;
        g.bestand_id = s["id"].as_int();
        // A field is offered only when the import has a value and the stored one is blank, so
        // existing data is kept. Country has one further case below.
        for (const std::string_view f : kern::IMPORT_FELDER)
            if (!feld(g, f).empty() && leer_getrimmt(s[f])) g.ergaenzt.emplace_back(f);
        // A country still at the table's default for a guest without street is a placeholder.
        if (std::find(g.ergaenzt.begin(), g.ergaenzt.end(), "land") == g.ergaenzt.end() &&
            !g.land.empty() && g.land != "Deutschland" && s["land"].str() == "Deutschland" &&
            leer_getrimmt(s["strasse"]))
            g.ergaenzt.emplace_back("land");
        // "vorhanden" speaks only of these fields; the takeover may still update the language or
        // the notes of such a guest.
        g.aktion = g.ergaenzt.empty() ? "vorhanden" : "ergaenzen";
    }
    return gaeste;
}

}  // namespace

std::vector<ImportGast>& import_abgleich(std::vector<ImportGast>& gaeste) {
    return abgleichen(gaeste, kern::q("SELECT * FROM guests"));
}

std::vector<ImportGast>& import_abgleich(std::vector<ImportGast>& gaeste, sql::Connection& con) {
    return abgleichen(gaeste, con.query("SELECT * FROM guests"));
}

std::string vorschau_text(const std::vector<ImportGast>& gaeste) {
    std::string out = "[";
    for (size_t i = 0; i < gaeste.size(); ++i) {
        if (i) out += ", ";
        schreiben(out, to_json(gaeste[i]));
    }
    out += ']';
    return out;
}

std::string vorschau_id(std::string_view text) {
    return platform::sha256_hex(text);
}

// The chosen positions count from the start of the list as the preview file holds it, so the list
// must arrive here unsorted and unfiltered.
Uebernahme uebernehmen(sql::Connection& con, std::vector<ImportGast> gaeste,
                       const std::set<std::string>& auswahl,
                       const std::function<std::string(size_t)>& sprache_fuer) {
    // The register may have changed since the upload.
    import_abgleich(gaeste, con);

    Uebernahme zahl;
    for (size_t p = 0; p < gaeste.size(); ++p) {
        if (!auswahl.contains(std::to_string(p))) continue;
        const ImportGast& g = gaeste[p];
        const std::string gewaehlt = sprache_fuer(p);
        const std::string sprache = i18n::norm(gewaehlt.empty() ? g.sprache : gewaehlt);

        if (g.aktion == "neu") {
            // An empty country stays empty instead of taking the column default.
            con.execute(
                "INSERT INTO guests(name,email,telefon,strasse,plz,ort,land,notizen,sprache) "
                "VALUES(?,?,?,?,?,?,?,?,?)",
                {g.name, g.email, g.telefon, g.strasse, g.plz, g.ort, g.land, g.notizen, sprache});
            ++zahl.neu;
            continue;
        }
        // The row is read again because two records can match the same guest, one by name and one
        // by email. Language and notes then build on what the earlier record wrote.
        const auto s = con.query_one("SELECT * FROM guests WHERE id=?", {*g.bestand_id});
        if (!s) continue;

        std::string zuweisungen;
        sql::Params werte;
        // Appends the column and its value together, so the placeholders and the parameters keep
        // the same order; the id for the WHERE clause must be added last.
        const auto setzen = [&](std::string_view spalte, std::string wert) {
            if (!zuweisungen.empty()) zuweisungen += ", ";
            zuweisungen += spalte;
            zuweisungen += "=?";
            werte.emplace_back(std::move(wert));
        };
        // Column names come from the fixed field list only, never from the file.
        for (const std::string& f : g.ergaenzt) {
            const auto it = std::find(kern::IMPORT_FELDER.begin(), kern::IMPORT_FELDER.end(), f);
            if (it != kern::IMPORT_FELDER.end()) setzen(*it, feld(g, *it));
        }
        const std::string gespeichert = (*s)["sprache"].str();
        // An empty stored language counts as "de", so a German record does not cause an update.
        if (sprache != (gespeichert.empty() ? "de" : gespeichert)) setzen("sprache", sprache);
        const std::string notizen = (*s)["notizen"].str();
        // Notes already contained in the stored text are not added again, which keeps a repeated
        // import from piling them up. The outer strip removes the blank lines that would lead the
        // text when no notes were stored.
        if (!g.notizen.empty() && notizen.find(g.notizen) == std::string::npos)
            setzen("notizen",
                   text::stripped(std::string(text::strip(notizen)) + "\n\n" + g.notizen));

        // A guest with nothing to change is neither written nor counted.
        if (zuweisungen.empty()) continue;
        werte.emplace_back((*s)["id"]);
        con.execute("UPDATE guests SET " + zuweisungen + " WHERE id=?", werte);
        ++zahl.ergaenzt;
    }
    return zahl;
}

}  // namespace gaeste_import
