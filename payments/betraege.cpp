#include "payments/betraege.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/fehler.hpp"
#include "core/nachlesen.hpp"
#include "language/texte.hpp"
#include "lib/text/round.hpp"
#include "pricing/preiszeile.hpp"

namespace zahlungen {

namespace {

// The invoice kind adds the utility lines once the meters are read.
const char* dokumentart(const sql::Row& b) {
    return b["strom_ende"].is_null() ? "angebot" : "rechnung";
}

std::pair<double, double> aus_gesamt(const sql::Row& b, const kern::Einstellungen& s,
                                     double gesamt) {
    const double anz = b["anzahlung_bezahlt"].str().empty() ? b["anzahlung"].as_double() : 0.0;
    const double rest =
        std::max(0.0, text::round_half_even(gesamt - preise::anz_abzug(b, s).wert, 2));
    return {anz, rest};
}

std::pair<double, double> aus_zeilen(const sql::Row& b, const kern::Einstellungen& s,
                                     const preise::Preiszeilen& zeilen) {
    return aus_gesamt(b, s, preise::totals(zeilen, preise::Zahl(0)).brutto);
}

// The price of each booking as last worked out, for one state of the database and of the
// edited texts (a surcharge's text decides where it stands and so what it adds): a list of
// payments or a cash-book year prices the same stays on every view. After a commit only the
// prices of the bookings it touched are worked out again. One number per booking, and never
// more than HOECHSTENS of them.
using Gesamtpreise = kern::JeBuchung<double, std::shared_ptr<const i18n::Overrides>>;

constexpr size_t HOECHSTENS = 250000;

Gesamtpreise& gesamtpreise() {
    static Gesamtpreise g;
    return g;
}

// What a price reads: the booking, its positions, its house with the house's seasons, and
// the settings. Part payments, documents, guests, the cash book and imported calendar
// blocks play no part.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {{"bookings", Bezug::buchung},     {"positionen", Bezug::kind},
                                    {"teilzahlungen", Bezug::keiner}, {"documents", Bezug::keiner},
                                    {"guests", Bezug::keiner},        {"kasse", Bezug::keiner},
                                    {"kasse_dauer", Bezug::keiner},   {"blocks", Bezug::keiner},
                                    {"micazu_ignore", Bezug::keiner}};
    return b;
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

std::pair<double, double> offene_zahlungen(const sql::Row& b, const sql::Row& h,
                                           const kern::Einstellungen& s,
                                           const preise::Preisvorrat& vorrat, uint64_t stand) {
    if (kern::gebunden() || !b.has("id")) return offene_zahlungen(b, h, s, vorrat);
    const long long id = b["id"].as_int();
    const std::shared_ptr<const i18n::Overrides> texte = i18n::overrides();
    Gesamtpreise& g = gesamtpreise();
    {
        const std::lock_guard lock(g.sperre);
        if (!g.nachfuehren(stand, texte, bezuege())) return offene_zahlungen(b, h, s, vorrat);
        if (const auto it = g.werte.find(id); it != g.werte.end())
            return aus_gesamt(b, s, it->second);
    }
    const double gesamt =
        preise::totals(preise::build_lines(b, h, s, dokumentart(b), "de", vorrat), preise::Zahl(0))
            .brutto;
    const std::lock_guard lock(g.sperre);
    // kept only if no commit came between: the booking was read at the state they stand at
    if (!g.aktuell(stand, texte)) return aus_gesamt(b, s, gesamt);
    if (g.werte.size() >= HOECHSTENS) g.werte.clear();
    g.werte.insert_or_assign(id, gesamt);
    return aus_gesamt(b, s, gesamt);
}

std::optional<double> offener_rest_gemerkt(const sql::Row& b, const kern::Einstellungen& s,
                                           uint64_t stand) {
    if (kern::gebunden()) return std::nullopt;
    const long long id = b["id"].as_int();
    const std::shared_ptr<const i18n::Overrides> texte = i18n::overrides();
    Gesamtpreise& g = gesamtpreise();
    double gesamt = 0;
    {
        const std::lock_guard lock(g.sperre);
        if (!g.nachfuehren(stand, texte, bezuege())) return std::nullopt;
        const auto it = g.werte.find(id);
        if (it == g.werte.end()) return std::nullopt;
        gesamt = it->second;
    }
    return aus_gesamt(b, s, gesamt).second;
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

SollBetraege soll_betraege(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                           const preise::Preisvorrat& vorrat, uint64_t stand) {
    return {text::round_half_even(b["anzahlung"].as_double(), 2),
            offene_zahlungen(b, h, s, vorrat, stand).second};
}

}  // namespace zahlungen
