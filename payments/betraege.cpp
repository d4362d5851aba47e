#include "payments/betraege.hpp"

#include <algorithm>
#include <optional>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "lib/text/round.hpp"
#include "pricing/preiszeile.hpp"

namespace zahlungen {

namespace {

// The invoice kind adds the utility lines once the meters are read.
const char* dokumentart(const sql::Row& b) {
    return b["strom_ende"].is_null() ? "angebot" : "rechnung";
}

std::pair<double, double> aus_zeilen(const sql::Row& b, const kern::Einstellungen& s,
                                     const preise::Preiszeilen& zeilen) {
    const double gesamt = preise::totals(zeilen, preise::Zahl(0)).brutto;
    const double anz = b["anzahlung_bezahlt"].str().empty() ? b["anzahlung"].as_double() : 0.0;
    const double rest =
        std::max(0.0, text::round_half_even(gesamt - preise::anz_abzug(b, s).wert, 2));
    return {anz, rest};
}

}  // namespace

std::pair<double, double> offene_zahlungen(const sql::Row& b, const sql::Row& h,
                                           const kern::Einstellungen& s) {
    return aus_zeilen(b, s, preise::build_lines(b, h, s, dokumentart(b)));
}

std::pair<double, double> offene_zahlungen(const sql::Row& b, const sql::Row& h,
                                           const kern::Einstellungen& s,
                                           const preise::Preisvorrat& vorrat) {
    return aus_zeilen(b, s, preise::build_lines(b, h, s, dokumentart(b), "de", vorrat));
}

SollBetraege soll_betraege(const sql::Row& b, const sql::Row* h, const kern::Einstellungen* s) {
    const kern::Einstellungen einst = s && !s->empty() ? *s : kern::get_settings();
    std::optional<sql::Row> haus;
    if (h && h->size() > 0)
        haus = *h;
    else
        haus = kern::q1("SELECT * FROM houses WHERE id=?", {b["house_id"]});
    if (!haus) throw Fehler("Das Haus der Buchung fehlt.");
    return {text::round_half_even(b["anzahlung"].as_double(), 2),
            offene_zahlungen(b, *haus, einst).second};
}

SollBetraege soll_betraege(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                           const preise::Preisvorrat& vorrat) {
    return {text::round_half_even(b["anzahlung"].as_double(), 2),
            offene_zahlungen(b, h, s, vorrat).second};
}

}  // namespace zahlungen
