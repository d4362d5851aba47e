// The payments page: every payment row sorted into four groups, with sums per status.
#include <charconv>
#include <set>
#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "lib/text/date.hpp"
#include "lib/web/app.hpp"
#include "payments/zahlungen.hpp"
#include "payments/zahlungsliste.hpp"

namespace zahlungen {

namespace {

using json = nlohmann::ordered_json;

bool nur_ziffern(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool hat_status(const Zahlungszeile& z, std::initializer_list<std::string_view> status) {
    for (const auto* p : {&z.anzahlung, &z.rest})
        if (*p)
            for (const auto st : status)
                if ((*p)->status == st) return true;
    return false;
}

json einstellung_oder_nichts(const kern::Einstellungen& s, const char* key) {
    const auto it = s.find(key);
    return it == s.end() ? json(nullptr) : json(it->second);
}

}  // namespace

web::Response zahlungen_seite(web::Request& r) {
    const text::Date heute = text::today();
    const bool alle = r.args.get("alle") == "1";
    const std::string haus = r.args.get("haus");

    std::optional<long long> haus_id;
    if (nur_ziffern(haus)) {
        haus_id = -1;  // a number too large for an id matches no house
        std::from_chars(haus.data(), haus.data() + haus.size(), *haus_id);
    }
    std::vector<Zahlungszeile> zeilen = zahlungsliste(heute, alle, haus_id);

    json summe = {
        {"ueberfaellig", 0.0}, {"bald", 0.0}, {"offen", 0.0}, {"bezahlt", 0.0}, {"ohne", 0.0}};
    for (const auto& z : zeilen)
        for (const auto* p : {&z.anzahlung, &z.rest}) {
            if (!*p) continue;
            const Posten& q = **p;
            if (q.status == "bezahlt") {
                summe["bezahlt"] = summe["bezahlt"].get<double>() + q.betrag;
            } else {
                summe[q.status] = summe[q.status].get<double>() + q.offen;
                summe["bezahlt"] = summe["bezahlt"].get<double>() + q.gezahlt;
            }
        }

    std::set<long long> vergeben;
    const auto gruppe = [&](const char* key, const char* titel, auto passt) {
        json rows = json::array();
        for (const auto& z : zeilen)
            if (!vergeben.count(z.b["id"].as_int()) && passt(z)) rows.push_back(to_json(z));
        return json::array({key, titel, std::move(rows)});
    };
    json gruppen = json::array();
    gruppen.push_back(gruppe("ueberfaellig", "Überfällig",
                             [](const auto& z) { return hat_status(z, {"ueberfaellig"}); }));
    gruppen.push_back(gruppe("bald", "Demnächst fällig", [](const auto& z) {
        return hat_status(z, {"bald"}) && !hat_status(z, {"ueberfaellig"});
    }));
    for (const auto& z : zeilen)
        if (hat_status(z, {"ueberfaellig", "bald"})) vergeben.insert(z.b["id"].as_int());
    gruppen.push_back(gruppe("offen", "Offen", [](const auto& z) {
        return hat_status(z, {"offen", "ohne"});
    }));
    for (const auto& z : zeilen)
        if (hat_status(z, {"offen", "ohne"})) vergeben.insert(z.b["id"].as_int());
    gruppen.push_back(gruppe("bezahlt", "Vollständig bezahlt", [](const auto&) { return true; }));

    json houses = json::array();
    for (const auto& h : kern::q("SELECT * FROM houses ORDER BY id")) houses.push_back(h.to_json());
    const kern::Einstellungen s = kern::get_settings();
    // Emplaced, not listed: a listed context copies every row once more.
    jinja::Context c;
    c.emplace("gruppen", std::move(gruppen));
    c.emplace("summe", std::move(summe));
    c.emplace("alle", alle);
    c.emplace("haus", haus);
    c.emplace("heute", heute.iso());
    c.emplace("houses", std::move(houses));
    c.emplace("anz_tage", einstellung_oder_nichts(s, "anzahlung_frist_tage"));
    c.emplace("rest_tage", einstellung_oder_nichts(s, "rest_frist_tage"));
    return web::render_template("zahlungen.html", c);
}

}  // namespace zahlungen
