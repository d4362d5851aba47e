// Heading and key figures of a house section.
#include <memory>

#include "annual/jahresuebersicht.hpp"
#include "annual/teile.hpp"
#include "layout/formate.hpp"
#include "lib/pdf/table.hpp"
#include "lib/text/round.hpp"

namespace jahresuebersicht {

using pdf::mm;
using pdf::TableCmd;

// Adds up the nights by their share in the year but the prices by arrival. A confirmed stay from
// 28 December 2024 to 3 January 2025 for 700 adds 2 nights and no price to 2025, and 4 nights and
// the full 700 to 2024, so no price is counted in two years.
Kennzahlen kennzahlen(const Hausjahr& h, int jahr) {
    Kennzahlen k;
    k.jahrestage = text::is_leap(jahr) ? 366 : 365;
    for (const Jahresbuchung& b : h.buchungen) {
        if (b.status != "bestaetigt") continue;
        ++k.buchungen;
        k.belegt += b.tage_jahr;
        if (b.anreise.y == jahr) k.umsatz += b.betrag;
        if (!b.anz_bez) ++k.offen_anz;  // also stays without any deposit
        if (!b.rest_bez) ++k.offen_rest;
    }
    // Covers the blocking stays as well as the imported blocks, since jahres_daten puts both in
    // this list.
    for (const Sperre& s : h.sperren) k.gesperrt += s.tage_jahr;
    return k;
}

std::array<std::pair<std::string, std::string>, 6> kennzahl_texte(const Kennzahlen& k, int jahr) {
    // The cast avoids integer division: 100 of 365 nights give 27.4 and print as 27 %. Overlapping
    // stays can push the figure above 100. `jahrestage` must be set, as kennzahlen does, because
    // it is the divisor.
    const double prozent =
        text::round_half_even(static_cast<double>(k.belegt) / k.jahrestage * 100, 0);
    return {{
        {"Buchungen", std::to_string(k.buchungen)},
        {"Belegte Tage", std::to_string(k.belegt) + " von " + std::to_string(k.jahrestage)},
        {"Auslastung", std::to_string(static_cast<long long>(prozent)) + " %"},
        {"Gesperrt (Micazu)", std::to_string(k.gesperrt) + " Tage"},
        {"Reisepreise (Anreise " + std::to_string(jahr) + ")", layout::eur(k.umsatz)},
        {"Zahlungen offen",
         std::to_string(k.offen_anz) + " Anz. · " + std::to_string(k.offen_rest) + " Rest"},
    }};
}

void kopf_teile(Teile& teile, const Stil& s, const Hausjahr& h, int jahr,
                std::string_view vermieter, std::string_view kontakt) {
    auto para = [](std::string m, const pdf::ParagraphStyle& st) -> pdf::FlowablePtr {
        return std::make_shared<pdf::Paragraph>(std::move(m), st);
    };
    {
        // House name, landlord and contact are plain text placed inside mark-up, so they are
        // escaped; a "&" or "<" in them would otherwise be read as mark-up.
        const std::string titel = "Jahresübersicht " + std::to_string(jahr) + " – <font color='" +
                                  h.farbe + "'>" + esc(h.name) + "</font>";
        const std::string rechts =
            esc(vermieter) + "<br/><font color='#6B7A80'>" + esc(kontakt) + "</font>";
        auto t = std::make_shared<pdf::Table>(
            std::vector<pdf::Row>{{para(titel, s.H1), para(rechts, s.st("k", 8, 10.5, pdf::BLACK,
                                                                        pdf::Align::right))}},
            pdf::shares(s.breite, {0.62, 0.38}));
        t->valign(pdf::ALL, pdf::VAlign::top).padding(pdf::ALL, 0, 0, 3, 3);
        teile.push_back(t);
    }
    teile.push_back(abstand(3 * mm));
    {
        // The house colour draws the line on top of the box, and a tint of it moved 88 % towards
        // white fills the background.
        const pdf::Color farbe = pdf::Color::from(h.farbe);
        const pdf::ParagraphStyle kv = s.st("kv", 11, 14);
        pdf::Row labels(6), werte(6);
        const auto texte = kennzahl_texte(kennzahlen(h, jahr), jahr);
        // Each pair fills one column, label above value, so the order in kennzahl_texte is the
        // order on the page. The six pairs match the six equal column widths below.
        for (size_t i = 0; i < texte.size(); ++i) {
            labels[i] = para(texte[i].first, s.PK);
            werte[i] = para("<b>" + esc(texte[i].second) + "</b>", kv);
        }
        auto t = std::make_shared<pdf::Table>(std::vector<pdf::Row>{labels, werte},
                                              std::vector<double>(6, s.breite / 6));
        // The value row gets its larger bottom padding after the general one, which it replaces
        // for that row.
        t->background(pdf::ALL, pdf::Color::from(hell(h.farbe, 0.88)))
            .line(TableCmd::line_above, {0, 0, -1, 0}, 2, farbe)
            .padding(pdf::ALL, 6, 6, 4, 3)
            .set(TableCmd::bottom_padding, {0, 1, -1, 1}, 6)
            .valign(pdf::ALL, pdf::VAlign::bottom);
        teile.push_back(t);
    }
    teile.push_back(abstand(4 * mm));
}

}  // namespace jahresuebersicht
