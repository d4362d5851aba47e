/*
 * Turns booking rows into one guest record per person. Rows are grouped by the normalised name,
 * each group is condensed into a record that prefers the newest booking, and the records are
 * sorted by name. Within a record the order of steps matters: address, phone, postcode and email
 * may reveal the country, and the country then shapes the phone numbers and the language. The JSON
 * functions carry the records through the preview file and back.
 */
#include "guests/import_gaeste.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "guests/adresse.hpp"
#include "guests/land.hpp"
#include "guests/telefon.hpp"
#include "language/format.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste_import {

namespace {

const text::Regex LEERRAUM(R"re(\s+)re");
const text::Regex EMAIL(R"re(^[^@\s]+@[^@\s]+\.[^@\s]+$)re");
// These two forms are used to infer a country from a postcode alone: "1234 AB" and "12345" match,
// while four digits without letters match neither and leave the question open.
const text::Regex PLZ_NL_FORM(R"re(^\d{4} [A-Z]{2}$)re");
const text::Regex PLZ_DE_FORM(R"re(^\d{5}$)re");

// Turns each run of whitespace, line breaks included, into one space. It does not trim the ends.
std::string einfach(std::string_view s) {
    return LEERRAUM.sub(s, " ");
}

// Python's islower()/isupper(): at least one cased character, and all of one kind.
bool nur_klein_oder_gross(std::string_view s) {
    // "ANNA" and "anna" set one flag and give true. "Anna" sets both and "123" sets none, so the
    // flags are equal and the result is false.
    bool klein = false, gross = false;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<UChar32>(text::next_code_point(s, i));
        if (u_istitle(c)) return false;
        if (u_hasBinaryProperty(c, UCHAR_UPPERCASE))
            gross = true;
        else if (u_hasBinaryProperty(c, UCHAR_LOWERCASE))
            klein = true;
    }
    return klein != gross;
}

// The first character is taken as a whole code point, so a two-byte letter such as "ä" is not cut
// in half.
std::string erster_gross(std::string_view s) {
    if (s.empty()) return {};
    size_t i = 0;
    text::next_code_point(s, i);
    return text::to_upper(s.substr(0, i)) + std::string(s.substr(i));
}

// Keeps the first occurrence in its place, so the order by date survives the removal of
// duplicates.
template <class T>
void ohne_doppelte_anhaengen(std::vector<T>& liste, T wert) {
    if (std::find(liste.begin(), liste.end(), wert) == liste.end())
        liste.push_back(std::move(wert));
}

// Joins the parts from index ab on: with ab = 1, the parts a, b, c and ", " give "b, c".
std::string verbinden(const std::vector<std::string>& teile, std::string_view trenner,
                      size_t ab = 0) {
    std::string out;
    for (size_t i = ab; i < teile.size(); ++i) {
        if (i > ab) out += trenner;
        out += teile[i];
    }
    return out;
}

