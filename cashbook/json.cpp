#include "cashbook/json.hpp"

namespace kassenbuch {

namespace {

using json = nlohmann::ordered_json;

template <class T>
json oder_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

json liste(const std::vector<Eintrag>& l) {
    json out = json::array();
    for (const Eintrag& e : l) out.push_back(eintrag_json(e));
    return out;
}

json gruppen(const std::vector<Gruppe>& g) {
    json out = json::array();
    for (const auto& [k, v] : g) out.push_back(json::array({k, v}));
    return out;
}

}  // namespace

json eintrag_json(const Eintrag& e) {
    if (e.automatisch)
        return {{"datum", e.datum},
                {"typ", e.typ},
                {"kategorie", e.kategorie},
                {"betrag", e.betrag},
                {"house_id", oder_null(e.house_id)},
                {"haus", oder_null(e.haus)},
                {"text", e.text},
                {"zahlweg", e.zahlweg},
                {"bid", oder_null(e.bid)},
                {"auto", true}};
    return {{"id", oder_null(e.id)},  {"datum", e.datum},
            {"typ", e.typ},           {"kategorie", e.kategorie},
            {"betrag", e.betrag},     {"house_id", oder_null(e.house_id)},
            {"zahlweg", e.zahlweg},   {"text", e.text},
            {"beleg", e.beleg},       {"dauer_id", oder_null(e.dauer_id)},
            {"erstellt", e.erstellt}, {"haus", oder_null(e.haus)},
            {"auto", false}};
}

json periode_json(const Periode& d) {
    json zw = json::array();
    for (const Zahlwegsaldo& z : d.zahlweg) zw.push_back(json::array({z.zahlweg, z.ein, z.aus}));
    return {{"ein", liste(d.ein)},           {"aus", liste(d.aus)},
            {"summe_ein", d.summe_ein},      {"summe_aus", d.summe_aus},
            {"ergebnis", d.ergebnis},        {"kat_ein", gruppen(d.kat_ein)},
            {"kat_aus", gruppen(d.kat_aus)}, {"zahlweg", std::move(zw)}};
}

json einst_json(const Einst& e) {
    json s = json::object();
    for (const auto& [k, v] : e.s) s[k] = v;
    return {{"zahlwege", e.zahlwege},
            {"kat_ausgabe", e.kat_ausgabe},
            {"kat_einnahme", e.kat_einnahme},
            {"zw_buchung", e.zw_buchung},
            {"s", std::move(s)}};
}

}  // namespace kassenbuch
