// The year grid (months by days, coloured by what holds each night) and its legend.
#include <memory>

#include "annual/jahresuebersicht.hpp"
#include "annual/teile.hpp"
#include "lib/pdf/table.hpp"

namespace jahresuebersicht {

using pdf::mm;
using pdf::TableCmd;

namespace {

// Fills of the day cells that do not depend on the house: blocked, free weekend, free, and days
// the month does not have. STRICH is the arrival line.
const pdf::Color F_SPERRE = pdf::Color::from("#B9B9B9");
const pdf::Color F_WE = pdf::Color::from("#F4F1EA");
const pdf::Color F_LEER = pdf::WHITE;
const pdf::Color F_FEHLT = pdf::Color::from("#E6E2D8");
const pdf::Color STRICH = pdf::Color::from("#1F2A2E");

// Marks the nights of a stay that fall into the year; earlier marks give way.
void eintragen(std::vector<Nacht>& n, long j0, const text::Date& an, const text::Date& ab,
               Nacht was) {
    // Turns the dates into indexes from 1 January and clips them to the year. For 2025, a stay
    // from 28 December 2024 to 3 January 2025 gives -4 and 2, so nights 0 and 1 are marked. The
    // departure day stays free for the next arrival.
    const long von = std::max(an.days() - j0, 0L);
    const long bis = std::min(ab.days() - j0, static_cast<long>(n.size()));
    for (long i = von; i < bis; ++i) n[i] = was;
}

}  // namespace

// The entries point into h.buchungen, so the result is valid only while `h` lives and its list is
// unchanged.
std::vector<Nacht> belegung(const Hausjahr& h, int jahr) {
    const long j0 = text::Date{jahr, 1, 1}.days();
    std::vector<Nacht> n(text::is_leap(jahr) ? 366 : 365);
    // Blocked nights carry no entry, so tageszelle draws no arrival line for them.
    for (const Sperre& s : h.sperren) eintragen(n, j0, s.anreise, s.abreise, {Art::sperre});
    for (const Jahresbuchung& b : h.buchungen)
        eintragen(n, j0, b.anreise, b.abreise,
                  {b.status == "angebot" ? Art::angebot : Art::gast, &b});
    return n;
}

Tageszelle tageszelle(const std::vector<Nacht>& naechte, std::string_view hausfarbe, int jahr,
                      int monat, int tag) {
    // Must come before the date is built: 30 February has no night to look up and would yield an
    // index belonging to another day.
    if (tag > text::days_in_month(jahr, monat)) return {F_FEHLT, false};
    const text::Date d{jahr, monat, tag};
    // `naechte` must come from belegung for the same year. In 2025, 1 March has index 31 + 28 =
    // 59.
    const Nacht& n = naechte.at(d.days() - text::Date{jahr, 1, 1}.days());
    Tageszelle z;
    switch (n.art) {
        case Art::gast:
            z.farbe = pdf::Color::from(hausfarbe);
            break;
        case Art::angebot:
            z.farbe = pdf::Color::from(hell(hausfarbe, 0.6));
            break;
        case Art::sperre:
            z.farbe = F_SPERRE;
            break;
        case Art::frei:
            z.farbe = d.weekday() >= 5 ? F_WE : F_LEER;
            break;
    }
    // Only the arrival day itself matches, so a stay carried over from the year before has no
    // line, nor has one whose first night a later stay in the list has taken.
    z.anreise = n.eintrag && n.eintrag->anreise == d;
    return z;
}

// Lays out a header row and twelve month rows with the month name in column 0, so that column and
// row of a cell are simply day and month. The day cells stay empty; their meaning lies in the
// background alone.
void raster_teile(Teile& teile, const Stil& s, const Hausjahr& h, int jahr) {
    const std::vector<Nacht> naechte = belegung(h, jahr);

    // Day numbers and month names are the same in every house: one paragraph each.
    const pdf::ParagraphStyle tag = s.st("t", 6.5, 8, GRAU, pdf::Align::center);
    const pdf::ParagraphStyle monat = s.st("m", 7.5, 9);
    std::vector<pdf::Row> zellen;
    // Places from 100 on keep these paragraphs apart from those of the list, which uses its column
    // numbers 4 to 11 in the same store.
    pdf::Row kopf{s.text("", s.PK, 100)};
    for (int t = 1; t <= 31; ++t) kopf.emplace_back(s.text(std::to_string(t), tag, 100 + t));
    zellen.push_back(std::move(kopf));
    for (int m = 1; m <= 12; ++m) {
        pdf::Row zeile{s.text(MONATE[m - 1], monat, 100)};
        zeile.resize(32, std::string());
        zellen.push_back(std::move(zeile));
    }
    // The month names take 22 mm and the 31 days share the rest equally.
    std::vector<double> breiten{22 * mm};
    breiten.resize(32, (s.breite - 22 * mm) / 31);
    auto raster = std::make_shared<pdf::Table>(std::move(zellen), std::move(breiten));
    std::vector<double> hoehen{9};
    hoehen.resize(13, 11.5);
    raster->set_row_heights(std::move(hoehen))
        .padding(pdf::ALL, 1, 1, 0, 0)
        .valign(pdf::ALL, pdf::VAlign::middle);

    // Arrival lines are collected while the cells are coloured and added after the grid, so the
    // thick line follows the thin one drawn on the same edge.
    std::vector<std::pair<int, int>> striche;
    for (int m = 1; m <= 12; ++m)
        for (int t = 1; t <= 31; ++t) {
            const Tageszelle z = tageszelle(naechte, h.farbe, jahr, m, t);
            raster->background({t, m, t, m}, z.farbe);
            if (z.anreise) striche.emplace_back(t, m);
        }
    raster->line(TableCmd::grid, {1, 1, -1, -1}, 0.3, LINIE);
    for (const auto& [t, m] : striche)
        raster->line(TableCmd::line_before, {t, m, t, m}, 1.6, STRICH);
    teile.push_back(raster);
    teile.push_back(abstand(1.5 * mm));

    const pdf::Color f_gast = pdf::Color::from(h.farbe);
    // The share of 0.6 must equal the one in tageszelle, or the legend shows a different tint from
    // the grid.
    const pdf::Color f_angebot = pdf::Color::from(hell(h.farbe, 0.6));
    auto label = [&](const char* text) -> pdf::Cell {
        return std::make_shared<pdf::Paragraph>(text, s.PK);
    };
    // The empty cell stands in the even columns as colour field, each followed by its label.
    // Backgrounds and lines below address these fields by column number.
    const pdf::Cell feld = std::string();
    auto legende = std::make_shared<pdf::Table>(
        std::vector<pdf::Row>{{feld, label("bestätigt"), feld, label("Angebot"), feld,
                               label("gesperrt"), feld, label("Wochenende frei"), feld,
                               label("Anreisetag (Strich links)")}},
        std::vector<double>{4 * mm, 18 * mm, 4 * mm, 16 * mm, 4 * mm, 16 * mm, 4 * mm, 30 * mm,
                            4 * mm, 44 * mm});
    // At 144 mm the legend is narrower than the grid and is set flush left under it.
    legende->set_h_align(pdf::Align::left);
    legende->set(TableCmd::top_padding, pdf::ALL, 1)
        .set(TableCmd::bottom_padding, pdf::ALL, 1)
        .valign(pdf::ALL, pdf::VAlign::middle)
        .background({0, 0, 0, 0}, f_gast)
        .background({2, 0, 2, 0}, f_angebot)
        .background({4, 0, 4, 0}, F_SPERRE)
        .background({6, 0, 6, 0}, F_WE)
        .line(TableCmd::box, {6, 0, 6, 0}, 0.3, LINIE)
        .line(TableCmd::line_before, {8, 0, 8, 0}, 1.6, STRICH)
        .line(TableCmd::box, {8, 0, 8, 0}, 0.3, LINIE);
    teile.push_back(legende);
    teile.push_back(abstand(4 * mm));
}

}  // namespace jahresuebersicht
