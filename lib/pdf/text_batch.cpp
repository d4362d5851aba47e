#include "lib/pdf/text_batch.hpp"

namespace pdf::detail {

namespace {

bool drawable_alone(const PangoGlyphItem* run) {
    const PangoItem* item = run->item;
    if ((item->analysis.level & 1) != 0) return false;
    if (item->analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) return false;
    // only a colour: underlines, backgrounds, shapes and the like are pango's to draw
    for (const GSList* a = item->analysis.extra_attrs; a; a = a->next)
        if (static_cast<const PangoAttribute*>(a->data)->klass->type != PANGO_ATTR_FOREGROUND)
            return false;
    if (!item->analysis.font ||
        !pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font)))
        return false;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
        const PangoGlyph g = run->glyphs->glyphs[i].glyph;
        if ((g & PANGO_GLYPH_UNKNOWN_FLAG) && g != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) return false;
    }
    return true;
}

bool drawn(PangoGlyph g) {
    return g != PANGO_GLYPH_EMPTY && !(g & PANGO_GLYPH_UNKNOWN_FLAG);
}

}  // namespace

TextBatch::~TextBatch() {
    if (font_) cairo_scaled_font_destroy(font_);
}

void TextBatch::use(cairo_scaled_font_t* font, const Color& c) {
    if (font == font_ && c == colour_) return;
    flush();
    if (font_) cairo_scaled_font_destroy(font_);
    font_ = cairo_scaled_font_reference(font);
    colour_ = c;
}

bool TextBatch::add(PangoLayoutLine* line, double x, double y, const Color& c) {
    return add(line->runs, pango_layout_get_text(line->layout), x, y, c);
}

bool TextBatch::add(GSList* runs, const char* text, double x, double y, const Color& c) {
    for (const GSList* l = runs; l; l = l->next)
        if (!drawable_alone(static_cast<const PangoGlyphItem*>(l->data))) return false;
    // pango starts from cairo's current point, which cairo keeps in fixed point
    cairo_move_to(cr_, x, y);
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cr_, &x0, &y0);
    cairo_new_path(cr_);
    int x_off = 0;
    for (GSList* l = runs; l; l = l->next) {
        auto* run = static_cast<PangoGlyphItem*>(l->data);
        const PangoItem* item = run->item;
        PangoGlyphString* gs = run->glyphs;
        Color colour = c;
        for (const GSList* a = item->analysis.extra_attrs; a; a = a->next) {
            const PangoColor& p = reinterpret_cast<const PangoAttrColor*>(a->data)->color;
            colour = {p.red / 65535., p.green / 65535., p.blue / 65535.};
        }
        use(pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font)), colour);

        const int width = pango_glyph_string_get_width(gs);
        x_off += run->start_x_offset;
        const double base_x = x0 + static_cast<double>(x_off) / PANGO_SCALE;
        const double base_y = y0 + static_cast<double>(-run->y_offset) / PANGO_SCALE;
        int x_position = 0;
        for (int i = 0; i < gs->num_glyphs; ++i) {
            const PangoGlyphInfo& gi = gs->glyphs[i];
            if (drawn(gi.glyph)) {
                const double cx =
                    base_x + static_cast<double>(x_position + gi.geometry.x_offset) / PANGO_SCALE;
                const double cy =
                    gi.geometry.y_offset == 0
                        ? base_y
                        : base_y + static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
                glyphs_.push_back({gi.glyph, cx, cy});
            }
            x_position += gi.geometry.width;
        }
        PangoGlyphItemIter it;
        if (pango_glyph_item_iter_init_start(&it, run, text)) {
            do {
                int n = it.end_glyph - it.start_glyph;
                for (int i = it.start_glyph; i < it.end_glyph; ++i)
                    if (!drawn(gs->glyphs[i].glyph)) --n;
                clusters_.push_back({it.end_index - it.start_index, n});
            } while (pango_glyph_item_iter_next_cluster(&it));
            utf8_.append(text + item->offset, static_cast<size_t>(item->length));
        }
        x_off += width + run->end_x_offset;
    }
    return true;
}

void TextBatch::flush() {
    if (glyphs_.empty() && utf8_.empty()) return;
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, colour_.r, colour_.g, colour_.b);
    cairo_set_scaled_font(cr_, font_);
    cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t(0));
    cairo_restore(cr_);
    glyphs_.clear();
    utf8_.clear();
    clusters_.clear();
}

}  // namespace pdf::detail
