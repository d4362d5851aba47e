/*
 * Derives deposits from a house's average, the number of guests and the nights, and keeps stored
 * deposits in line with them. kaution_berechnen only returns the figures, while
 * kaution_aktualisieren and kautionen_anpassen write to the booking, for one booking or for a
 * whole run in one transaction. Both writers go through aktualisieren, which checks the settings
 * and kaution_anpassbar, computes the new amount and stores it with a dated note if it differs.
 */
#include "pricing/kaution.hpp"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/transaktion.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/round.hpp"
#include "lib/text/unicode.hpp"
#include "pricing/verbrauch.hpp"

namespace kaution {

namespace {

using Schnitt = std::pair<double, long>;

// The same fallback covers a missing key and is also handed to the number parser for the stored
// text.
double zahl_aus(const kern::Einstellungen& s, std::string_view key, double standard) {
    const auto it = s.find(key);
    return it == s.end() ? standard : i18n::fnum(i18n::Wert(it->second), standard);
}

// Average times guests times nights, plus the buffer in percent, rounded up to the next step, but
// at least the minimum. With the defaults, 10 per guest and night for 4 guests and 10 nights gives
// 400, then 480, then 500. Half the nights would give 250, so the minimum of 400 applies.
std::pair<double, KautionInfo> berechnen(const Schnitt& schnitt, long gaeste, long tage,
                                         const kern::Einstellungen& s) {
    KautionInfo k;
    k.mindest = zahl_aus(s, "kaution_min", 400);
    k.puffer = zahl_aus(s, "kaution_puffer", 20);
    k.runden = zahl_aus(s, "kaution_runden", 50);
    // A step of zero would divide by zero below; 1 rounds up to whole units instead.
    if (k.runden == 0) k.runden = 1;
    k.je = schnitt.first;
    k.n = schnitt.second;
    k.gaeste = gaeste < 1 ? 1 : gaeste;
    k.tage = tage;
    k.erwartet = text::round_half_even(
        k.je * static_cast<double>(k.gaeste) * static_cast<double>(tage < 0 ? 0 : tage), 2);
    // The unrounded value goes into rounding up to the step; the field gets a copy rounded to the
    // cent.
    const double mit_puffer = k.erwartet * (1 + k.puffer / 100);
    k.mit_puffer = text::round_half_even(mit_puffer, 2);
    k.betrag = k.mindest;
    // An average of zero leaves the bare minimum. The minimum itself is not rounded to the step:
    // 420 stays 420 with a step of 50.
    if (k.je != 0) k.betrag = std::max(k.mindest, std::ceil(mit_puffer / k.runden) * k.runden);
    // absurd stored readings can overflow the average: no amount beyond the minimum then
    if (!std::isfinite(k.betrag)) k.betrag = k.mindest;
    return {k.betrag, k};
}

std::string eur(double x) {
    return i18n::eur(i18n::Wert(x));
}

// One run of the automatic adjustment; the averages per house may be shared by a run over
// many bookings, since the adjustment writes nothing they depend on.
std::optional<std::pair<double, double>> aktualisieren(long long bid, std::string_view grund,
                                                       const kern::Einstellungen& s,
                                                       std::map<long long, Schnitt>& schnitte) {
    if (kern::einstellung(s, "kaution_auto", "1") != "1" || !preise::nk_modus(s))
        return std::nullopt;
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b || !kaution_anpassbar(*b)) return std::nullopt;
    const long long haus = (*b)["house_id"].as_int();
    auto it = schnitte.find(haus);
    // The average is worked out once per house and reused for later bookings that share the map.
    if (it == schnitte.end()) it = schnitte.emplace(haus, preise::nk_durchschnitt(haus)).first;
    const double neu = berechnen(it->second, personen(*b), i18n::nights(*b), s).first;
    const double alt = gespeichert(*b);
    // Less than a cent counts as unchanged. Nothing is written then, so repeated runs don't pile
    // up identical notes.
    if (std::abs(neu - alt) < 0.01) return std::nullopt;
    std::string zeile = "Kaution/Vorauszahlung automatisch " + eur(alt) + " → " + eur(neu);
    if (!grund.empty()) zeile += " (" + std::string(grund) + ")";
    zeile += ".";
    // Amount and note go into one statement, so neither is stored without the other.
    // `kaution_manuell` is left alone, and the booking stays open to later adjustments.
    kern::ex("UPDATE bookings SET anzahlung=?, notizen=? WHERE id=?",
             {neu, mit_ereignis(*b, zeile), bid});
    return std::pair{alt, neu};
}

}  // namespace

