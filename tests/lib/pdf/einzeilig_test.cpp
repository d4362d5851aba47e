// A line of styled text shaped without a layout must be the line a layout gives: the same
// runs split at the same places, the same glyphs at the same offsets, colours, width and
// height above the baseline; where only a layout can give the line, none is made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/pdf/fonts.hpp"
#include "lib/pdf/markup.hpp"
#include "lib/pdf/pango_detail.hpp"

namespace {

using namespace pdf;

struct Lauf {
    std::string schrift;
    int offset, laenge;
    std::vector<std::array<int, 4>> glyphen;  // id, width, x offset, y offset
    std::vector<std::array<int, 3>> farben;
    bool operator==(const Lauf&) const = default;
};

std::vector<Lauf> laeufe(GSList* runs) {
    std::vector<Lauf> out;
    for (GSList* l = runs; l; l = l->next) {
        const auto* r = static_cast<const PangoGlyphItem*>(l->data);
        PangoFontDescription* d = pango_font_describe(r->item->analysis.font);
        char* name = pango_font_description_to_string(d);
        Lauf x{name, r->item->offset, r->item->length, {}, {}};
        g_free(name);
        pango_font_description_free(d);
        for (int i = 0; i < r->glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& g = r->glyphs->glyphs[i];
            x.glyphen.push_back({static_cast<int>(g.glyph), g.geometry.width, g.geometry.x_offset,
                                 g.geometry.y_offset});
        }
        for (GSList* a = r->item->analysis.extra_attrs; a; a = a->next) {
            const auto* attr = static_cast<const PangoAttribute*>(a->data);
            if (attr->klass->type != PANGO_ATTR_FOREGROUND) continue;
            const PangoColor& c = reinterpret_cast<const PangoAttrColor*>(attr)->color;
            x.farben.push_back({c.red, c.green, c.blue});
        }
        out.push_back(std::move(x));
    }
    return out;
}

class Einzeilig : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto r = add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        auto b = add_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
        ASSERT_TRUE(r && b);
        register_font("EZ", *r, "EZ-Bold");
        register_font("EZ-Bold", *b, "EZ-Bold");
    }
};

TEST_F(Einzeilig, WieDieZeileEinesLayouts) {
    const char* faelle[] = {
        "Haus 3",
        "<b>30.802,24 €</b>",
        "<font color='#2D7A4F'>+12,00 €</font>",
        "A<font color='#B3392F'>V</font>AWAY To",  // kerning across a change of colour
        "Gast <b>fett</b> und <b><font color='#1F6F5C'>farbig fett</font></b> normal",
        "<font size='7' color='#6B7A80'>klein</font> und groß",
        "Ärger&nbsp;über ﬁ fi ffl – „Zitat“ · 28.12.23–04.01.24",
        "  Leerzeichen  am Rand ",
        "Ελληνικά и кириллица",
        // plain text of common characters, digits alone and with letters, in turn
        "4,77 €",
        "Haus 10",
        "12",
        "Größe ×2 −3",
        "ÄÖÜ äöü ß Ø ³ ²",
        "1.234,56 € · 28.12.23–04.01.24",
        "Ab 15:00 Uhr",
        "#17",
    };
    const int breite = 400 * PANGO_SCALE;
    for (const char* markup : faelle) {
        const StyledText st = parse_markup(markup);
        const auto eine = detail::StyledLine::make(st, "EZ", 8.5, breite);
        ASSERT_TRUE(eine) << markup;

        auto layout = detail::make_layout(st, "EZ", 8.5);
        pango_layout_set_width(layout.get(), breite);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        ASSERT_EQ(pango_layout_get_line_count(layout.get()), 1) << markup;
        PangoLayoutLine* zeile = pango_layout_get_line_readonly(layout.get(), 0);
        PangoRectangle logisch;
        pango_layout_line_get_extents(zeile, nullptr, &logisch);
        PangoLayoutIter* it = pango_layout_get_iter(layout.get());
        const int grundlinie = pango_layout_iter_get_baseline(it);
        pango_layout_iter_free(it);

        EXPECT_EQ(laeufe(eine->runs()), laeufe(zeile->runs)) << markup;
        EXPECT_EQ(eine->width(), logisch.width) << markup;
        EXPECT_EQ(eine->ascent(), grundlinie) << markup;
        EXPECT_EQ(eine->text(), pango_layout_get_text(layout.get())) << markup;
    }
}

TEST_F(Einzeilig, NurEinLayoutGibtDieseZeilen) {
    const std::pair<const char*, int> faelle[] = {
        {"", 400},
        {"zu breit für die Spalte", 20},
        {"erste<br/>zweite", 400},
        {"mit&#9;Tabulator", 400},
        {"<u>unterstrichen</u>", 400},
        {"שלום עולם", 400},
    };
    for (const auto& [markup, breite] : faelle)
        EXPECT_FALSE(
            detail::StyledLine::make(parse_markup(markup), "EZ", 8.5, breite * PANGO_SCALE))
            << markup;
}

