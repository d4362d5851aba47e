/*
 * Gathers German sentences about a price change in a Meldung, the price part first and the deposit
 * last, and translates them only when text() joins them with spaces.
 */
#include "bookings/preisbericht.hpp"

#include <cmath>

#include "core/datenbank.hpp"
#include "language/format.hpp"
#include "language/ui_sprache.hpp"
#include "language/ui_texte.hpp"
#include "pricing/kaution.hpp"
#include "pricing/preise.hpp"

namespace buchungen {

namespace {

std::string eur(double x) {
    return i18n::eur(i18n::Wert(x));
}

}  // namespace

double reisepreis(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s) {
    return preise::totals(preise::build_lines(b, h, s, "rechnung")).brutto;
}

std::string Meldung::text() const {
    const std::string l = ui_sprache::aktuell();
    std::string out;
    for (const auto& satz : saetze) {
        if (!out.empty()) out += ' ';
        out += l == "de" ? satz : ui_sprache::hinweis(satz, l);
    }
    return out;
}

void bericht_anhaengen(Meldung& m, const Preisbericht& p) {
    // A difference under a cent counts as no change: 500.00 to 500.004 skips the price sentence,
    // im_preisfall and the document hint, while danach and the deposit step still run.
    if (std::fabs(p.nachher - p.vorher) >= 0.01) {
        m.add("Reisepreis " + eur(p.vorher) + " → " + eur(p.nachher) + p.schluss);
        for (const auto& s : p.im_preisfall) m.add(s);
        if (kern::q1("SELECT 1 FROM documents WHERE booking_id=? AND art IN "
                     "('angebot','rechnung','gesamt') LIMIT 1",
                     {p.bid}))
            m.add(
                "Vorhandene Angebote/Rechnungen bitte mit „↻ neu berechnen“ bzw. beim nächsten "
                "PDF aktualisieren.");
    }
    for (const auto& s : p.danach) m.add(s);
    // The call itself updates the deposit, whatever the price did; a sentence follows only if it
    // returns the two amounts.
    if (const auto k = kaution::kaution_aktualisieren(p.bid, p.grund))
        m.add("Kaution " + eur(k->first) + " → " + eur(k->second) + ".");
}

}  // namespace buchungen