long personen(const sql::Row& b) {
    return static_cast<long>(b["erwachsene"].as_int() + b["kinder"].as_int());
}

// The deposit lives in the booking's `anzahlung` column, the same one the payment list reads for
// its first item.
double gespeichert(const sql::Row& b) {
    return text::round_half_even(b["anzahlung"].as_double(), 2);
}

// Only returns the new text; the caller has to store it. Stripping removes the leading line break
// that empty notes would otherwise get.
std::string mit_ereignis(const sql::Row& b, const std::string& ereignis) {
    const std::string alt = b["notizen"].str();
    return text::stripped(alt + "\n" + i18n::fmt_date(text::today()) + ": " + ereignis);
}

namespace {

bool hat_anzahlung_teilzahlung(const sql::Value& bid) {
    return kern::q1("SELECT id FROM teilzahlungen WHERE booking_id=? AND art='anzahlung'", {bid})
        .has_value();
}

}  // namespace

preise::json to_json(const KautionInfo& k) {
    preise::json j;
    j["je"] = k.je;
    j["n"] = k.n;
    j["gaeste"] = k.gaeste;
    j["tage"] = k.tage;
    j["erwartet"] = k.erwartet;
    j["puffer"] = k.puffer;
    j["mit_puffer"] = k.mit_puffer;
    j["mindest"] = k.mindest;
    j["runden"] = k.runden;
    j["betrag"] = k.betrag;
    return j;
}

// A null pointer and empty settings are treated alike: the stored settings are used.
std::pair<double, KautionInfo> kaution_berechnen(long long house_id, long gaeste, long tage,
                                                 const kern::Einstellungen* s) {
    if (s && !s->empty()) return berechnen(preise::nk_durchschnitt(house_id), gaeste, tage, *s);
    return berechnen(preise::nk_durchschnitt(house_id), gaeste, tage, kern::get_settings());
}

// The checks on the row come first, and the query for part payments runs only if they all pass. A
// departure today still allows a change, one yesterday doesn't.
bool kaution_anpassbar(const sql::Row& b) {
    if (b["status"].str() == "storniert") return false;
    if (!b["anzahlung_bezahlt"].str().empty()) return false;
    if (b["kaution_manuell"].truthy()) return false;
    if (b["abreise"].str() < text::today().iso()) return false;
    return !hat_anzahlung_teilzahlung(b["id"]);
}

std::optional<std::pair<double, double>> kaution_aktualisieren(long long bid,
                                                               std::string_view grund) {
    std::map<long long, Schnitt> schnitte;
    return aktualisieren(bid, grund, kern::get_settings(), schnitte);
}

std::vector<Aenderung> kautionen_anpassen(std::string_view grund) {
    // All or nothing: a booking that fails leaves every deposit as it was.
    return kern::transaktion([&](sql::Connection& con) {
        // Set up before the first query and kept for the whole run, since the queries here and in
        // aktualisieren are not given a connection themselves.
        const kern::Bindung bindung(con);
        const kern::Einstellungen s = kern::get_settings();
        std::map<long long, Schnitt> schnitte;
        std::vector<Aenderung> out;
        // Only cancelled bookings are filtered out here; the other conditions are checked per
        // booking in aktualisieren, which reads the full row itself.
        for (const auto& b :
             kern::q("SELECT b.id, g.name AS gast FROM bookings b JOIN guests g ON "
                     "g.id=b.guest_id WHERE b.status!='storniert' ORDER BY b.anreise")) {
            const long long id = b["id"].as_int();
            // Only bookings whose deposit really changed are reported, with the old amount before
            // the new one.
            if (const auto p = aktualisieren(id, grund, s, schnitte))
                out.push_back({id, dokumente::gast_anzeige(b["gast"].str()), p->first, p->second});
        }
        return out;
    });
}

}  // namespace kaution
