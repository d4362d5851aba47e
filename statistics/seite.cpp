#include <algorithm>
#include <memory>
#include <optional>

#include "core/abgebildet.hpp"
#include "core/datenbank.hpp"
#include "core/hausfarben.hpp"
#include "language/format.hpp"
#include "language/ui_sprache.hpp"
#include "statistics/auswahl.hpp"
#include "statistics/bericht_rahmen.hpp"
#include "statistics/diagramm.hpp"
#include "statistics/nk_statistik.hpp"

namespace nk_statistik {

std::string strom_farbe() {
    const auto h =
        kern::q1("SELECT * FROM houses WHERE name LIKE '%Korsande%' ORDER BY id LIMIT 1");
    return h ? kern::hausfarbe(*h) : "#b45309";
}

namespace {

// The rows of the list of all bills, kept until the last of them is sent.
struct Liste {
    Zeilen zeilen;
    size_t gesendet = 0;  // rows sent, newest first
    std::string link;
};

constexpr std::string_view ZEILEN_MARKE = "<!--ZEILEN-->";
// Rows per rendered piece: enough that a piece costs little beyond its rows.
constexpr size_t STUECK = 250;

std::string eur(double x) {
    return i18n::fmt_eur(x);
}

// As the filter `de` prints the date's ISO text.
std::string datum(const text::Date& d) {
    if (d.y >= 1 && d.y <= 9999 && text::Date::valid(d.y, d.m, d.d)) return i18n::fmt_date(d);
    return i18n::de(i18n::Wert(d.iso()));
}

// One row of the list as the texts its cells show, written here rather than by filters in
// the template: the list has thousands of rows. `link` is the booking page's address
// without the id.
json listen_zeile(const Zeile& z, const std::string& link) {
    const bool tage = z.naechte != 0;
    json::object_t o;
    o.reserve(19);
    o.emplace_back("farbe", z.farbe);
    o.emplace_back("haus", z.haus);
    o.emplace_back("link", link + std::to_string(z.id));
    o.emplace_back("gast", z.gast);
    o.emplace_back("an", datum(z.anreise));
    o.emplace_back("ab", datum(z.abreise));
    o.emplace_back("quelle", z.quelle);
    o.emplace_back("naechte", z.naechte);
    o.emplace_back("personen", z.personen);
    o.emplace_back("kwh", bericht::N(z.kwh, 0));
    o.emplace_back("m3", bericht::N(z.m3, 1));
    o.emplace_back("strom", eur(z.strom));
    o.emplace_back("wasser", eur(z.wasser));
    o.emplace_back("kosten", eur(z.kosten));
    o.emplace_back("je_tag", tage ? eur(z.kosten / static_cast<double>(z.naechte)) : "–");
    o.emplace_back("je_gast_tag", tage ? eur(z.je_gast_tag) : "–");
    o.emplace_back("voraus", eur(z.voraus));
    // the sign is written by the template: "+" for a refund, "−" for an additional payment
    const int vz = z.saldo > 0 ? 1 : z.saldo < 0 ? -1 : 0;
    o.emplace_back("vz", vz);
    o.emplace_back("saldo", eur(vz == 0 ? 0.0 : vz * z.saldo));
    return json(std::move(o));
}

// The next rows of the list, newest departure first, or nothing once they are all sent.
std::optional<std::string> listen_stueck(Liste& l) {
    if (l.gesendet >= l.zeilen.size()) return std::nullopt;
    const size_t bis = std::min(l.zeilen.size(), l.gesendet + STUECK);
    if (l.link.empty()) {
        // the address of booking 0 less its id, found once instead of routed per row
        l.link = web::url_for("buchung", {{"bid", "0"}});
        l.link.pop_back();
    }
    json::array_t rows;
    rows.reserve(bis - l.gesendet);
    for (size_t i = l.gesendet; i < bis; ++i)
        rows.push_back(listen_zeile(l.zeilen[l.zeilen.size() - 1 - i], l.link));
    l.gesendet = bis;
    jinja::Context c;
    c.emplace("rows", json(std::move(rows)));
    return web::render_template("_nk_statistik_zeilen.html", c).body;
}

}  // namespace

web::Response nk_statistik_seite(web::Request& r) {
    const std::string jahr = r.args.get("jahr");
    std::optional<kern::Abgebildet> abgebildet;
    if (jahr.empty()) abgebildet.emplace();  // every year's bills
    Auswahl a = auswahl(jahr, kern::get_settings());
    abgebildet.reset();
    json jahre = json::array();
    for (int j : a.jahre) jahre.push_back(j);
    jinja::Context c;
    c.emplace("st", jinja::Value(to_json(a.st)));
    // the page needs only whether there are rows: the list comes in pieces
    c.emplace("zeilen", jinja::Value(a.zeilen.size()));
    c.emplace("jahr", jinja::Value(jahr));
    c.emplace("jahre", jinja::Value(std::move(jahre)));
    c.emplace("strom_farbe", jinja::Value(strom_farbe()));
    c.emplace("diagramme",
              jinja::Value(jinja::Markup{ui_sprache::html_in_sprache(diagramme_svg(a.st))}));
    c.emplace("ZEILEN", jinja::Value(jinja::Markup{std::string(ZEILEN_MARKE)}));
    std::string seite = web::render_template("nk_statistik.html", c).body;
    auto liste = std::make_shared<Liste>();
    liste->zeilen = std::move(a.zeilen);
    return web::streamed_html(std::move(seite), ZEILEN_MARKE,
                              [liste](size_t) { return listen_stueck(*liste); });
}

}  // namespace nk_statistik
