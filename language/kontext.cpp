/*
 * Gathers the values for rendering a page into one SeitenKontext. Each call to seiten_kontext
 * rebuilds the struct: the language, flag and salutation lists come from fixed tables, while the
 * house colours, reminder count and age limit come from helpers that read the running program's
 * state. Those helpers turn database errors into harmless values, so a page still renders when the
 * database cannot be read. The house colours go through a function-local static holder that
 * outlives the single call.
 */
#include "language/kontext.hpp"

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "core/hausfarben.hpp"
#include "core/kern.hpp"
#include "language/texte.hpp"

namespace i18n {

namespace {

// ordered_json keeps keys in insertion order, so the choices appear in the order of the pairs; a
// plain json object would sort them by key. A repeated key would keep its first place and take the
// last value.
nlohmann::ordered_json als_objekt(const std::vector<std::pair<std::string, std::string>>& paare) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    for (const auto& [k, v] : paare) o[k] = v;
    return o;
}

nlohmann::ordered_json hausfarben() {
    static kern::JeDatenstand<nlohmann::ordered_json> gelesen;
    try {
        // The lambda builds the complete object from the houses table and hands it to the static
        // holder. An sql::Error from the query leaves through holen and ends in the catch below,
        // which answers with an empty object.
        return *gelesen.holen([] {
            nlohmann::ordered_json hf = nlohmann::ordered_json::object();
            for (const sql::Row& h : kern::q("SELECT * FROM houses ORDER BY id")) {
                const kern::FarbInfo f = kern::farbe_info(kern::hausfarbe(h));
                // The house id becomes a text key because JSON object keys are strings, so a
                // lookup needs "3" and not 3.
                hf[std::to_string(h["id"].as_int())] = {{"farbe", f.farbe},
                                                        {"text", f.text},
                                                        {"hell", f.hell},
                                                        {"name", h["name"].str()}};
            }
            return hf;
        });
    } catch (const sql::Error&) {
        return nlohmann::ordered_json::object();
    }
}

size_t faellige_erinnerungen() {
    try {
        const auto& anzahl = kern::A.erinnerungen_anzahl;
        // The slot may be unset; testing it first gives 0 without going through the exception
        // path.
        return anzahl ? anzahl() : 0;
    } catch (...) {
        // Faulty stored data must not keep a page from rendering.
        return 0;
    }
}

int altersgrenze() {
    try {
        // Handles sql::Error alone, unlike the reminder count above: another kind of exception
        // from the settings leaves this function and seiten_kontext.
        return kern::alter_grenze(kern::get_settings());
    } catch (const sql::Error&) {
        return 16;
    }
}

}  // namespace

SeitenKontext seiten_kontext() {
    SeitenKontext k;
    k.SPRACHEN = als_objekt(sprachen_namen());
    k.FLAGGEN = als_objekt(flaggen());
    k.HF = hausfarben();
    k.N_ERINNERUNGEN = faellige_erinnerungen();
    k.ALTER = altersgrenze();
    k.ANREDEN = als_objekt(anreden());
    return k;
}

}  // namespace i18n
