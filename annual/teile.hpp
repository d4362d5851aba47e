#pragma once
// The pieces of one house section and what they share: fonts, styles, colours, width.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "annual/jahres_daten.hpp"
#include "lib/pdf/flowable.hpp"
#include "lib/pdf/paragraph.hpp"

namespace jahresuebersicht {

inline const pdf::Color GRAU = pdf::Color::from("#6B7A80");
inline const pdf::Color LINIE = pdf::Color::from("#DDD6C8");

struct Stil {
    std::string normal, fett;
    double breite = 0;  // every full-width table
    pdf::ParagraphStyle P, PK, PR, PKR, H1;

    Stil(std::string normal_, std::string fett_, double breite_);
    // One paragraph per mark-up, style and place (a column: one width), made once per
    // document, so that the many cells of equal text share one layout.
    pdf::FlowablePtr text(const std::string& markup, const pdf::ParagraphStyle& stil,
                          int ort) const;
    // A style in the regular font unless `font` names another.
    pdf::ParagraphStyle st(std::string name, double size = 8.5, double leading = 11,
                           pdf::Color farbe = pdf::BLACK, pdf::Align ausrichtung = pdf::Align::left,
                           const std::string& font = "") const;

  private:
    mutable std::map<std::tuple<int, std::string, std::string>, pdf::FlowablePtr> texte_;
};

using Teile = std::vector<pdf::FlowablePtr>;

// Heading with house name and landlord, then the key figures, with their gaps.
void kopf_teile(Teile& teile, const Stil& s, const Hausjahr& h, int jahr,
                std::string_view vermieter, std::string_view kontakt);
// Year grid and legend, with their gaps.
void raster_teile(Teile& teile, const Stil& s, const Hausjahr& h, int jahr);
// The list of stays, then the footnote.
void liste_teile(Teile& teile, const Stil& s, const Hausjahr& h, int jahr);

inline pdf::FlowablePtr abstand(double h) {
    return std::make_shared<pdf::Spacer>(1, h);
}

}  // namespace jahresuebersicht
