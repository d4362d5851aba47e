/*
 * Renders the records of all houses into one landscape PDF and holds the colour and style helpers
 * that the sections share. erstellen makes one Stil for the whole document and lets each house
 * append heading, grid and list, in that order, to a common list of parts, which is laid out at
 * the end. Because the Stil is shared, paragraphs that recur from house to house are built once
 * and reused.
 */
#include "annual/jahresuebersicht.hpp"

#include <cmath>
#include <cstdio>

#include "annual/teile.hpp"
#include "core/fehler.hpp"
#include "language/format.hpp"
#include "layout/pdf_bauen.hpp"
#include "layout/schriften.hpp"
#include "layout/seitenfuss.hpp"
#include "lib/pdf/canvas.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/markup.hpp"
#include "lib/text/round.hpp"

namespace jahresuebersicht {

using pdf::mm;

const std::array<const char*, 12> MONATE = {"Januar",    "Februar", "März",     "April",
                                            "Mai",       "Juni",    "Juli",     "August",
                                            "September", "Oktober", "November", "Dezember"};

namespace {

// Reads the two hex digits at `pos` as 0 to 255. A digit that is missing counts as invalid like a
// wrong one, so the short form "#fff" throws at its second channel.
int kanal(std::string_view hexfarbe, size_t pos) {
    const auto wert = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int hoch = pos < hexfarbe.size() ? wert(hexfarbe[pos]) : -1;
    const int tief = pos + 1 < hexfarbe.size() ? wert(hexfarbe[pos + 1]) : -1;
    if (hoch < 0 || tief < 0)
        throw Fehler("„" + std::string(hexfarbe) + "“ ist keine Farbe der Form #RRGGBB.");
    return hoch * 16 + tief;
}

}  // namespace

std::string hell(std::string_view hexfarbe, double anteil) {
    std::string out = "#";
    for (size_t pos : {1, 3, 5}) {
        const int c = kanal(hexfarbe, pos);
        // With 0.6, "#204060" becomes "#a6b3bf": 32 + 223 * 0.6 = 165.8 gives 166, which is a6. A
        // share within 0..1 keeps the value at 255 or less, so two digits and the terminator fit
        // the buffer.
        const int v = static_cast<int>(text::round_half_even(c + (255 - c) * anteil, 0));
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", v);
        out += buf;
    }
    return out;
}

std::string esc(std::string_view s) {
    return pdf::escape_markup(s);
}

Stil::Stil(std::string normal_, std::string fett_, double breite_)
    : normal(std::move(normal_)), fett(std::move(fett_)), breite(breite_) {
    // st falls back to `normal`, so the fonts must be set before the styles are made here.
    P = st("p");
    PK = st("pk", 7.5, 9, GRAU);
    PR = st("pr", 8.5, 11, pdf::BLACK, pdf::Align::right);
    PKR = st("pkr", 7.5, 9, GRAU, pdf::Align::right);
    H1 = st("h1", 17, 21, pdf::BLACK, pdf::Align::left, fett);
}

pdf::FlowablePtr Stil::text(const std::string& markup, const pdf::ParagraphStyle& stil,
                            int ort) const {
    // The key holds the style's name, not its values: styles of the same name used at the same
    // place must be equal, or the first one made wins. A new key starts as a null pointer and is
    // filled below.
    auto& f = texte_[{ort, stil.name, markup}];
    if (!f) f = std::make_shared<pdf::Paragraph>(markup, stil);
    return f;
}

pdf::ParagraphStyle Stil::st(std::string name, double size, double leading, pdf::Color farbe,
                             pdf::Align ausrichtung, const std::string& font) const {
    pdf::ParagraphStyle p;
    p.name = std::move(name);
    p.font = font.empty() ? normal : font;
    p.size = size;
    p.leading = leading;
    p.color = farbe;
    p.align = ausrichtung;
    return p;
}

std::string erstellen(int jahr, const std::vector<Hausjahr>& haeuser, std::string_view vermieter,
                      std::string_view kontakt) {
    const auto [normal, fett] = layout::schriften();
    pdf::Document doc;
    doc.page = pdf::PageSetup::a4_landscape(12 * mm, 12 * mm, 10 * mm, 13 * mm);
    doc.page.frame_padding = 6;
    doc.title = "Jahresübersicht " + std::to_string(jahr);
    doc.author = std::string(vermieter);
    // The 24 mm are the two side margins of 12 mm.
    const Stil stil(normal, fett, doc.page.width - 24 * mm);

    doc.on_first_page = doc.on_later_pages =
        layout::seitenfuss({.schrift = normal,
                            .groesse = 7.5,
                            .rand = 12 * mm,
                            .grundlinie = 7 * mm,
                            .links = "Erstellt am " + i18n::fmt_date(text::today()),
                            .titel = doc.title});

    Teile teile;
    for (size_t i = 0; i < haeuser.size(); ++i) {
        // The break goes before each house but the first, so the document does not open with an
        // empty page.
        if (i > 0) teile.push_back(std::make_shared<pdf::PageBreak>());
        kopf_teile(teile, stil, haeuser[i], jahr, vermieter, kontakt);
        raster_teile(teile, stil, haeuser[i], jahr);
        liste_teile(teile, stil, haeuser[i], jahr);
    }
    // The parts may be given away only after the bytes exist. The variable `pdf` does not hide the
    // namespace below, since a name before "::" is looked up among namespaces and types only.
    std::string pdf = layout::pdf_bauen(doc, teile);
    // a long story takes a while to free; the answer need not wait for it
    pdf::release_later(std::move(teile));
    return pdf;
}

}  // namespace jahresuebersicht
