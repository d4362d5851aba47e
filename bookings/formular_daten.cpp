/*
 * Collects what the booking form needs besides the booking itself into one JSON object.
 * form_extras reads the settings once and passes them through small helpers that replace missing
 * or unreadable values by fallbacks, so an odd setting does not keep the form from opening.
 * Positions come from the posted form if there is one, otherwise from the stored rows, and the
 * seasons are grouped by house for the page to look up.
 */
#include "bookings/formular_daten.hpp"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/parse.hpp"
#include "language/ui_sprache.hpp"
#include "language/ui_texte.hpp"
#include "lib/text/date.hpp"
#include "lib/text/integer.hpp"
#include "lib/text/unicode.hpp"
#include "pricing/positionen.hpp"
#include "pricing/preiszeile.hpp"
#include "pricing/saison.hpp"
#include "pricing/vorschlaege.hpp"

namespace buchungen {

using json = nlohmann::ordered_json;

namespace {

// A numeric setting; missing, empty, unreadable and 0 give the fallback.
double zahl_einstellung(const kern::Einstellungen& s, const char* key, double rueckfall) {
    std::string t = kern::einstellung(s, key);
    // The fallbacks passed in this file are whole numbers, so the cast loses nothing: 7.0 becomes
    // "7".
    if (t.empty()) t = std::to_string(static_cast<int>(rueckfall));
    const double x = i18n::fnum(t, rueckfall);
    return x == 0 ? rueckfall : x;
}

// The same cut to a whole number toward zero; beyond MAX_NAECHTE it is unreadable too.
long long ganz_einstellung(const kern::Einstellungen& s, const char* key, double rueckfall) {
    const auto n = text::truncate_to_int(zahl_einstellung(s, key, rueckfall));
    return n && std::llabs(*n) <= MAX_NAECHTE ? *n : static_cast<long long>(rueckfall);
}

// Days to a due date: a whole number as typed; anything else gives 14.
long long frist_tage(const kern::Einstellungen& s, const char* key) {
    // A sign is allowed: "+10" gives 10 and "-3" gives -3, while "2 Wochen" gives 14.
    const std::string t(text::stripped(kern::einstellung(s, key)));
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return 14;
    for (size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9') return 14;
    try {
        return std::stoll(t);
    } catch (const std::out_of_range&) {
        // Too many digits for a long long count as unreadable too.
        return 14;
    }
}

// Uses the column names of the positionen table as keys, so the page reads posted and stored
// positions the same way.
json posten_json(const std::vector<preise::PositionEintrag>& ps) {
    json out = json::array();
    for (const auto& p : ps)
        out.push_back({{"typ", p.typ},
                       {"text", p.text},
                       {"menge", p.menge.wert},
                       {"preis", p.preis.wert},
                       {"sort", p.sort}});
    return out;
}

}  // namespace

json form_extras(const web::MultiDict* f, const std::vector<sql::Row>* positionen) {
    const kern::Einstellungen s = kern::get_settings();
    json e = json::object();
    if (f) {
        e["positionen"] = posten_json(
            preise::positionen_aus_formular(f->getlist("pos_typ"), f->getlist("pos_text"),
                                            f->getlist("pos_menge"), f->getlist("pos_preis")));
    } else {
        // Stays an empty list when neither a form nor stored rows are given.
        e["positionen"] = json::array();
        if (positionen)
            for (const auto& r : *positionen) e["positionen"].push_back(r.to_json());
    }
    e["vorschlaege"] = preise::vorschlaege();
    e["langzeit_ab"] = ganz_einstellung(s, "langzeit_ab_naechte", 0);
    e["standard_dauer"] = ganz_einstellung(s, "standard_dauer", 7);
    e["pers_inkl"] = ganz_einstellung(s, "personen_inklusive", 0);
    e["zuschlag_tag"] = zahl_einstellung(s, "zuschlag_person_tag", 0);
    e["kind_tag"] = zahl_einstellung(s, "zuschlag_kind_tag", 0);

    // The seasons of every house in one read, each house's in the order of its own.
    std::map<long long, json> je_haus;
    try {
        for (const auto& r : kern::q("SELECT h.id AS hid, s.* FROM saisonpreise s JOIN houses h "
                                     "ON h.id=s.house_id ORDER BY h.id, s.von, s.id")) {
            const preise::Saison z = preise::saison_aus(r);
            // A season is an array read by place: start, end, price, name. The first push_back
            // turns the house's new null entry into an array.
            je_haus[r["hid"].as_int()].push_back({z.von, z.bis, z.preis.wert, z.name});
        }
    } catch (const std::exception&) {
        // Drops what was read before the failure as well, so no house shows only part of its
        // seasons.
        je_haus.clear();  // as without seasons
    }
    json saison_js = json::object();
    for (const auto& h : kern::q("SELECT id FROM houses")) {
        const auto it = je_haus.find(h["id"].as_int());
        // Each house gets an entry, an empty list if it has no seasons. The id becomes text
        // because JSON object keys are strings.
        saison_js[std::to_string(h["id"].as_int())] =
            it == je_haus.end() ? json::array() : std::move(it->second);
    }
    e["saison_js"] = std::move(saison_js);
    e["steuer_p"] = zahl_einstellung(s, "steuer_prozent", 0);
    // Counts as on when the setting is missing; of stored values only exactly "1" switches it on.
    e["steuer_zus"] = kern::einstellung(s, "steuer_auf_zusatzpersonen", "1") == "1";
    e["frist_anz_tage"] = frist_tage(s, "anzahlung_frist_tage");
    e["frist_rest_tage"] = frist_tage(s, "rest_frist_tage");
    e["heute"] = text::today().iso();
    // The automatic deposit needs both its own setting and the nk_modus of the settings.
    e["kaution_auto_an"] = kern::einstellung(s, "kaution_auto") == "1" && preise::nk_modus(s);
    return e;
}

}  // namespace buchungen
