#pragma once
// The pieces every section of the statistics report is laid out with.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pdf/flowable.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"
#include "statistics/auswertung.hpp"

namespace nk_statistik::bericht {

inline const pdf::Color GRAU = pdf::Color::from("#6B7A80");
inline const pdf::Color LINIE = pdf::Color::from("#DDD6C8");
inline const pdf::Color AKZENT = pdf::Color::from("#1F6F5C");
inline const pdf::Color SUMME = pdf::Color::from("#F4F1EA");

// Optional properties of a paragraph style, set one by one.
struct Stil {
    pdf::ParagraphStyle s;
    Stil& farbe(const pdf::Color& c) {
        s.color = c;
        return *this;
    }
    Stil& rechts() {
        s.align = pdf::Align::right;
        return *this;
    }
    Stil& abstand(double vorher, double nachher) {
        s.space_before = vorher;
        s.space_after = nachher;
        return *this;
    }
    Stil& schrift(const std::string& f) {
        s.font = f;
        return *this;
    }
    Stil& groesse(double g, double zeilenabstand) {
        s.size = g;
        s.leading = zeilenabstand;
        return *this;
    }
};

// Appends a cell without the copy of a variant that GCC warns about.
inline void zelle(pdf::Row& z, pdf::FlowablePtr f) {
    z.emplace_back(std::in_place_type<pdf::FlowablePtr>, std::move(f));
}
inline void leere_zelle(pdf::Row& z) {
    z.emplace_back(std::in_place_type<std::string>);
}

struct Rahmen {
    std::string normal, fett;
    double breite = 0;
    pdf::ParagraphStyle p, pk, pr, pkr, h1, h2;

    Rahmen();
    // Regular font, 8.5 / 11 pt, black, left, unless `s` says otherwise.
    Stil st_(const std::string& name) const;
    pdf::FlowablePtr para(std::string markup, const pdf::ParagraphStyle& s) const;
    // Header rule in `farbe` (akzent when none), 0.3 pt rules under every later row, top
    // aligned, 3 pt padding, centred; the first row repeats on every page.
    std::shared_ptr<pdf::Table> tabelle(std::vector<pdf::Row> daten,
                                        const std::vector<double>& breiten,
                                        std::optional<pdf::Color> farbe = std::nullopt) const;
};

std::string esc(std::string_view s);
// "–" for a missing value, else the German money or number text.
std::string E(std::optional<double> v);
std::string N(std::optional<double> v, int stellen = 0);
// "28.12.23–04.01.24"
std::string zeitraum(const text::Date& an, const text::Date& ab);

// The house sections and the list of all stays, appended to `story`.
void haus_abschnitte(const Rahmen& r, const Zeilen& zeilen, const Auswertung& st,
                     std::vector<pdf::FlowablePtr>& story);

}  // namespace nk_statistik::bericht
