#include "lib/pdf/pango_detail.hpp"

#include <map>
#include <optional>

#include "lib/pdf/fonts.hpp"

namespace pdf::detail {

namespace {

struct DescFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

struct ThreadFonts {
    GPtr<PangoFontMap> map;
    GPtr<PangoContext> ctx;
    unsigned generation = ~0u;
    std::map<std::pair<std::string, double>, std::unique_ptr<PangoFontDescription, DescFree>> descs;

    PangoContext* get() {
        unsigned g = font_generation();
        if (!ctx || g != generation) {
            // A fresh font map sees the font files added since the last one.
            descs.clear();
            ctx.reset();
            map.reset(pango_cairo_font_map_new());
            ctx.reset(pango_font_map_create_context(map.get()));
            pango_cairo_context_set_resolution(ctx.get(), 72.0);
            cairo_font_options_t* opt = cairo_font_options_create();
            cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_NONE);
            pango_cairo_context_set_font_options(ctx.get(), opt);
            cairo_font_options_destroy(opt);
            pango_context_set_round_glyph_positions(ctx.get(), FALSE);
            generation = g;
        }
        return ctx.get();
    }
};

thread_local ThreadFonts fonts;

thread_local std::optional<DocumentCache> cache;
thread_local int cache_depth = 0;

std::shared_ptr<const PlainLine> lay_plain(std::string_view text, const std::string& alias,
                                           double size) {
    auto p = std::make_shared<PlainLine>();
    if (text.empty()) return p;
    p->layout = make_layout(StyledText{std::string(text), {}}, alias, size);
    p->line = pango_layout_get_line_readonly(p->layout.get(), 0);
    if (p->line) {
        PangoRectangle logical;
        pango_layout_line_get_extents(p->line, nullptr, &logical);
        p->width = logical.width / double(PANGO_SCALE);
    }
    return p;
}

void set_face(PangoFontDescription* d, const FontFace& f) {
    pango_font_description_set_family(d, f.family.c_str());
    pango_font_description_set_weight(d, static_cast<PangoWeight>(f.weight));
    pango_font_description_set_style(d, PANGO_STYLE_NORMAL);
}

guint16 channel(double v) {
    return static_cast<guint16>(v * 65535 + 0.5);
}

}  // namespace

PangoContext* context() {
    return fonts.get();
}

const PangoFontDescription* font_description(const std::string& alias, double size) {
    fonts.get();
    auto key = std::make_pair(alias, size);
    auto it = fonts.descs.find(key);
    if (it != fonts.descs.end()) return it->second.get();
    std::unique_ptr<PangoFontDescription, DescFree> d(pango_font_description_new());
    set_face(d.get(), font_face(alias));
    pango_font_description_set_size(d.get(), static_cast<gint>(size * PANGO_SCALE + 0.5));
    return fonts.descs.emplace(key, std::move(d)).first->second.get();
}

GPtr<PangoLayout> make_layout(const StyledText& st, const std::string& alias, double size) {
    GPtr<PangoLayout> layout(pango_layout_new(context()));
    pango_layout_set_font_description(layout.get(), font_description(alias, size));
    pango_layout_set_text(layout.get(), st.text.data(), static_cast<int>(st.text.size()));
    if (!st.runs.empty()) {
        AttrListPtr attrs(pango_attr_list_new());
        const FontFace base = font_face(alias);
        const FontFace bold = bold_face(alias);
        auto add = [&](PangoAttribute* a, const TextRun& r) {
            a->start_index = static_cast<guint>(r.begin);
            a->end_index = static_cast<guint>(r.end);
            pango_attr_list_insert(attrs.get(), a);
        };
        for (const auto& r : st.runs) {
            FontFace face = r.face ? font_face(*r.face) : base;
            if (r.bold) face = r.face ? bold_face(*r.face) : bold;
            if (face.family != base.family) add(pango_attr_family_new(face.family.c_str()), r);
            if (face.weight != base.weight)
                add(pango_attr_weight_new(static_cast<PangoWeight>(face.weight)), r);
            if (r.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), r);
            if (r.size) add(pango_attr_size_new(static_cast<int>(*r.size * PANGO_SCALE + 0.5)), r);
            if (r.color)
                add(pango_attr_foreground_new(channel(r.color->r), channel(r.color->g),
                                              channel(r.color->b)),
                    r);
        }
        pango_layout_set_attributes(layout.get(), attrs.get());
    }
    return layout;
}

DocumentCache* document_cache() {
    return cache ? &*cache : nullptr;
}

void open_document_cache() {
    if (cache_depth++ == 0) cache.emplace();
}

void close_document_cache() {
    if (--cache_depth == 0) cache.reset();
}

std::shared_ptr<const PlainLine> plain_line(std::string_view text, const std::string& alias,
                                            double size) {
    if (!cache) return lay_plain(text, alias, size);
    const unsigned g = font_generation();
    const size_t n = text.size();
    std::string k;
    k.reserve(sizeof size + sizeof g + sizeof n + n + alias.size());
    k.append(reinterpret_cast<const char*>(&size), sizeof size);
    k.append(reinterpret_cast<const char*>(&g), sizeof g);
    k.append(reinterpret_cast<const char*>(&n), sizeof n);
    k.append(text);
    k += alias;
    auto [it, neu] = cache->plain.try_emplace(std::move(k));
    if (neu) it->second = lay_plain(text, alias, size);
    return it->second;
}

}  // namespace pdf::detail