// The group must hold at least one row, since the newest row is read without a check.
ImportGast gast_bilden(const std::vector<const Zeile*>& gruppe) {
    // Newest first; rows without an arrival after all dated ones, each kept in order.
    std::vector<const Zeile*> neu = gruppe;
    std::stable_sort(neu.begin(), neu.end(), [](const Zeile* a, const Zeile* b) {
        // When a date is missing, a sorts first only if it alone has one. Two undated rows compare
        // as equal, which gives the sort a consistent order and keeps them in file order.
        if (!a->von || !b->von) return a->von.has_value() && !b->von.has_value();
        return *a->von > *b->von;
    });
    // Each field is searched separately, so the email may come from the latest booking and the
    // address from an older one that still had it.
    auto neueste = [&](std::string Zeile::*feld) -> std::string {
        for (const Zeile* z : neu)
            if (!(z->*feld).empty()) return z->*feld;
        return {};
    };

    ImportGast g;
    g.name = schoener_name(neu.front()->name);
    g.email = text::to_lower(text::stripped(neueste(&Zeile::email)));
    // Text that does not look like an address with an "@" and a dotted domain is dropped, so it
    // can neither be stored nor hint at a country.
    if (!g.email.empty() && !EMAIL.match(g.email)) g.email.clear();
    const Adresse adr = adresse_parsen(neueste(&Zeile::adresse), g.name);
    g.strasse = adr.strasse;
    g.plz = adr.plz;
    g.ort = adr.ort;

    std::vector<std::string> roh;
    for (const Zeile* z : neu)
        for (auto& n : telefon_aufteilen(z->telefon)) roh.push_back(std::move(n));

    // The first source that yields a country wins: the address, the newest phone number, the form
    // of the postcode, then the email. A phone prefix that names a country therefore outweighs a
    // five-digit postcode. The number is normalised without a country here, because that is still
    // being looked for.
    std::optional<std::string> land = adr.land;
    if (!land && !roh.empty()) land = land_aus_vorwahl(telefon_norm(roh.front()));
    if (!land && !g.plz.empty()) {
        if (PLZ_NL_FORM.match(g.plz))
            land = "Niederlande";
        else if (PLZ_DE_FORM.match(g.plz))
            land = "Deutschland";
    }
    if (!land && !g.email.empty()) land = land_aus_email(g.email);
    g.land = land.value_or("");

    // The second pass uses the country found above. Duplicates are removed only after normalising,
    // when different spellings of one number can become equal.
    std::vector<std::string> nummern;
    for (const auto& r : roh) {
        std::string n = telefon_norm(r, land);
        if (!n.empty()) ohne_doppelte_anhaengen(nummern, std::move(n));
    }
    if (!nummern.empty()) g.telefon = nummern.front();

    // A known country without an assigned language falls back to "en" and still counts as certain.
    // Without a country the language is derived from the name and marked as uncertain.
    if (land) {
        g.sprache = sprache_des_landes(*land).value_or("en");
        g.sprache_sicher = true;
    } else {
        g.sprache = sprache_aus_name(g.name);
        g.sprache_sicher = false;
    }

    // The stays are listed oldest first, the reverse of the order used for the fields; undated
    // rows produce no line.
    std::vector<const Zeile*> alt = gruppe;
    std::stable_sort(alt.begin(), alt.end(), [](const Zeile* a, const Zeile* b) {
        if (!a->von || !b->von) return a->von.has_value() && !b->von.has_value();
        return *a->von < *b->von;
    });
    std::vector<std::string> aufenthalte;
    for (const Zeile* z : alt) {
        if (!z->von) continue;
        std::string zeile = z->haus + " " + i18n::fmt_date(*z->von);
        if (z->bis) zeile += "\u2013" + i18n::fmt_date(*z->bis);
        std::vector<std::string> zusatz;
        for (const std::string* s : {&z->status, &z->portal})
            if (!s->empty()) zusatz.push_back(*s);
        // A booking number of "0" is treated as none. A full line reads as house, arrival, dash,
        // departure, then in brackets status, portal and "Nr. 12", with empty parts left out.
        if (!z->nr.empty() && z->nr != "0") zusatz.push_back("Nr. " + z->nr);
        if (!zusatz.empty()) zeile += " (" + verbinden(zusatz, ", ") + ")";
        ohne_doppelte_anhaengen(aufenthalte, std::move(zeile));
    }

    std::vector<std::string> bemerkungen;
    for (const Zeile* z : neu) {
        std::string b = einfach(z->bemerkung);
        if (!b.empty()) ohne_doppelte_anhaengen(bemerkungen, std::move(b));
    }

    std::vector<std::string> bloecke;
    if (!aufenthalte.empty()) {
        std::string b = "Aufenthalte laut Excel-Liste:";
        for (const auto& a : aufenthalte) b += "\n- " + a;
        bloecke.push_back(std::move(b));
    }
    if (!bemerkungen.empty()) bloecke.push_back("Bemerkungen: " + verbinden(bemerkungen, "; "));
    // The first number is already in g.telefon, so the list starts at index 1; with two numbers it
    // names just the second.
    if (nummern.size() >= 2)
        bloecke.push_back("Weitere Telefonnummern: " + verbinden(nummern, ", ", 1));
    g.notizen = verbinden(bloecke, "\n");

    // Counts every row of the group, including undated rows and those whose stay line was a
    // duplicate.
    g.anzahl = static_cast<std::int64_t>(gruppe.size());
    // With the newest-first order, the first row carries the latest arrival if any has one.
    if (neu.front()->von) g.letzter = neu.front()->von->iso();
    return g;
}

}  // namespace

