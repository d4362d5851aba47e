// The list of the year's stays of a house and the footnote under it.
#include <memory>

#include "annual/jahresuebersicht.hpp"
#include "annual/teile.hpp"
#include "language/format.hpp"
#include "layout/formate.hpp"
#include "lib/pdf/table.hpp"

namespace jahresuebersicht {

using pdf::TableCmd;

namespace {

// Paid mark: "✓ dd.mm.yy", or none for an open payment.
std::optional<std::string> bez(const std::optional<text::Date>& d) {
    if (!d) return std::nullopt;
    return "✓ " + i18n::fmt_date_kurz(*d);
}

}  // namespace

// Builds a table of twelve columns: a header row, then one row per stay, offers included. The
// column positions recur as numbers in the widths, in the right alignment and in the places given
// to Stil::text, so a new or moved column has to be changed in all of them.
void liste_teile(Teile& teile, const Stil& s, const Hausjahr& h, int jahr) {
    const std::string j = std::to_string(jahr);
    auto para = [](std::string m, const pdf::ParagraphStyle& st) -> pdf::Cell {
        return std::make_shared<pdf::Paragraph>(std::move(m), st);
    };
    std::vector<pdf::Row> liste;
    pdf::Row kopf;
    for (const char* t : {"Nr.", "Gast", "Anreise", "Abreise", "Tage"})
        kopf.push_back(para(t, s.PK));
    kopf.push_back(para("davon " + j, s.PK));
    for (const char* t : {"Gäste", "Status", "Quelle"}) kopf.push_back(para(t, s.PK));
    for (const char* t : {"Reisepreis", "Anzahlung", "Restzahlung"}) kopf.push_back(para(t, s.PKR));
    liste.push_back(std::move(kopf));

    // Texts of one stay that cannot wrap are plain text cells, set like P and PR below;
    // texts that recur share one paragraph per column.
    auto mark = [&](const std::optional<text::Date>& d, int spalte) -> pdf::Cell {
        // A paid date is plain text and takes its look from the table, while "offen" needs its own
        // colour and therefore a paragraph.
        if (auto m = bez(d)) return *m;
        return s.text("<font color='#B3392F'>offen</font>", s.PR, spalte);
    };
    for (const Jahresbuchung& b : h.buchungen) {
        pdf::Row r;
        r.reserve(12);
        r.push_back("#" + std::to_string(b.nr));
        r.push_back(para("<b>" + esc(b.gast) + "</b>", s.P));
        r.push_back(layout::d(b.anreise));
        r.push_back(layout::d(b.abreise));
        // Nights of the whole stay, next to those inside the year: 28 December to 3 January shows
        // 6 here and 2 for the later year. The last argument is the column, so a shared paragraph
        // is used at one width only.
        r.emplace_back(s.text(std::to_string(b.abreise.days() - b.anreise.days()), s.P, 4));
        r.emplace_back(s.text(std::to_string(b.tage_jahr), s.P, 5));
        r.emplace_back(s.text(std::to_string(b.gaeste), s.P, 6));
        r.emplace_back(s.text(b.status == "angebot" ? "Angebot" : "bestätigt", s.P, 7));
        r.emplace_back(s.text(b.quelle, s.P, 8));
        // The cast gives both branches a common type. A price of zero shows as a dash.
        r.push_back(b.betrag != 0 ? pdf::Cell(layout::eur(b.betrag)) : s.text("–", s.PR, 9));
        // Without a deposit the cell shows a dash, not "offen", although kennzahlen counts such a
        // confirmed stay among the open deposits.
        r.push_back(b.mit_anzahlung ? mark(b.anz_bez, 10) : s.text("–", s.PR, 10));
        r.push_back(mark(b.rest_bez, 11));
        liste.push_back(std::move(r));
    }
    // With the header in row 0, n is also the index of the last stay's row.
    const int n = static_cast<int>(h.buchungen.size());
    if (n == 0) {
        pdf::Row r{para("<font color='#6B7A80'>Keine Buchungen in " + j + ".</font>", s.P)};
        // The row is filled up with empty cells to the twelve columns of the header.
        r.resize(12, std::string());
        liste.push_back(std::move(r));
    }

    // The twelve shares add up to 1, so the table takes the full width.
    auto t = std::make_shared<pdf::Table>(
        std::move(liste),
        pdf::shares(s.breite,
                    {0.045, 0.2, 0.08, 0.08, 0.045, 0.065, 0.05, 0.075, 0.07, 0.1, 0.09, 0.1}),
        1);
    t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, pdf::Color::from(h.farbe))
        .line(TableCmd::line_below, {0, 1, -1, -1}, 0.3, LINIE)
        .set(TableCmd::left_padding, pdf::ALL, 3)
        .set(TableCmd::right_padding, pdf::ALL, 3)
        .valign(pdf::ALL, pdf::VAlign::top);
    // Plain text cells carry no style, so they get the font of P here, and the columns for price
    // and payments are aligned like PR. The row for an empty year holds its text in a paragraph
    // and needs neither.
    if (n > 0) {
        t->font({0, 1, -1, n}, s.normal, s.P.size, s.P.leading)
            .align({9, 1, 11, n}, pdf::Align::right);
    }
    teile.push_back(t);

    pdf::ParagraphStyle fn = s.st("fn", 7, 9, GRAU);
    fn.space_before = 4;
    teile.push_back(std::make_shared<pdf::Paragraph>(
        "Tage = Übernachtungen. „davon " + j +
            "“ zählt nur die Übernachtungen in diesem Jahr; Reisepreise in den Kennzahlen: "
            "bestätigte Buchungen mit Anreise " +
            j + ".",
        fn));
}

}  // namespace jahresuebersicht
