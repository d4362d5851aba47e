/*
 * Gathers the glyphs, clusters and bytes of laid-out runs until the font or colour changes, then
 * shows them with one cairo call. add first checks each run and notes its font, then walks the
 * runs again, tracking the pen position in pango units and switching font and colour through use.
 * flush empties the three buffers, which must stay in step because cairo matches clusters against
 * both text and glyphs.
 */
#include "lib/pdf/text_batch.hpp"

#include "lib/pdf/pango_detail.hpp"

namespace pdf::detail {

namespace {

// The run's font where the run can be drawn without pango's renderer; null otherwise.
cairo_scaled_font_t* drawable_alone(const PangoGlyphItem* run) {
    const PangoItem* item = run->item;
    // An odd bidi level means right to left, which the forward cluster walk in add cannot handle.
    if ((item->analysis.level & 1) != 0) return nullptr;
    if (item->analysis.flags & PANGO_ANALYSIS_FLAG_CENTERED_BASELINE) return nullptr;
    // only a colour: underlines, backgrounds, shapes and the like are pango's to draw
    for (const GSList* a = item->analysis.extra_attrs; a; a = a->next)
        if (static_cast<const PangoAttribute*>(a->data)->klass->type != PANGO_ATTR_FOREGROUND)
            return nullptr;
    if (!item->analysis.font) return nullptr;
    for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
        const PangoGlyph g = run->glyphs->glyphs[i].glyph;
        // A space missing from the font is accepted: drawn() later drops its glyph, but its width
        // still moves the pen.
        if ((g & PANGO_GLYPH_UNKNOWN_FLAG) && g != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG))
            return nullptr;
    }
    const std::lock_guard lock(font_guard());
    // The scaled font stays owned by the pango font; use takes its own reference for as long as
    // the batch holds it.
    return pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font));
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
    // Must come before the change, since flush draws with the current font_ and colour_.
    flush();
    if (font_) cairo_scaled_font_destroy(font_);
    font_ = cairo_scaled_font_reference(font);
    colour_ = c;
}

bool TextBatch::add(PangoLayoutLine* line, double x, double y, const Color& c) {
    return add(line->runs, pango_layout_get_text(line->layout), x, y, c);
}

bool TextBatch::add(GSList* runs, const char* text, double x, double y, const Color& c) {
    fonts_.clear();
    // Checking every run before gathering any is what leaves the batch untouched when this returns
    // false.
    for (const GSList* l = runs; l; l = l->next) {
        cairo_scaled_font_t* font = drawable_alone(static_cast<const PangoGlyphItem*>(l->data));
        if (!font) return false;
        fonts_.push_back(font);
    }
    // pango starts from cairo's current point, which cairo keeps in fixed point
    cairo_move_to(cr_, x, y);
    double x0 = 0, y0 = 0;
    cairo_get_current_point(cr_, &x0, &y0);
    // Drops the point set above, and with it any path the caller had begun.
    cairo_new_path(cr_);
    int x_off = 0;
    size_t k = 0;
    for (GSList* l = runs; l; l = l->next, ++k) {
        auto* run = static_cast<PangoGlyphItem*>(l->data);
        const PangoItem* item = run->item;
        PangoGlyphString* gs = run->glyphs;
        Color colour = c;
        for (const GSList* a = item->analysis.extra_attrs; a; a = a->next) {
            // The cast holds because drawable_alone let only foreground attributes through; with
            // several, the last one wins.
            const PangoColor& p = reinterpret_cast<const PangoAttrColor*>(a->data)->color;
            colour = {p.red / 65535., p.green / 65535., p.blue / 65535.};
        }
        use(fonts_[k], colour);

        x_off += run->start_x_offset;
        const double base_x = x0 + static_cast<double>(x_off) / PANGO_SCALE;
        const double base_y = y0 + static_cast<double>(-run->y_offset) / PANGO_SCALE;
        int x_position = 0;
        // Left to right, a cluster is the glyphs of one log cluster and the text up to the
        // next one, as pango's cluster iterator gives them.
        const int n = gs->num_glyphs;
        // With log_clusters 0, 0, 2 and an item of 3 bytes, the loop yields a cluster of 2 bytes
        // and 2 glyphs, then one of 1 byte and 1 glyph, if all are drawn.
        int from = 0;  // byte offset in the item where the cluster's text starts
        for (int i = 0; i < n;) {
            const int cluster = gs->log_clusters[i];
            int drawn_glyphs = 0;
            int j = i;
            for (; j < n && gs->log_clusters[j] <= cluster; ++j) {
                const PangoGlyphInfo& gi = gs->glyphs[j];
                if (drawn(gi.glyph)) {
                    // Pango units become user units here: x_position 10240 plus x_offset 512, over
                    // a scale of 1024, lies 10.5 right of base_x.
                    const double cx =
                        base_x +
                        static_cast<double>(x_position + gi.geometry.x_offset) / PANGO_SCALE;
                    const double cy =
                        gi.geometry.y_offset == 0
                            ? base_y
                            : base_y + static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
                    glyphs_.push_back({gi.glyph, cx, cy});
                    ++drawn_glyphs;
                }
                x_position += gi.geometry.width;
            }
            const int to = j < n ? gs->log_clusters[j] : item->length;
            clusters_.push_back({to - from, drawn_glyphs});
            from = to;
            i = j;
        }
        // A run without glyphs made no clusters, so its text is left out too and the cluster byte
        // counts still add up to the text.
        if (n > 0) utf8_.append(text + item->offset, static_cast<size_t>(item->length));
        x_off += x_position + run->end_x_offset;
    }
    return true;
}

void TextBatch::flush() {
    // Text whose glyphs were all dropped, such as spaces, is still sent.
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
