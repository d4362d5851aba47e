/*
 * Works out by when the deposit and the rest of a booking should be paid. fristen() takes a date
 * set by hand first and otherwise derives one from the settings, provided berechtigt() admits the
 * booking. zahlungsziele() builds on that result and fills the gaps with computed targets, so the
 * flag in a Termin changes its meaning between the two. Callers with many bookings load the
 * document dates once as maps and pass them in, which saves a query per booking.
 */
#include "payments/fristen.hpp"

#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "language/parse.hpp"
#include "lib/platform/log.hpp"
#include "lib/text/unicode.hpp"

namespace zahlungen {

namespace {

using json = nlohmann::ordered_json;

Dokumentdaten erste_daten(const char* art, const std::vector<long long>* buchungen = nullptr) {
    std::string sql = "SELECT booking_id, MIN(datum) AS d FROM documents WHERE art=?";
    sql::Params params = {art};
    if (buchungen) {
        // The ids travel as one JSON array such as [3,7] in a single bound parameter, so the SQL
        // stays the same for a list of whatever length. An empty list matches no booking.
        sql += " AND booking_id IN (SELECT value FROM json_each(?))";
        params.emplace_back(nlohmann::json(*buchungen).dump());
    }
    Dokumentdaten m;
    for (const auto& r : kern::q(sql + " GROUP BY booking_id", params))
        if (!r["d"].str().empty()) m.emplace(r["booking_id"].as_int(), r["d"].str());
    return m;
}

// From the map when one is given, else one query for this booking; "" for none.
std::string erstes_datum(const sql::Row& b, const Dokumentdaten* karte, const char* art) {
    // A booking missing from the map counts as having no document and is not looked up, so a map
    // passed in must cover the booking.
    if (karte) {
        const auto it = karte->find(b["id"].as_int());
        return it == karte->end() ? "" : it->second;
    }
    const auto r =
        kern::q1("SELECT MIN(datum) d FROM documents WHERE booking_id=? AND art=?", {b["id"], art});
    return r ? (*r)["d"].str() : "";
}

const std::string& erstes_nichtleeres(std::initializer_list<const std::string*> kandidaten) {
    // The result is a reference, so the fallback needs static storage. Otherwise it points at one
    // of the caller's strings, which must outlive its use.
    static const std::string leer;
    for (const std::string* k : kandidaten)
        if (!k->empty()) return *k;
    return leer;
}

bool berechtigt(const sql::Row& b, const kern::Einstellungen& s) {
    const std::string quelle = b["quelle"].str();
    if (quelle == "micazu" || quelle == "excel") return false;
    std::string ab = kern::einstellung(s, "fristen_ab");
    // Dates are compared as text. "9999" sorts after a date of this era, so without a start date
    // no booking gets automatic due dates. A creation time on the start day itself passes, because
    // "2025-03-01 10:00" sorts after its prefix "2025-03-01".
    if (ab.empty()) ab = "9999";
    return b["erstellt"].str() >= ab;
}

}  // namespace

const Termin& Termine::operator[](std::string_view art) const {
    return art == "anzahlung" ? anzahlung : rest;
}

json to_json(const Termine& t) {
    const auto paar = [](const Termin& x) {
        return json::array({x.first ? json(x.first->iso()) : json(nullptr), x.second});
    };
    return {{"anzahlung", paar(t.anzahlung)}, {"rest", paar(t.rest)}};
}

long tage_einstellung(const kern::Einstellungen& s, std::string_view key, long standard) {
    const std::string roh = kern::einstellung(s, key);
    std::string_view v = text::strip(roh);
    // std::from_chars rejects a leading plus sign, so it is removed first; a minus sign is
    // accepted.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    long n = 0;
    const auto [ende, fehler] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The whole text must be consumed: "14 Tage" stops after the 14 and gives the default, as does
    // a number too large for long.
    if (v.empty() || fehler != std::errc() || ende != v.data() + v.size()) return standard;
    return n;
}

std::optional<text::Date> gesetzte_frist(const sql::Row& b, const char* spalte) {
    const std::string wert = b[spalte].str();
    if (wert.empty()) return std::nullopt;
    try {
        return i18n::pdate(wert);
    } catch (const Fehler&) {
    }
    static std::mutex sperre;
    static std::set<std::tuple<long long, std::string, std::string>> gemeldet;
    {
        // The set lives as long as the process and is shared between threads. The lock ends with
        // this block, so the logging below runs without it.
        const std::lock_guard lock(sperre);
        if (!gemeldet.emplace(b["id"].as_int(), spalte, wert).second) return std::nullopt;
    }
    logging::warning("Buchung " + b["id"].str() + ": Fälligkeitsdatum „" + wert + "“ (" + spalte +
                     ") ist kein Datum – gilt als keine Frist.");
    return std::nullopt;
}

Dokumentdaten angebotsdaten() {
    return erste_daten("angebot");
}

Dokumentdaten rechnungsdaten() {
    return erste_daten("rechnung");
}

Dokumentdaten angebotsdaten(const std::vector<long long>& buchungen) {
    return erste_daten("angebot", &buchungen);
}

Dokumentdaten rechnungsdaten(const std::vector<long long>& buchungen) {
    return erste_daten("rechnung", &buchungen);
}

Termine fristen(const sql::Row& b, const kern::Einstellungen& s, const Dokumentdaten* angebote,
                const Dokumentdaten* rechnungen) {
    const bool auto_ok = berechtigt(b, s);
    Termine f;

    const std::string anz_frist = b["anzahlung_frist"].str();
    if (!anz_frist.empty()) {
        // A filled column rules out the automatic date even when it is unreadable; the item then
        // has no due date.
        f.anzahlung = {gesetzte_frist(b, "anzahlung_frist"), false};
    } else if (auto_ok && b["anzahlung"].as_double() > 0) {
        const std::string angebot = erstes_datum(b, angebote, "angebot");
        const std::string erstellt = b["erstellt"].str().substr(0, 10);
        const std::string anreise = b["anreise"].str();
        // The first date present wins: offer, creation day, arrival. An offer of 2025-03-01 with
        // 14 days gives 2025-03-15.
        const text::Date basis = i18n::pdate(erstes_nichtleeres({&angebot, &erstellt, &anreise}));
        f.anzahlung = {basis.plus_days(tage_einstellung(s, "anzahlung_frist_tage", 14)), true};
    }

    const std::string rest_frist = b["rest_frist"].str();
    if (!rest_frist.empty()) {
        f.rest = {gesetzte_frist(b, "rest_frist"), false};
    } else if (auto_ok) {
        const text::Date anreise = i18n::pdate(b["anreise"]);
        text::Date faellig = anreise.plus_days(-tage_einstellung(s, "rest_frist_tage", 14));
        if (kern::einstellung(s, "zahlungsziel_modus") == "ab_rechnung") {
            const std::string rechnung = erstes_datum(b, rechnungen, "rechnung");
            // Without an invoice the date counted back from arrival stays. With one, the term runs
            // from the invoice but ends at arrival at the latest: for arrival on 2025-07-01, an
            // invoice of 2025-06-25 plus 14 days would be 2025-07-09 and is cut to 2025-07-01.
            if (!rechnung.empty())
                faellig = std::min(
                    i18n::pdate(rechnung).plus_days(tage_einstellung(s, "zahlungsziel_tage", 14)),
                    anreise);
        }
        f.rest = {faellig, true};
    }
    return f;
}

Termine zahlungsziele(const sql::Row& b, const kern::Einstellungen& s,
                      const Dokumentdaten* angebote, const Dokumentdaten* rechnungen) {
    return zahlungsziele(b, s, fristen(b, s, angebote, rechnungen), angebote);
}

Termine zahlungsziele(const sql::Row& b, const kern::Einstellungen& s, const Termine& f,
                      const Dokumentdaten* angebote) {
    Termine z;

    if (f.anzahlung.first) {
        z.anzahlung = {f.anzahlung.first, false};
    } else if (!b["anzahlung_bezahlt"].str().empty() && b["gebucht_am"].str().empty()) {
        // The deposit is paid but no booking day is recorded, so no target is computed, even if
        // other dates exist.
        z.anzahlung = {std::nullopt, true};
    } else {
        const std::string gebucht = b["gebucht_am"].str().substr(0, 10);
        std::string angebot;
        // erstes_datum() would run a query when given no map, so without one the offer is left out
        // of the candidates.
        if (angebote) angebot = erstes_datum(b, angebote, "angebot");
        const std::string erstellt = b["erstellt"].str().substr(0, 10);
        const std::string anreise = b["anreise"].str();
        // Set before the attempt, so that an unreadable base date leaves the item without a target
        // instead of failing the caller.
        z.anzahlung = {std::nullopt, true};
        try {
            const text::Date basis =
                i18n::pdate(erstes_nichtleeres({&gebucht, &angebot, &erstellt, &anreise}));
            z.anzahlung.first = basis.plus_days(tage_einstellung(s, "anzahlung_frist_tage", 14));
        } catch (const Fehler&) {
        }
    }

    if (f.rest.first)
        z.rest = {f.rest.first, false};
    else
        z.rest = {i18n::pdate(b["anreise"]).plus_days(-tage_einstellung(s, "rest_frist_tage", 14)),
                  true};
    return z;
}

}  // namespace zahlungen
