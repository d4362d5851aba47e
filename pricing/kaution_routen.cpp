/*
 * Handles the two deposit form posts and answers each with a flash message and a redirect. Raising
 * one deposit reads the booking, compares the freshly calculated amount with the stored one and
 * writes the result within one transaction; the message is then built from the returned figures.
 * The bulk recalculation leaves the work to kautionen_anpassen and reports the list it gets back.
 */
#include "pricing/kaution_routen.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/round.hpp"
#include "lib/web/app.hpp"
#include "pricing/kaution.hpp"

namespace kaution {

namespace {

std::string eur(double x) {
    return i18n::eur(i18n::Wert(x));
}

struct Erhoehung {
    double neu = 0;
    double erhalten = 0;  // the sum of the deposit part payments
};

// Check and booking under one write lock: two posts (a double click) must not both find
// the deposit too low and both book the paid one as a part payment.
std::optional<Erhoehung> erhoehen(sql::Connection& con, int64_t bid) {
    const auto b = con.query_one("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) throw web::HttpError(404);
    const double neu =
        kaution_berechnen((*b)["house_id"].as_int(), personen(*b), i18n::nights(*b)).first;
    const double alt = gespeichert(*b);
    // Half a cent of tolerance: 200.004 against a stored 200.00 counts as sufficient, so rounding
    // noise raises nothing. A lower calculated amount also ends here, which means this path cannot
    // reduce a deposit.
    if (neu <= alt + 0.005) return std::nullopt;
    // A lambda because it is queried twice: the count before the possible insert, the total after
    // it, so the total includes the row just added. TOTAL yields 0.0 instead of NULL when no row
    // matches.
    const auto anzahlungen = [&] {
        return con.query_one(
            "SELECT COUNT(*) AS n, TOTAL(betrag) AS s FROM teilzahlungen "
            "WHERE booking_id=? AND art='anzahlung'",
            {bid});
    };
    // The paid deposit stays on record as a part payment once the paid mark is cleared.
    const std::string bezahlt = (*b)["anzahlung_bezahlt"].str();
    // Has to run before the UPDATE, which empties the paid date and overwrites the amount. The
    // count keeps money that is already listed as deposit part payments from being entered a
    // second time.
    if (!bezahlt.empty() && (*anzahlungen())["n"].as_int() == 0)
        con.execute(
            "INSERT INTO teilzahlungen(booking_id, art, datum, betrag, notiz) VALUES(?,?,?,?,?)",
            {bid, "anzahlung", bezahlt, alt, "ursprüngliche Kaution"});
    const std::string zeile = "Kaution von " + eur(alt) + " auf " + eur(neu) +
                              " erhöht (Ø Nebenkosten × Dauer) – " + eur(neu - alt) +
                              " nachzufordern.";
    con.execute(
        "UPDATE bookings SET anzahlung=?, anzahlung_bezahlt='', kaution_manuell=0, notizen=? "
        "WHERE id=?",
        {neu, mit_ereignis(*b, zeile), bid});
    // What was really received, not the former deposit as such.
    return Erhoehung{neu, text::round_half_even((*anzahlungen())["s"].as_double(), 2)};
}

}  // namespace

web::Response kaution_erhoehen(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const std::string seite = web::url_for("buchung", {{"bid", std::to_string(bid)}});
    const auto e = kern::transaktion([&](sql::Connection& con) { return erhoehen(con, bid); });
    if (!e) {
        kern::flash("Die Kaution ist bereits ausreichend.", "ok");
        return web::redirect(seite);
    }
    std::string meldung = "Kaution auf " + eur(e->neu) + " erhöht – ";
    if (e->erhalten > 0.005) meldung += eur(e->erhalten) + " sind bereits bezahlt, ";
    // Part payments can exceed the new amount: with 300 due and 320 received the message says 0
    // open, not -20.
    meldung += eur(std::max(e->neu - e->erhalten, 0.0)) +
               " offen. Unter „Zahlungen“ können Sie eine Zahlungserinnerung schicken.";
    kern::flash(meldung, "ok");
    return web::redirect(seite + "#zahlungen");
}

web::Response kautionen_neu_berechnen(web::Request&) {
    const auto liste = kautionen_anpassen("Neuberechnung von Hand");
    if (liste.empty()) {
        kern::flash("Alle offenen Kautionen sind bereits aktuell.", "ok");
    } else {
        std::string m = "Kaution bei " + std::to_string(liste.size()) + " Buchung" +
                        (liste.size() == 1 ? "" : "en") + " angepasst: ";
        // Names at most twelve bookings to keep the message short; the number in front of them is
        // still the full count.
        for (size_t i = 0; i < liste.size() && i < 12; ++i) {
            const Aenderung& a = liste[i];
            if (i) m += "; ";
            m += "#" + std::to_string(a.id) + " " + a.gast + " " + eur(a.alt) + " → " + eur(a.neu);
        }
        if (liste.size() > 12) m += " …";
        kern::flash(m, "ok");
    }
    return web::redirect(web::url_for("einstellungen") + "#kaution");
}

}  // namespace kaution