// Only names written entirely in one case are changed: "JAN VAN DER BERG" becomes "Jan van der
// Berg", while "Anna McDonald" stays as typed.
std::string schoener_name(const Zelle& name) {
    const std::string n = einfach(clean(name));
    if (n.empty() || !nur_klein_oder_gross(n)) return n;
    static const std::vector<std::string_view> kPartikel = {"van", "de", "der", "den",
                                                            "und", "en", "von"};
    std::vector<std::string> woerter;
    const std::string klein = text::to_lower(n);
    size_t von = 0;
    for (;;) {
        const auto bis = klein.find(' ', von);
        std::string w = klein.substr(von, bis == std::string::npos ? std::string::npos : bis - von);
        if (std::find(kPartikel.begin(), kPartikel.end(), w) == kPartikel.end())
            w = erster_gross(w);
        woerter.push_back(std::move(w));
        if (bis == std::string::npos) break;
        von = bis + 1;
    }
    // A leading particle was left in lower case by the loop, so the whole name gets its first
    // letter raised again: "VAN DIJK" becomes "van Dijk" and then "Van Dijk".
    return erster_gross(verbinden(woerter, " "));
}

// The groups hold pointers into zeilen, which must not change while they are in use. The index
// maps a name key to its group's position; a new key gets the current group count, which is
// exactly where the next group is appended.
std::vector<ImportGast> gaeste_bilden(const std::vector<Zeile>& zeilen) {
    std::vector<std::vector<const Zeile*>> gruppen;
    std::unordered_map<std::string, size_t> index;
    for (const Zeile& z : zeilen) {
        const auto [it, neu] = index.try_emplace(name_key(z.name), gruppen.size());
        if (neu) gruppen.emplace_back();
        gruppen[it->second].push_back(&z);
    }
    std::vector<ImportGast> gaeste;
    std::vector<std::string> schluessel;
    gaeste.reserve(gruppen.size());
    for (const auto& g : gruppen) gaeste.push_back(gast_bilden(g));
    // Code-point order of the lower-cased names (UTF-8 bytes sort the same way).
    std::vector<std::pair<std::string, size_t>> ordnung;
    for (size_t i = 0; i < gaeste.size(); ++i)
        ordnung.emplace_back(text::to_lower(gaeste[i].name), i);
    std::stable_sort(ordnung.begin(), ordnung.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ImportGast> sortiert;
    sortiert.reserve(gaeste.size());
    // Each position occurs once in ordnung, so no record is moved from twice.
    for (const auto& [_, i] : ordnung) sortiert.push_back(std::move(gaeste[i]));
    return sortiert;
}

std::vector<ImportGast> excel_lesen(std::string datei) {
    const auto wb = xlsx::Workbook::from_memory(std::move(datei));
    return gaeste_bilden(zeilen_lesen(wb));
}

// The key order is part of the preview's bytes and so of its hash. from_json reads the same keys,
// so a new field has to be added to both functions.
nlohmann::ordered_json to_json(const ImportGast& g) {
    nlohmann::ordered_json j;
    j["name"] = g.name;
    j["email"] = g.email;
    j["telefon"] = g.telefon;
    j["strasse"] = g.strasse;
    j["plz"] = g.plz;
    j["ort"] = g.ort;
    j["land"] = g.land;
    j["sprache"] = g.sprache;
    j["sprache_sicher"] = g.sprache_sicher;
    j["notizen"] = g.notizen;
    j["anzahl"] = g.anzahl;
    j["letzter"] = g.letzter;
    if (!g.aktion.empty()) {
        // A new guest gets an explicit null, because from_json requires the key whenever aktion is
        // present.
        j["bestand_id"] = g.bestand_id ? nlohmann::ordered_json(*g.bestand_id) : nullptr;
        j["aktion"] = g.aktion;
        j["ergaenzt"] = g.ergaenzt;
    }
    return j;
}

ImportGast from_json(const nlohmann::ordered_json& j) {
    ImportGast g;
    g.name = j.at("name").get<std::string>();
    g.email = j.at("email").get<std::string>();
    g.telefon = j.at("telefon").get<std::string>();
    g.strasse = j.at("strasse").get<std::string>();
    g.plz = j.at("plz").get<std::string>();
    g.ort = j.at("ort").get<std::string>();
    g.land = j.at("land").get<std::string>();
    g.sprache = j.at("sprache").get<std::string>();
    g.sprache_sicher = j.at("sprache_sicher").get<bool>();
    g.notizen = j.at("notizen").get<std::string>();
    g.anzahl = j.at("anzahl").get<std::int64_t>();
    g.letzter = j.at("letzter").get<std::string>();
    // Without aktion the record has not been matched, and the three matching fields keep their
    // defaults.
    if (j.contains("aktion")) {
        const auto& b = j.at("bestand_id");
        if (!b.is_null()) g.bestand_id = b.get<std::int64_t>();
        g.aktion = j.at("aktion").get<std::string>();
        g.ergaenzt = j.at("ergaenzt").get<std::vector<std::string>>();
    }
    return g;
}

}  // namespace gaeste_import
