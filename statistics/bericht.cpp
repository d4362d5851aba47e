/*
 * Builds the statistics report as an A4 landscape PDF and returns its bytes. pdf collects
 * flowables in page order: title, summary line, key figure table, per-guest table, two monthly
 * charts and the house sections; without rows only the title and a short notice remain. Rahmen
 * supplies the fonts, styles, usable width and table look that the builders share. Both tables run
 * over the same entries, the houses first and the total last, and their shading relies on that
 * order.
 */
#include "statistics/bericht.hpp"

#include "language/format.hpp"
#include "layout/formate.hpp"
#include "layout/pdf_bauen.hpp"
#include "layout/schriften.hpp"
#include "layout/seitenfuss.hpp"
#include "lib/pdf/chart.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/markup.hpp"
#include "statistics/auswahl.hpp"
#include "statistics/bericht_rahmen.hpp"

namespace nk_statistik {

namespace bericht {

using pdf::mm;

Rahmen::Rahmen() {
    // The fonts must be set before the styles, because st_ copies normal and the headings take
    // fett.
    std::tie(normal, fett) = layout::schriften();
    // Landscape A4 is 297 mm wide; less 24 mm for the side margins this leaves 273 mm. It has to
    // change together with the margins given to a4_landscape in pdf.
    breite = pdf::A4_HEIGHT - 24 * mm;
    p = st_("p").s;
    pk = st_("pk").farbe(GRAU).groesse(7.5, 9).s;
    pr = st_("pr").rechts().s;
    pkr = st_("pkr").farbe(GRAU).rechts().groesse(7.5, 9).s;
    h1 = st_("h1").schrift(fett).groesse(17, 21).s;
    h2 = st_("h2").schrift(fett).groesse(11.5, 15).abstand(8, 3).s;
}

// Base style, 8.5 on 11, that callers refine by chaining on the returned Stil before taking its s
// member.
Stil Rahmen::st_(const std::string& name) const {
    Stil x;
    x.s.name = name;
    x.s.font = normal;
    x.s.size = 8.5;
    x.s.leading = 11;
    // as in the reference layout: a word wider than its cell runs on rather than breaking
    x.s.break_words = false;
    return x;
}

pdf::FlowablePtr Rahmen::para(std::string markup, const pdf::ParagraphStyle& s) const {
    return std::make_shared<pdf::Paragraph>(std::move(markup), s);
}

// breiten holds one share of the usable width per column. In cell ranges -1 means the last column
// or row, so the strong line lies under the heading row and the thin one under the rows after it.
std::shared_ptr<pdf::Table> Rahmen::tabelle(std::vector<pdf::Row> daten,
                                            const std::vector<double>& breiten,
                                            std::optional<pdf::Color> farbe) const {
    auto t = std::make_shared<pdf::Table>(std::move(daten), pdf::shares(breite, breiten), 1);
    t->line(pdf::TableCmd::line_below, {0, 0, -1, 0}, 0.8, farbe.value_or(AKZENT))
        .line(pdf::TableCmd::line_below, {0, 1, -1, -1}, 0.3, LINIE)
        .valign(pdf::ALL, pdf::VAlign::top)
        .padding(pdf::ALL, 3, 3, 3, 3)
        .set_h_align(pdf::Align::center);
    return t;
}

std::string esc(std::string_view s) {
    return pdf::escape_markup(s);
}

// Figures that are plain doubles convert to a filled optional, so only a missing value prints as a
// dash.
std::string E(std::optional<double> v) {
    return v ? layout::eur(*v) : "–";
}

std::string N(std::optional<double> v, int stellen) {
    return v ? layout::num(*v, stellen) : "–";
}

std::string zeitraum(const text::Date& an, const text::Date& ab) {
    return i18n::fmt_date_kurz(an) + "–" + i18n::fmt_date_kurz(ab);
}

namespace {

struct Eintrag {
    std::string name, farbe;
    const Kennzahlen* k;
    const std::optional<Einkauf>* ek;
};

// The entries point into st, which must outlive them, and st.alle must be set: pdf builds the
// tables only for non-empty rows, for which auswerten fills it.
std::vector<Eintrag> eintraege(const Auswertung& st) {
    std::vector<Eintrag> out;
    for (const auto& h : st.haeuser) out.push_back({h.name, h.farbe, &h.gesamt, &h.ek});
    out.push_back({"Beide Häuser", "#1F2A2E", &*st.alle, &st.ek_alle});
    return out;
}

// The result is markup, so the name is escaped; otherwise an & or < in it would be read as markup.
std::string label(const Eintrag& e) {
    return "<b><font color='" + e.farbe + "'>" + esc(e.name) + "</font></b>";
}

std::string ganz(int64_t x) {
    return std::to_string(x);
}

std::string kopfzeile(const Auswertung& st, std::string_view vermieter) {
    const auto d = [](const std::optional<text::Date>& x) {
        return x ? layout::d(i18n::Wert(*x)) : std::string("–");
    };
    return esc(vermieter) + " · Abrechnungen " + d(st.von) + " – " + d(st.bis) + " · " +
           ganz(st.quellen_excel) + " aus der Excel-Liste (Dropbox), " + ganz(st.quellen_programm) +
           " aus dem Programm";
}

pdf::FlowablePtr kennzahlen_tabelle(const Rahmen& r, const Auswertung& st) {
    std::vector<pdf::Row> rows;
    pdf::Row kopf{r.para("", r.pk)};
    for (const char* t :
         {"Anzahl", "Tage", "Strom kWh", "Wasser m³", "Kosten", "Ø je Tag", "Ø kWh/Tag",
          "Ø Wasser/Tag", "Ø Wasser/Gast/Tag", "Ø je Gast/Tag", "Ø je Aufenthalt", "Nachzahlungen"})
        zelle(kopf, r.para(t, r.pkr));
    zelle(kopf, r.para(E(st.voraus_std) + " reichen für", r.pkr));
    rows.push_back(std::move(kopf));

    // ek_zeilen and summe_ab hold row numbers, taken before the row in question is appended. With
    // two houses that both have purchase prices the rows are 0 heading, 1 and 2 first house, 3 and
    // 4 second house, 5 and 6 total, so ek_zeilen is 2, 4, 6 and summe_ab is 5.
    std::vector<int> ek_zeilen;
    int summe_ab = 0;
    const auto eintr = eintraege(st);
    const pdf::ParagraphStyle gw = r.st_("gw").farbe(AKZENT).groesse(8, 11).s;
    for (size_t i = 0; i < eintr.size(); ++i) {
        const Eintrag& e = eintr[i];
        const Kennzahlen& k = *e.k;
        if (i + 1 == eintr.size()) summe_ab = static_cast<int>(rows.size());
        const auto f = [&](std::string t) -> pdf::Cell { return r.para(std::move(t), r.pr); };
        rows.push_back({r.para(label(e), r.p), f(ganz(k.anzahl)), f(ganz(k.naechte)),
                        f(N(k.kwh, 0)), f(N(k.m3, 1)), f(E(k.kosten)), f(E(k.je_nacht)),
                        f(N(k.kwh_nacht, 1)), f(N(static_cast<double>(k.liter_tag), 0) + " l"),
                        f(N(static_cast<double>(k.liter_gast_tag), 0) + " l"),
                        f(E(k.je_person_nacht)), f(E(k.je_aufenthalt)),
                        f(ganz(k.nach_anzahl) + " (" + E(k.nachzahl) + ")"),
                        f("ca. " + ganz(k.reicht_naechte) + " Tage")});
        // ek points to an optional, so one star reaches the optional and a second one its value.
        // Without a purchase comparison the entry has just its main row.
        if (!*e.ek) continue;
        const Einkauf& ek = **e.ek;
        ek_zeilen.push_back(static_cast<int>(rows.size()));
        pdf::Row z{r.para("&nbsp;&nbsp;↳ tatsächliche Kosten", r.pk),
                   std::string(),
                   std::string(),
                   std::string(),
                   std::string(),
                   r.para(E(ek.kosten), r.pkr),
                   r.para(E(ek.je_nacht), r.pkr),
                   r.para("<b>Überschuss " + E(ek.gewinn) + "</b> (Strom " + E(ek.gewinn_strom) +
                              ", Wasser " + E(ek.gewinn_wasser) + ") · Ø " + E(ek.gewinn_nacht) +
                              " je Tag",
                          gw)};
        // Fills columns 8 to 13 so that the row has 14 cells like the heading; the span set below
        // joins columns 7 to 13 for the surplus text.
        for (int c = 8; c < 14; ++c) leere_zelle(z);
        rows.push_back(std::move(z));
    }
    auto t = r.tabelle(std::move(rows), {0.11, 0.05, 0.05, 0.065, 0.065, 0.08, 0.065, 0.065, 0.065,
                                         0.075, 0.07, 0.075, 0.1, 0.075});
    for (int z : ek_zeilen) t->span({7, z, 13, z});
    // Runs from summe_ab to the end, because the total takes one row or two.
    t->background({0, summe_ab, -1, -1}, SUMME);
    return t;
}

pdf::FlowablePtr gast_tabelle(const Rahmen& r, const Auswertung& st) {
    std::vector<pdf::Row> rows;
    pdf::Row kopf{r.para("", r.pk)};
    for (const char* t :
         {"Ø Gäste je Aufenthalt", "Ø Tage", "kWh/Gast/Tag", "Strom €/Gast/Tag", "Liter/Gast/Tag",
          "Wasser €/Gast/Tag", "Gesamt €/Gast/Tag", "kWh je Gast/Aufenthalt",
          "Liter je Gast/Aufenthalt", "€ je Gast/Aufenthalt"})
        zelle(kopf, r.para(t, r.pkr));
    rows.push_back(std::move(kopf));
    for (const Eintrag& e : eintraege(st)) {
        const Kennzahlen& k = *e.k;
        const auto f = [&](std::string t) -> pdf::Cell { return r.para(std::move(t), r.pr); };
        rows.push_back({r.para(label(e), r.p), f(N(k.gaeste_schnitt, 1)), f(N(k.tage_schnitt, 1)),
                        f(N(k.kwh_gast_tag, 1)), f(E(k.strom_gast_tag)),
                        f(N(static_cast<double>(k.liter_gast_tag), 0) + " l"),
                        f(E(k.wasser_gast_tag)), f("<b>" + E(k.je_person_nacht) + "</b>"),
                        f(N(static_cast<double>(k.kwh_gast_aufenthalt), 0)),
                        f(N(static_cast<double>(k.liter_gast_aufenthalt), 0) + " l"),
                        f(E(k.je_gast_aufenthalt))});
    }
    auto t = r.tabelle(std::move(rows),
                       {0.12, 0.09, 0.07, 0.09, 0.09, 0.09, 0.09, 0.09, 0.09, 0.09, 0.09});
    // The total is a single row here, so -1 is enough to find it.
    t->background({0, -1, -1, -1}, SUMME);
    return t;
}

// Needs at least one house, whose months name the groups. Every house has the same twelve months
// in the same order, so its values line up with them.
pdf::FlowablePtr diagramm(const Rahmen& r, const Auswertung& st, bool wasser) {
    pdf::BarChartSpec s;
    s.width = r.breite;
    s.height = 62 * mm;
    s.plot_x = 14 * mm;
    s.plot_y = 10 * mm;
    // With breite at 273 mm the plot spans 14 to 217 mm and the legend starts at 223 mm; the top
    // of the plot, 10 + 46 = 56 mm, stays within the height of 62 mm.
    s.plot_w = r.breite - 70 * mm;
    s.plot_h = 46 * mm;
    for (const auto& m : st.haeuser.front().monate) s.categories.push_back(m.monat);
    for (const auto& h : st.haeuser) {
        pdf::BarSeries se{h.name, pdf::Color::from(h.farbe), {}};
        // A month without stays is drawn as 0, which keeps the later months in their places.
        for (const auto& m : h.monate)
            se.values.push_back(wasser ? static_cast<double>(m.liter_tag.value_or(0))
                                       : m.kwh_nacht.value_or(0));
        s.series.push_back(std::move(se));
    }
    s.font = r.normal;
    s.label_size = 7;
    s.legend_size = 8;
    s.grid_color = LINIE;
    s.legend_x = r.breite - 50 * mm;
    s.legend_y = 50 * mm;
    s.bar = 10;
    s.bar_gap = 1;
    s.group_gap = 6;
    const char* titel = wasser ? "Ø Wasserverbrauch je Tag (Liter) nach Anreisemonat"
                               : "Ø Stromverbrauch je Tag (kWh) nach Anreisemonat";
    // Keeps the heading on the same page as its chart.
    return std::make_shared<pdf::KeepTogether>(std::vector<pdf::FlowablePtr>{
        r.para(titel, r.h2), std::make_shared<pdf::BarChart>(std::move(s))});
}

}  // namespace

}  // namespace bericht

std::string pdf(const Zeilen& zeilen, const Auswertung* st, std::string_view vermieter,
                std::string_view jahr) {
    using namespace bericht;
    const Rahmen r;
    std::vector<pdf::FlowablePtr> story;
    std::string titel = "Nebenkosten-Statistik – Strom &amp; Wasser";
    // Digits need no escaping in the markup; any other text means all years and stays out of the
    // title.
    if (nur_ziffern(jahr)) titel += " " + std::string(jahr);
    story.push_back(r.para(titel, r.h1));
    // Also catches a null st, which the other branch dereferences.
    if (zeilen.empty() || !st) {
        story.push_back(
            r.para("Noch keine Nebenkostenabrechnungen mit Zählerständen vorhanden.", r.p));
    } else {
        story.push_back(r.para(kopfzeile(*st, vermieter), r.st_("u").farbe(GRAU).s));
        story.push_back(std::make_shared<pdf::Spacer>(1, 4 * mm));
        story.push_back(kennzahlen_tabelle(r, *st));
        story.push_back(r.para("Durchschnitt pro Gast", r.h2));
        story.push_back(gast_tabelle(r, *st));
        story.push_back(diagramm(r, *st, false));
        story.push_back(diagramm(r, *st, true));
        haus_abschnitte(r, zeilen, *st, story);
    }

    pdf::Document doc;
    doc.page = pdf::PageSetup::a4_landscape(12 * mm, 12 * mm, 10 * mm, 13 * mm);
    doc.title = "Nebenkosten-Statistik";
    doc.author = std::string(vermieter);
    const text::Date heute = text::today();
    doc.on_first_page = doc.on_later_pages =
        layout::seitenfuss({.schrift = r.normal,
                            .groesse = 7.5,
                            .rand = 12 * mm,
                            .grundlinie = 7 * mm,
                            .links = "Erstellt am " + i18n::fmt_date(heute),
                            .titel = "Nebenkosten-Statistik"});
    // The bytes must be finished before the story is moved away below.
    std::string bytes = layout::pdf_bauen(doc, story);
    // a long story takes a while to free; the answer need not wait for it
    pdf::release_later(std::move(story));
    return bytes;
}

}  // namespace nk_statistik
