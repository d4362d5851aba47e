/*
 * Turns periods and settings into JSON whose keys keep the order in which they are added. The
 * lines of a period pass through eintrag_json one by one, while groups and payment ways become
 * small arrays. periode_json puts the lines first and appends what summen_json builds, so the
 * totals have a single source.
 */
#include "cashbook/json.hpp"

namespace kassenbuch {

namespace {

using json = nlohmann::ordered_json;

// An absent value becomes null instead of a missing key.
template <class T>
json oder_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// There are two shapes, told apart by `auto`: a booking line carries `bid`, a stored row carries
// `id`, `beleg`, `dauer_id` and `erstellt` instead.
json eintrag_json(const Eintrag& e) {
    // built key by key: a page of a year holds some thousand of them
    json j = json::object();
    // Appending to the underlying vector skips the search for an existing key, so each branch must
    // name a key only once.
    auto& o = j.get_ref<json::object_t&>();
    // 13 is the number of keys of a stored row, the larger of the two shapes; a booking line needs
    // 10.
    o.reserve(13);
    const auto feld = [&](const char* k, json v) { o.emplace_back(k, std::move(v)); };
    if (e.automatisch) {
        feld("datum", e.datum);
        feld("typ", e.typ);
        feld("kategorie", e.kategorie);
        feld("betrag", e.betrag);
        feld("house_id", oder_null(e.house_id));
        feld("haus", oder_null(e.haus));
        feld("text", e.text);
        feld("zahlweg", e.zahlweg);
        feld("bid", oder_null(e.bid));
        feld("auto", true);
        return j;
    }
    feld("id", oder_null(e.id));
    feld("datum", e.datum);
    feld("typ", e.typ);
    feld("kategorie", e.kategorie);
    feld("betrag", e.betrag);
    feld("house_id", oder_null(e.house_id));
    feld("zahlweg", e.zahlweg);
    feld("text", e.text);
    feld("beleg", e.beleg);
    feld("dauer_id", oder_null(e.dauer_id));
    feld("erstellt", e.erstellt);
    feld("haus", oder_null(e.haus));
    feld("auto", false);
    return j;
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

json summen_json(const Periode& d) {
    json zw = json::array();
    for (const Zahlwegsaldo& z : d.zahlweg) zw.push_back(json::array({z.zahlweg, z.ein, z.aus}));
    // Each inner pair starts with a string, so the braces build an object and not an array.
    return {{"summe_ein", d.summe_ein},      {"summe_aus", d.summe_aus},
            {"ergebnis", d.ergebnis},        {"kat_ein", gruppen(d.kat_ein)},
            {"kat_aus", gruppen(d.kat_aus)}, {"zahlweg", std::move(zw)}};
}

json periode_json(const Periode& d) {
    json j = {{"ein", liste(d.ein)}, {"aus", liste(d.aus)}};
    json summen = summen_json(d);
    // The values can be moved out because `summen` is not used afterwards.
    for (auto& [k, v] : summen.items()) j[k] = std::move(v);
    return j;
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