// The lines of a layout of `breite` that wraps as `wrap`, right-aligned, where StyledLine::lines
// gives any: the same text, runs, widths, places and height above the first baseline. False
// where it gives none.
bool wie_ein_layout(const std::string& markup, int breite, PangoWrapMode wrap) {
    const StyledText st = parse_markup(markup);
    const auto zeilen =
        detail::StyledLine::lines(st, "EZ", 8.5, breite, wrap == PANGO_WRAP_WORD_CHAR, false);
    if (zeilen.empty()) return false;
    const std::string fall = markup + " / " + std::to_string(breite);
    auto layout = detail::make_layout(st, "EZ", 8.5);
    pango_layout_set_width(layout.get(), breite);
    pango_layout_set_wrap(layout.get(), wrap);
    pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
    EXPECT_EQ(pango_layout_get_line_count(layout.get()), static_cast<int>(zeilen.size())) << fall;
    PangoLayoutIter* it = pango_layout_get_iter(layout.get());
    EXPECT_EQ(zeilen[0]->ascent(), pango_layout_iter_get_baseline(it)) << fall;
    for (size_t i = 0; i < zeilen.size(); ++i, pango_layout_iter_next_line(it)) {
        PangoLayoutLine* zeile = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logisch;
        pango_layout_iter_get_line_extents(it, nullptr, &logisch);
        const std::string stueck(st.text, static_cast<size_t>(zeile->start_index),
                                 static_cast<size_t>(zeile->length));
        EXPECT_EQ(zeilen[i]->text(), stueck) << fall;
        EXPECT_EQ(zeilen[i]->width(), logisch.width) << fall;
        // right-aligned, also where it runs past the width
        EXPECT_EQ(logisch.x, breite - logisch.width) << fall;
        // the same glyphs at the same places, the offsets counted from the line's start
        auto erwartet = laeufe(zeile->runs);
        for (auto& l : erwartet) l.offset -= zeile->start_index;
        EXPECT_EQ(laeufe(zeilen[i]->runs()), erwartet) << fall;
    }
    pango_layout_iter_free(it);
    return true;
}

// Text too wide for its column, broken without a layout, at every width it breaks at.
TEST_F(Einzeilig, UmbrochenWieDieZeilenEinesLayouts) {
    const char* faelle[] = {
        "28.12.23–04.01.24",
        "1–2–3–4–5–6–7–8–9–10–11–12",
        "AVA–WAY–To",
        "18.12.2026",
        "Gast 1234 · Teilzahlung <font color='#6B7A80'>(aus Buchung)</font>",
        "<b>Überschuss 12,00 €</b> (Strom 3,00 €, Wasser 9,00 €) · Ø 1,20 € je Tag",
        "Erstattung Nebenkosten",
        "AV To Wa Te Yo",  // kerning at the spaces
    };
    for (const char* text : faelle) {
        int umbrochen = 0;
        for (int schritt = 20; schritt <= 240; ++schritt) {
            const auto wrap = schritt % 3 == 0 ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD;
            const int breite = schritt * PANGO_SCALE / 2;  // in half points
            const bool zu_breit =
                detail::StyledLine::shape(parse_markup(text), "EZ", 8.5)->width() > breite;
            if (wie_ein_layout(text, breite, wrap) && zu_breit) ++umbrochen;
        }
        EXPECT_GT(umbrochen, 20) << text;
    }
}

// Forced line breaks, each part one line or broken as above.
TEST_F(Einzeilig, ZeilenumbruecheWieEinLayout) {
    const char* faelle[] = {
        "<b>18.12.25</b><br/><font size='7.5' color='#6B7A80'>ab 15:00 Uhr</font>",
        "Gast 12<br/><font size='7' color='#6B7A80'>28.12.23–04.01.24 · 4 Pers.</font>",
        "<font color='#B3392F'>eins<br/>zwei</font><br/>drei ",
        "<b>LH 123</b> <font size='7.5'>Ankunft 10:00</font><br/><b>LH 124</b>",
        "28.12.23–04.01.24<br/>01.01.24",
    };
    for (const char* markup : faelle) {
        int gleich = 0;
        for (int breite = 30; breite <= 200; breite += 5)
            if (wie_ein_layout(markup, breite * PANGO_SCALE, PANGO_WRAP_WORD)) ++gleich;
        EXPECT_GT(gleich, 5) << markup;
    }
    for (const char* markup : {"zwei<br/><br/>Umbrüche", "am Ende<br/>", "<u>unter</u><br/>x"})
        EXPECT_TRUE(detail::StyledLine::lines(parse_markup(markup), "EZ", 8.5, 400 * PANGO_SCALE,
                                              true, false)
                        .empty())
            << markup;
}

TEST_F(Einzeilig, NurEinLayoutBrichtDiese) {
    const std::pair<const char*, int> faelle[] = {
        {"passt ganz", 400},
        {"Gast/Tag/Aufenthalt", 20},
        {"Nebenkosten-Vorauszahlung", 30},
        {"Überlang–ä", 20},
        {"viel-zu-lang-für-eine-Zeile", 20},
        {"ABCDEFGHIJKLMNOP–Q", 30},    // the first piece alone is too wide
        {"Ελληνικά и кириллица", 30},  // other scripts
        {"18.12.2026", 20},            // broken inside the word where words may break
    };
    for (const auto& [markup, breite] : faelle) {
        const StyledText st = parse_markup(markup);
        EXPECT_TRUE(detail::StyledLine::broken(st, detail::StyledLine::shape(st, "EZ", 8.5), "EZ",
                                               8.5, breite * PANGO_SCALE,
                                               std::string_view(markup) == "18.12.2026")
                        .empty())
            << markup;
    }
}

}  // namespace
