/*
 * Builds the house sections and the closing list of all stays as flowables appended to the
 * caller's `story`. Every house gets a new page with a coloured heading, a yearly table and two
 * pairs of smaller tables set next to each other; `innen` makes the small tables and
 * `nebeneinander` pairs them. The figures come computed from `Auswertung`, apart from some per-day
 * quotients taken here from single rows. Fonts, paragraph styles and the available width come from
 * `Rahmen`, and `E` and `N` print missing values as a dash.
 */
#include <algorithm>

#include "layout/formate.hpp"
#include "lib/pdf/document.hpp"
#include "statistics/bericht_rahmen.hpp"

namespace nk_statistik::bericht {

namespace {

using pdf::FlowablePtr;
using pdf::mm;

std::string ganz(int64_t x) {
    return std::to_string(x);
}

// Widens a count to double so that `N` can format it; a missing value stays missing.
std::optional<double> opt(const std::optional<int64_t>& v) {
    return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
}

// Same rules as `tabelle`, no repeated header, at the left edge of its cell.
std::shared_ptr<pdf::Table> innen(const Rahmen& r, std::vector<pdf::Row> daten,
                                  const std::vector<double>& breiten, const pdf::Color& farbe) {
    // The widths are fractions of `r.breite`, the same base `nebeneinander` uses for its cells, so
    // those of one table must sum to less than its cell's share: the month table takes 0.1 + 4 ×
    // 0.08 = 0.42 inside a cell of 0.46.
    auto t = std::make_shared<pdf::Table>(std::move(daten), pdf::shares(r.breite, breiten), 0);
    // Ranges run column, row to column, row, with -1 for the last: the heavier coloured rule lies
    // under row 0, the thin ones start at row 1.
    t->line(pdf::TableCmd::line_below, {0, 0, -1, 0}, 0.8, farbe)
        .line(pdf::TableCmd::line_below, {0, 1, -1, -1}, 0.3, LINIE)
        .valign(pdf::ALL, pdf::VAlign::top)
        .padding(pdf::ALL, 3, 3, 3, 3)
        .set_h_align(pdf::Align::left);
    return t;
}

pdf::Row kopf(const Rahmen& r, std::initializer_list<const char*> texte) {
    pdf::Row k;
    // The style is chosen before the cell is appended, so `k.empty()` holds for the first text
    // only and sets the label column apart from the figure columns.
    for (const char* t : texte) zelle(k, r.para(t, k.empty() ? r.pk : r.pkr));
    return k;
}

// One row of two cells, each a heading with a table under it; never split.
FlowablePtr nebeneinander(const Rahmen& r, std::vector<FlowablePtr> links,
                          std::vector<FlowablePtr> rechts, double a, double b) {
    // One row whose two cells each hold a list of flowables, so a heading and its table share a
    // cell.
    std::vector<pdf::Row> zeile{{std::move(links), std::move(rechts)}};
    auto t = std::make_shared<pdf::Table>(std::move(zeile), pdf::shares(r.breite, {a, b}), 0);
    t->valign(pdf::ALL, pdf::VAlign::top).padding(pdf::ALL, 0, 6, 3, 3);
    t->set_h_align(pdf::Align::center);
    return std::make_shared<pdf::KeepTogether>(std::vector<FlowablePtr>{t});
}

// One row per entry of `h.jahre`, in the order given. The twelve header texts, the twelve cells of
// a row and the twelve widths have to be changed together.
FlowablePtr jahr_tabelle(const Rahmen& r, const HausAuswertung& h, const pdf::Color& farbe) {
    std::vector<pdf::Row> rows{
        kopf(r, {"Jahr", "Abrechnungen", "Tage", "Strom kWh", "Strom €", "Wasser m³", "Wasser €",
                 "Kosten gesamt", "Ø je Tag", "Vorauszahlung", "Rückzahlung", "Nachzahlung"})};
    for (const auto& j : h.jahre) {
        const Kennzahlen& k = j.k;
        const auto f = [&](std::string t) -> pdf::Cell { return r.para(std::move(t), r.pr); };
        // The last cell joins the amount with the number of stays that had to pay more, and is a
        // dash when that number is 0.
        rows.push_back(
            {r.para("<b>" + std::to_string(j.jahr) + "</b>", r.p), f(ganz(k.anzahl)),
             f(ganz(k.naechte)), f(N(k.kwh, 0)), f(E(k.strom)), f(N(k.m3, 1)), f(E(k.wasser)),
             f(E(k.kosten)), f(E(k.je_nacht)), f(E(k.voraus)), f(E(k.rueck)),
             f(k.nach_anzahl != 0 ? E(k.nachzahl) + " (" + ganz(k.nach_anzahl) + "×)" : "–")});
    }
    // Eleven equal columns next to the 0.08 of the year: 0.08 + 11 × 0.0836 = 0.9996, just inside
    // the full width.
    constexpr double s = 0.0836;
    return r.tabelle(std::move(rows), {0.08, s, s, s, s, s, s, s, s, s, s, s}, farbe);
}

FlowablePtr monat_tabelle(const Rahmen& r, const HausAuswertung& h, const pdf::Color& farbe) {
    std::vector<pdf::Row> rows{
        kopf(r, {"Anreisemonat", "Aufenthalte", "Ø kWh/Tag", "Ø Liter/Tag", "Ø €/Tag"})};
    for (const auto& m : h.monate) {
        const auto f = [&](std::string t) -> pdf::Cell { return r.para(std::move(t), r.pr); };
        // A month without stays keeps its row and shows a dash as its count. Litres print a dash
        // both when missing and when 0, so no unit is left standing behind a dash.
        rows.push_back({r.para(m.monat, r.p), f(m.anzahl != 0 ? ganz(m.anzahl) : "–"),
                        f(N(m.kwh_nacht, 1)),
                        f(m.liter_tag && *m.liter_tag != 0 ? N(opt(m.liter_tag), 0) + " l" : "–"),
                        f(E(m.je_nacht))});
    }
    return innen(r, std::move(rows), {0.1, 0.08, 0.08, 0.08, 0.08}, farbe);
}

FlowablePtr dauer_tabelle(const Rahmen& r, const HausAuswertung& h, const Auswertung& st,
                          const pdf::Color& farbe) {
    std::vector<pdf::Row> rows{kopf(r, {"Aufenthalt", "zu erwarten (Ø)", "hoher Verbrauch*"})};
    for (const auto& d : h.dauer)
        rows.push_back({r.para(std::to_string(d.naechte) + " Tage", r.p), r.para(E(d.mittel), r.pr),
                        r.para(E(d.hoch), r.pr)});
    // The footnote is a row of the table itself; the two empty strings bring it to the three cells
    // the other rows have.
    rows.push_back({r.para("* 90 % der Gäste lagen darunter (" + E(h.gesamt.p90_nacht) +
                               " je Tag). Vorauszahlung derzeit " + E(st.voraus_std) + ".",
                           r.pk),
                    std::string(), std::string()});
    auto t = innen(r, std::move(rows), {0.1, 0.1, 0.1}, farbe);
    // Merges the three cells of the last row, so the footnote has to remain the last row added.
    t->span({0, -1, 2, -1});
    return t;
}

// Keeps the order of `liste`; the ranking is already done. The pointers are dereferenced
// unchecked, so none may be null.
FlowablePtr rangliste(const Rahmen& r, const std::vector<Zeile*>& liste, const pdf::Color& farbe) {
    std::vector<pdf::Row> rows{
        kopf(r, {"Gast", "€/Gast/Tag", "kWh/Gast/Tag", "Wasser/Gast/Tag", "€/Tag"})};
    for (const Zeile* z : liste) {
        const auto f = [&](std::string t) -> pdf::Cell { return r.para(std::move(t), r.pr); };
        // `para` reads markup, so the guest's name is escaped while the line break and the small
        // grey second line are written as tags.
        rows.push_back({r.para(esc(z->gast) + "<br/><font size='7' color='#6B7A80'>" +
                                   zeitraum(z->anreise, z->abreise) + " · " + ganz(z->personen) +
                                   " Pers.</font>",
                               r.p),
                        f("<b>" + E(z->je_gast_tag) + "</b>"), f(N(z->kwh_gast_tag, 1)),
                        f(N(static_cast<double>(z->liter_gast_tag), 0) + " l"),
                        f(z->naechte != 0 ? E(z->kosten / static_cast<double>(z->naechte)) : "–")});
    }
    return innen(r, std::move(rows), {0.16, 0.07, 0.07, 0.08, 0.06}, farbe);
}

std::string saldo(double s) {
    if (s > 0) return "<font color='#2D7A4F'>+" + layout::eur(s) + "</font>";
    if (s < 0) return "<font color='#B3392F'>−" + layout::eur(-s) + "</font>";
    return "0,00 €";
}

std::string ohne_villa(std::string s) {
    static const std::string villa = "Villa ";
    // The search resumes where the text was cut out, so adjacent occurrences go too: "Villa Villa
    // Nord" becomes "Nord".
    for (size_t p = s.find(villa); p != std::string::npos; p = s.find(villa, p))
        s.erase(p, villa.size());
    return s;
}

FlowablePtr alle_tabelle(const Rahmen& r, const Zeilen& zeilen) {
    std::vector<pdf::Row> rows;
    pdf::Row k;
    // `kopf` would set apart only the first column; here four text columns come before the eleven
    // figure columns.
    for (const char* t : {"Haus", "Gast", "Zeitraum", "Quelle"}) zelle(k, r.para(t, r.pk));
    for (const char* t : {"Tage", "Pers.", "kWh", "m³", "Strom", "Wasser", "Gesamt", "€/Tag",
                          "€/Gast/Tag", "Vorauszahlung", "Saldo"})
        zelle(k, r.para(t, r.pkr));
    rows.reserve(zeilen.size() + 1);
    rows.push_back(std::move(k));
    // Walks from the back, as the list on the page does, so both show the stays in the same order.
    for (auto it = zeilen.rbegin(); it != zeilen.rend(); ++it) {
        const Zeile& z = *it;
        const auto f = [&](std::string t) -> pdf::Cell { return r.para(std::move(t), r.pr); };
        const double n = static_cast<double>(z.naechte);
        // Stays without nights show a dash for both daily costs instead of dividing by zero. A
        // person count below 1 is taken as 1: 120 € over 4 nights with 0 persons gives 30 € per
        // guest and day.
        rows.push_back(
            {r.para("<font color='" + z.farbe + "'>" + ohne_villa(esc(z.haus)) + "</font>", r.p),
             r.para(esc(z.gast), r.p), r.para(zeitraum(z.anreise, z.abreise), r.p),
             r.para(z.quelle, r.pk), f(ganz(z.naechte)), f(ganz(z.personen)), f(N(z.kwh, 0)),
             f(N(z.m3, 1)), f(E(z.strom)), f(E(z.wasser)), f("<b>" + E(z.kosten) + "</b>"),
             f(z.naechte != 0 ? E(z.kosten / n) : "–"),
             f(z.naechte != 0 ? E(z.kosten / (n * static_cast<double>(std::max(z.personen, 1L))))
                              : "–"),
             f(E(z.voraus)), f(saldo(z.saldo))});
    }
    return r.tabelle(std::move(rows), {0.065, 0.14, 0.105, 0.05, 0.035, 0.035, 0.055, 0.045, 0.07,
                                       0.065, 0.075, 0.06, 0.065, 0.075, 0.065});
}

}  // namespace

void haus_abschnitte(const Rahmen& r, const Zeilen& zeilen, const Auswertung& st,
                     std::vector<pdf::FlowablePtr>& story) {
    // Without houses only the page break, the list and its footnote are appended.
    for (const auto& h : st.haeuser) {
        const pdf::Color farbe = pdf::Color::from(h.farbe);
        story.push_back(std::make_shared<pdf::PageBreak>());
        story.push_back(r.para("<font color='" + h.farbe + "'>" + esc(h.name) + "</font>",
                               r.st_("hh").schrift(r.fett).groesse(15, 19).s));
        story.push_back(r.para("Nach Jahr (Abreise)", r.h2));
        story.push_back(jahr_tabelle(r, h, farbe));
        story.push_back(nebeneinander(
            r, {r.para("Nach Anreisemonat", r.h2), monat_tabelle(r, h, farbe)},
            {r.para("Nebenkosten nach Aufenthaltsdauer", r.h2), dauer_tabelle(r, h, st, farbe)},
            0.46, 0.54));
        story.push_back(nebeneinander(
            r,
            {r.para("Höchster Verbrauch (je Gast und Tag)", r.h2), rangliste(r, h.teuerste, farbe)},
            {r.para("Niedrigster Verbrauch (je Gast und Tag)", r.h2),
             rangliste(r, h.sparsamste, farbe)},
            0.5, 0.5));
    }
    story.push_back(std::make_shared<pdf::PageBreak>());
    story.push_back(r.para("Alle Abrechnungen", r.h2));
    story.push_back(alle_tabelle(r, zeilen));
    story.push_back(
        r.para("Saldo: + = Rückzahlung an den Gast, − = Nachzahlung. Tage = Übernachtungen.",
               r.st_("fn").farbe(GRAU).groesse(7, 11).abstand(4, 0).s));
}

}  // namespace nk_statistik::bericht
