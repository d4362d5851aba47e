// Part payments and paid marks: each write and the paid-mark reconciliation that follows it
// are one transaction, so an error page never leaves a payment without its mark.
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/round.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "payments/betraege.hpp"
#include "payments/teilzahlungen.hpp"
#include "payments/zahlungen.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preiszeile.hpp"

namespace zahlungen {

namespace {

// Half a cent, so that the inexactness of doubles never decides whether an amount is reached: with
// 100.00 due the limit is 99.995, which 99.99 misses and 99.999999 passes.
constexpr double TOLERANZ = 0.005;

// The paid-mark column of each item; no other text ever reaches a statement.
const std::map<std::string, std::string, std::less<>> MARKE = {{"anzahlung", "anzahlung_bezahlt"},
                                                               {"rest", "rest_bezahlt"}};

std::string eur(double x) {
    return i18n::eur(i18n::Wert(x));
}

std::string tag(const std::string& iso) {
    return i18n::de(i18n::Wert(iso));
}

// The stored keys stay the same in both modes; with `nk` the first item is shown as the utilities
// prepayment and the second as the rent.
std::string teil_label(std::string_view art, bool nk) {
    if (art == "anzahlung") return nk ? "Nebenkosten-Vorauszahlung" : "Anzahlung";
    return nk ? "Miete" : "Restzahlung";
}

std::string marke_label(std::string_view art) {
    return art == "anzahlung" ? "Anzahlung" : "Restzahlung";
}

// Tests for non-empty text only, so a posted "0" counts as set.
bool gesetzt(const web::Request& r, std::string_view feld) {
    return !r.form.get(feld).empty();
}

// The posted date, or today when it is empty or not an ISO date.
std::string datum_oder_heute(const std::string& v) {
    if (!v.empty()) try {
            return i18n::pdate(v).iso();
        } catch (const Fehler&) {
        }
    return text::today().iso();
}

// "€" removed, then read as a typed amount; unreadable counts as no amount.
std::optional<double> betrag_lesen(std::string t) {
    // The sign takes several bytes in UTF-8, so its whole encoded length is erased, at each place
    // it occurs.
    for (size_t p; (p = t.find("€")) != std::string::npos;) t.erase(p, std::string("€").size());
    try {
        return preise::zaehler_zahl(t);
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

// At most `n` code points.
std::string kuerzen(std::string_view s, size_t n) {
    // `i` moves past one whole code point per round, so the cut never falls inside a multi-byte
    // character; a shorter text comes back whole.
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) text::next_code_point(s, i);
    return std::string(s.substr(0, i));
}

std::string zur_buchung(const web::Request& r, long long bid) {
    return web::referrer_or(r, web::url_for("buchung", {{"bid", std::to_string(bid)}}));
}

// Tells what the reconciliation changed, not how the item stands: `voll` means the mark was set
// just now, `teil` that it was cleared just now. A fully paid item whose mark was already there
// yields `nichts`.
enum class Abgleich { nichts, voll, teil };

// Keeps the paid mark of one item in step with its part payments, on the caller's
// connection after its write. A stored part payment of another kind has no mark to keep.
Abgleich teilzahlung_abgleich(sql::Connection& con, long long bid, std::string_view art,
                              bool geloescht) {
    const auto spalte = MARKE.find(art);
    if (spalte == MARKE.end()) return Abgleich::nichts;
    const auto b = con.query_one("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) return Abgleich::nichts;
    const Teilzahlungen t = teilzahlungen_von(con, bid);
    // `at` finds its entry: `art` is a key of MARKE here, and both of those keys exist even
    // without any rows.
    const Teilposten& p = t.at(std::string(art));
    const double soll = soll_betraege(*b)[art];
    const bool offen = (*b)[spalte->second].str().empty();
    // With 300.00 due and part payments of 100.00 and 200.00, the sum passes 299.995 and the mark
    // takes the date of the latest payment, not today's. An amount due of 0 never sets a mark.
    if (!p.liste.empty() && soll > 0 && p.summe >= soll - TOLERANZ) {
        if (!offen) return Abgleich::nichts;  // a paid date is never replaced
        con.execute("UPDATE bookings SET " + spalte->second + "=? WHERE id=?", {*p.letzte, bid});
        return Abgleich::voll;
    }
    // A mark set by hand on an item without part payments has to survive, so an empty list clears
    // it only with `geloescht`. If rows remain, the sum decides: 100.00 left of 300.00 due reopens
    // the item.
    if (!offen && p.summe < soll - TOLERANZ && (!p.liste.empty() || geloescht)) {
        con.execute("UPDATE bookings SET " + spalte->second + "='' WHERE id=?", {bid});
        return Abgleich::teil;
    }
    return Abgleich::nichts;
}

}  // namespace

web::Response teilzahlung_neu(web::Request& r) {
    const long long bid = r.view_int("bid");
    const std::string art = r.form.get("art", "rest");
    if (!MARKE.count(art)) throw web::HttpError(404);
    const std::optional<double> betrag = betrag_lesen(r.form.get("betrag"));
    const std::string datum = datum_oder_heute(r.form.get("datum"));

    struct Erfasst {
        double summe, soll;
        Abgleich abgleich;
    };
    // An empty result means that the amount was refused and nothing was written. The booking is
    // checked first, so an unknown one gives a 404 whatever amount was typed.
    const auto e = kern::transaktion([&](sql::Connection& con) -> std::optional<Erfasst> {
        if (!con.query_one("SELECT id FROM bookings WHERE id=?", {bid})) throw web::HttpError(404);
        // Written as a negated comparison so that a NaN is refused as well; `<= 0` would let it
        // through.
        if (!betrag || !(*betrag > 0)) return std::nullopt;
        con.execute(
            "INSERT INTO teilzahlungen(booking_id, art, datum, betrag, notiz) VALUES(?,?,?,?,?)",
            {bid, art, datum, text::round_half_even(*betrag, 2),
             kuerzen(text::stripped(r.form.get("notiz")), 200)});
        const auto b = con.query_one("SELECT * FROM bookings WHERE id=?", {bid});
        // Read on the same connection after the insert, so the sum already includes the new
        // payment.
        const double summe = teilzahlungen_von(con, bid).at(art).summe;
        const double soll = soll_betraege(*b)[art];
        return Erfasst{summe, soll, teilzahlung_abgleich(con, bid, art, gesetzt(r, "geloescht"))};
    });
    if (!e) {
        kern::flash("Bitte einen Betrag größer 0 eingeben.", "err");
        return web::redirect(zur_buchung(r, bid));
    }
    const auto [summe, soll, a] = *e;
    const std::string label = teil_label(art, preise::nk_modus(kern::get_settings()));

    std::string m = "Teilzahlung " + eur(*betrag) + " am " + tag(datum) + " erfasst (" + label +
                    ": " + eur(summe) + " von " + eur(soll) + " bezahlt";
    // The sum is compared as well because `voll` is reported only when the mark was newly set; a
    // further payment on an item already marked gives `nichts`.
    if (a == Abgleich::voll || summe >= soll - TOLERANZ)
        m += ", vollständig bezahlt ✓).";
    else
        m += ", noch offen " + eur(std::max(soll - summe, 0.0)) + ").";
    // Only a hint, the payment stays recorded: 350.00 paid on 300.00 due reports 50.00 too much.
    if (summe > soll + TOLERANZ)
        m += " Achtung: " + eur(summe - soll) +
             " mehr als fällig – richtige Zahlung (Vorauszahlung/Miete) gewählt?";
    kern::flash(m, "ok");
    return web::redirect(zur_buchung(r, bid));
}

web::Response teilzahlung_loeschen(web::Request& r) {
    const long long tid = r.view_int("tid");
    const auto [t, a] = kern::transaktion([&](sql::Connection& con) {
        // Read before the delete, since the booking, item, amount and date are still needed for
        // the reconciliation and the message.
        const auto t = con.query_one("SELECT * FROM teilzahlungen WHERE id=?", {tid});
        if (!t) throw web::HttpError(404);
        con.execute("DELETE FROM teilzahlungen WHERE id=?", {tid});
        const Abgleich a = teilzahlung_abgleich(con, (*t)["booking_id"].as_int(), (*t)["art"].str(),
                                                gesetzt(r, "geloescht"));
        return std::pair(*t, a);
    });
    // Built after the transaction has ended, so a failed delete never announces success.
    const std::string m =
        "Teilzahlung " + eur(t["betrag"].as_double()) + " vom " + tag(t["datum"].str()) +
        (a == Abgleich::teil ? " gelöscht – Zahlung ist wieder offen." : " gelöscht.");
    kern::flash(m, "ok");
    return web::redirect(zur_buchung(r, t["booking_id"].as_int()));
}

web::Response zahlung_bezahlt(web::Request& r) {
    const long long bid = r.view_int("bid");
    const std::string art = r.view_str("art");
    const auto spalte = MARKE.find(art);
    if (spalte == MARKE.end()) throw web::HttpError(404);
    // A browser sends nothing for an unticked checkbox. `kontrollfeld` shows that the form had
    // one, so a missing `bezahlt` then means open; without it, `zuruecksetzen` decides.
    const bool offen =
        r.form.contains("kontrollfeld") ? !gesetzt(r, "bezahlt") : gesetzt(r, "zuruecksetzen");
    const std::string wert = offen ? "" : datum_oder_heute(r.form.get("datum"));

    const long long entfernt = kern::transaktion([&](sql::Connection& con) {
        long long n = 0;
        // Part payments are removed only when both fields are set; reopening alone keeps them.
        // They are counted before the delete, as afterwards the count would be 0.
        if (gesetzt(r, "zuruecksetzen") && gesetzt(r, "teile_loeschen")) {
            n = (*con.query_one("SELECT COUNT(*) c FROM teilzahlungen WHERE booking_id=? AND art=?",
                                {bid, art}))["c"]
                    .as_int();
            con.execute("DELETE FROM teilzahlungen WHERE booking_id=? AND art=?", {bid, art});
        }
        // Written directly, without `teilzahlung_abgleich`: a mark set here stands whatever the
        // part payments add up to, until adding or deleting one runs the reconciliation again.
        con.execute("UPDATE bookings SET " + spalte->second + "=? WHERE id=?", {wert, bid});
        return n;
    });

    std::string m =
        marke_label(art) + " von Buchung #" + std::to_string(bid) + " " +
        (wert.empty() ? "gelöscht – wieder offen." : "als bezahlt am " + tag(wert) + " vermerkt.");
    if (entfernt > 0) m += " " + std::to_string(entfernt) + " Teilzahlung(en) entfernt.";
    kern::flash(m, "ok");
    return web::redirect(zur_buchung(r, bid));
}

}  // namespace zahlungen
