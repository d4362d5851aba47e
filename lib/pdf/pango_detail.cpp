#include "lib/pdf/pango_detail.hpp"

#include <algorithm>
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
    // The one item the itemizer gives plain text of common characters in a font, by font
    // description and by whether the text has letters (script Latin) or not (script Common);
    // null font where it gave anything else.
    struct Template {
        PangoAnalysis analysis{};
        bool covers = false;  // the font has every character of common_char()
        Template() = default;
        Template(const Template&) = delete;
        Template& operator=(const Template&) = delete;
        ~Template() {
            if (analysis.font) g_object_unref(analysis.font);
        }
    };
    std::map<std::pair<const PangoFontDescription*, bool>, Template> items;

    PangoContext* get() {
        unsigned g = font_generation();
        if (!ctx || g != generation) {
            // A fresh font map sees the font files added since the last one.
            items.clear();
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
    return std::make_shared<const PlainLine>(text, alias, size);
}

// Text that a layout would lay out as one line without tab stops.
bool one_simple_line(std::string_view t) {
    for (size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x20 || c == 0x7f) return false;
        const auto next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) return false;  // C1 controls, NEL
        if (c == 0xe2 && next == 0x80 && i + 2 < t.size() &&
            (static_cast<unsigned char>(t[i + 2]) & 0xfe) == 0xa8)  // line, paragraph separator
            return false;
    }
    return true;  // right-to-left runs show in the itemization
}

// Characters that the itemizer puts into one item with their neighbours wherever the font has
// them: printable ASCII and a few of the Latin and Common scripts the documents use.
constexpr gunichar COMMON_CHARS[] = {0xB2, 0xB3, 0xB7, 0xC4, 0xD6,   0xD7,   0xD8,  0xDC,
                                     0xDF, 0xE4, 0xF6, 0xFC, 0x2013, 0x20AC, 0x2212};
constexpr gunichar LATIN_LETTERS[] = {0xC4, 0xD6, 0xD8, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC};

// Whether `t` has only those characters, and whether any of them is a letter.
bool common_text(std::string_view t, bool& letters) {
    letters = false;
    for (const char* p = t.data(); p < t.data() + t.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c >= 0x20 && c < 0x7f) {
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') letters = true;
            continue;
        }
        if (std::find(std::begin(COMMON_CHARS), std::end(COMMON_CHARS), c) ==
            std::end(COMMON_CHARS))
            return false;
        if (std::find(std::begin(LATIN_LETTERS), std::end(LATIN_LETTERS), c) !=
            std::end(LATIN_LETTERS))
            letters = true;
    }
    return true;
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

namespace {

// The items of plain text in one font, as pango_itemize gives them. Text of common characters
// that the font has is one item whose analysis depends on the font and the script alone: it is
// made from the analysis of the first such text instead of itemizing each anew.
GList* itemize_plain(const std::string& text, const std::string& alias, double size) {
    PangoContext* ctx = context();
    const PangoFontDescription* desc = font_description(alias, size);
    const int n = static_cast<int>(text.size());
    const auto itemize = [&] {
        AttrListPtr attrs(pango_attr_list_new());
        pango_attr_list_insert(attrs.get(), pango_attr_font_desc_new(desc));
        return pango_itemize_with_base_dir(ctx, PANGO_DIRECTION_LTR, text.data(), 0, n, attrs.get(),
                                           nullptr);
    };
    bool letters = false;
    if (text.empty() || !common_text(text, letters)) return itemize();
    auto [it, neu] = fonts.items.try_emplace({desc, letters});
    ThreadFonts::Template& t = it->second;
    if (neu) {
        GList* items = itemize();
        const auto* one = items && !items->next ? static_cast<PangoItem*>(items->data) : nullptr;
        if (one && one->length == n && one->analysis.level == 0 && !one->analysis.extra_attrs &&
            one->analysis.font) {
            t.analysis = one->analysis;
            g_object_ref(t.analysis.font);
            t.covers = true;
            for (gunichar c = 0x20; c < 0x7f && t.covers; ++c)
                t.covers = pango_font_has_char(t.analysis.font, c);
            for (const gunichar c : COMMON_CHARS)
                t.covers = t.covers && pango_font_has_char(t.analysis.font, c);
        }
        return items;
    }
    if (!t.covers) return itemize();
    PangoItem* item = pango_item_new();
    const int own = item->analysis.flags;  // what pango_item_new keeps about the item itself
    constexpr int shown = PANGO_ANALYSIS_FLAG_CENTERED_BASELINE | PANGO_ANALYSIS_FLAG_IS_ELLIPSIS |
                          PANGO_ANALYSIS_FLAG_NEED_HYPHEN;
    item->analysis = t.analysis;
    item->analysis.flags = static_cast<guint8>((t.analysis.flags & shown) | (own & ~shown));
    item->analysis.extra_attrs = nullptr;
    g_object_ref(item->analysis.font);
    item->offset = 0;
    item->length = n;
    item->num_chars = static_cast<int>(g_utf8_strlen(text.data(), n));
    return g_list_prepend(nullptr, item);
}

}  // namespace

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

bool run_attributes(const StyledText& st, const std::string& alias, PangoAttrList* fonts,
                    PangoAttrList* colours) {
    bool font_attrs = false;
    const FontFace base = font_face(alias);
    const FontFace bold = bold_face(alias);
    auto add = [&](PangoAttrList* list, PangoAttribute* a, const TextRun& r) {
        a->start_index = static_cast<guint>(r.begin);
        a->end_index = static_cast<guint>(r.end);
        pango_attr_list_insert(list, a);
        if (list == fonts) font_attrs = true;
    };
    for (const auto& r : st.runs) {
        FontFace face = r.face ? font_face(*r.face) : base;
        if (r.bold) face = r.face ? bold_face(*r.face) : bold;
        if (face.family != base.family) add(fonts, pango_attr_family_new(face.family.c_str()), r);
        if (face.weight != base.weight)
            add(fonts, pango_attr_weight_new(static_cast<PangoWeight>(face.weight)), r);
        if (r.underline) add(fonts, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), r);
        if (r.size)
            add(fonts, pango_attr_size_new(static_cast<int>(*r.size * PANGO_SCALE + 0.5)), r);
        if (r.color)
            add(colours,
                pango_attr_foreground_new(channel(r.color->r), channel(r.color->g),
                                          channel(r.color->b)),
                r);
    }
    return font_attrs;
}

GPtr<PangoLayout> make_layout(const StyledText& st, const std::string& alias, double size) {
    GPtr<PangoLayout> layout(pango_layout_new(context()));
    pango_layout_set_font_description(layout.get(), font_description(alias, size));
    pango_layout_set_text(layout.get(), st.text.data(), static_cast<int>(st.text.size()));
    if (!st.runs.empty()) {
        AttrListPtr attrs(pango_attr_list_new());
        run_attributes(st, alias, attrs.get(), attrs.get());
        pango_layout_set_attributes(layout.get(), attrs.get());
    }
    return layout;
}

std::unique_ptr<StyledLine> StyledLine::make(const StyledText& st, const std::string& alias,
                                             double size, int width) {
    auto line = shape(st, alias, size);
    if (line && line->width_ > width) return nullptr;
    return line;
}

namespace {

// The part [b, e) of styled text, its runs cut to it.
StyledText slice(const StyledText& st, size_t b, size_t e) {
    StyledText part{st.text.substr(b, e - b), {}};
    for (const TextRun& r : st.runs) {
        if (r.end <= b || r.begin >= e) continue;
        TextRun& x = part.runs.emplace_back(r);
        x.begin = std::max(r.begin, b) - b;
        x.end = std::min(r.end, e) - b;
    }
    return part;
}

}  // namespace

std::vector<std::unique_ptr<StyledLine>> StyledLine::broken(const StyledText& st,
                                                            std::unique_ptr<StyledLine> whole,
                                                            const std::string& alias, double size,
                                                            int width, bool break_words) {
    std::vector<std::unique_ptr<StyledLine>> lines;
    if (!whole || whole->text_ != st.text) return lines;
    const std::string& t = st.text;
    constexpr std::string_view dash = "\u2013";
    // common characters only, no run of spaces, none at the start
    bool letters = false;
    if (!common_text(t, letters) || t.front() == ' ' || t.find("  ") != std::string::npos)
        return lines;
    // within this many pango units of the width, the layout's own sums may decide otherwise
    constexpr int margin = PANGO_SCALE / 2;
    if (whole->width_ <= width + margin) return lines;

    // The layout breaks where its log attributes allow it: here only after a space or a dash.
    const int chars = static_cast<int>(g_utf8_strlen(t.data(), static_cast<gssize>(t.size())));
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(chars) + 1);
    pango_get_log_attrs(t.data(), static_cast<int>(t.size()), -1,
                        pango_context_get_language(context()), attrs.data(), chars + 1);
    std::vector<size_t> breaks;  // byte offsets of the allowed breaks inside the text
    {
        size_t byte = 0;
        for (int k = 0; k < chars; ++k) {
            if (k > 0 && attrs[k].is_line_break) {
                const bool after_space = t[byte - 1] == ' ';
                const bool after_dash =
                    byte >= dash.size() && t.compare(byte - dash.size(), dash.size(), dash) == 0;
                if (attrs[k].break_inserts_hyphen || attrs[k].break_removes_preceding ||
                    !(after_space || after_dash))
                    return lines;
                breaks.push_back(byte);
            }
            byte = static_cast<size_t>(g_utf8_next_char(t.data() + byte) - t.data());
        }
    }
    if (breaks.empty()) {
        // a word-wrapping layout leaves a word that it may not break whole, running past the end
        if (!break_words) lines.push_back(std::move(whole));
        return lines;
    }
    // Widths up to each break as the layout adds them up: the glyph widths of the whole line;
    // a space before a break hangs past the line's end and counts for nothing there.
    std::vector<int> upto(breaks.size() + 1, 0), hangs(breaks.size(), 0);
    for (GSList* l = whole->runs_; l; l = l->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(l->data);
        for (int i = 0; i < run->glyphs->num_glyphs; ++i) {
            const size_t at = static_cast<size_t>(run->item->offset + run->glyphs->log_clusters[i]);
            const auto b = static_cast<size_t>(std::upper_bound(breaks.begin(), breaks.end(), at) -
                                               breaks.begin());
            const int w = run->glyphs->glyphs[i].geometry.width;
            upto[b] += w;
            if (b < breaks.size() && at + 1 == breaks[b] && t[at] == ' ') hangs[b] += w;
        }
    }
    for (size_t b = 1; b < upto.size(); ++b) upto[b] += upto[b - 1];
    // A line ending in a space: the layout shapes it with the space and then drops the space's
    // glyph and width.
    const auto piece = [&](size_t from, size_t to) {
        auto line = shape(slice(st, from, to), alias, size);
        if (!line || to == t.size() || t[to - 1] != ' ') return line;
        GSList* last = g_slist_last(line->runs_);
        auto* run = last ? static_cast<PangoGlyphItem*>(last->data) : nullptr;
        if (!run || run->glyphs->num_glyphs == 0) return std::unique_ptr<StyledLine>();
        PangoGlyphInfo& g = run->glyphs->glyphs[run->glyphs->num_glyphs - 1];
        if (run->item->offset + run->glyphs->log_clusters[run->glyphs->num_glyphs - 1] !=
            static_cast<int>(to - from - 1))
            return std::unique_ptr<StyledLine>();
        line->width_ -= g.geometry.width;
        g.geometry.width = 0;
        g.glyph = PANGO_GLYPH_EMPTY;
        return line;
    };
    // Greedy, as the layout: each line ends at the last break that fits; the rest of the text
    // goes on the next line.
    const auto clear = [&](int w) { return w <= width - margin || w > width + margin; };
    size_t from = 0, next = 0;  // byte offset of the line, first break after it
    int from_w = 0;
    const auto upto_break = [&](size_t k) { return upto[k] - hangs[k] - from_w; };
    for (;;) {
        const int rest_w = upto.back() - from_w;
        if (!clear(rest_w)) return {};
        if (rest_w <= width) {
            auto last = piece(from, t.size());
            if (!last || last->width_ > width - margin) return {};
            lines.push_back(std::move(last));
            return lines;
        }
        size_t take = next;
        while (take < breaks.size() && upto_break(take) <= width) {
            if (!clear(upto_break(take))) return {};
            ++take;
        }
        if (take == next) return {};  // even the first piece overflows: the layout decides
        if (take < breaks.size() && !clear(upto_break(take))) return {};
        --take;
        auto line = piece(from, breaks[take]);
        if (!line || line->width_ > width - margin || line->width_ != upto_break(take)) return {};
        lines.push_back(std::move(line));
        from = breaks[take];
        from_w = upto[take];
        next = take + 1;
    }
}

std::vector<std::unique_ptr<StyledLine>> StyledLine::lines(const StyledText& st,
                                                           const std::string& alias, double size,
                                                           int width, bool break_words,
                                                           bool justify) {
    std::vector<std::unique_ptr<StyledLine>> out;
    // A layout lays out each part between forced breaks as a paragraph of its own.
    for (size_t b = 0;;) {
        const size_t e = std::min(st.text.find('\n', b), st.text.size());
        const StyledText part = slice(st, b, e);
        if (part.text.empty()) return {};
        auto whole = shape(part, alias, size);
        if (!whole) return {};
        if (whole->width_ <= width) {
            out.push_back(std::move(whole));
        } else {
            if (justify) return {};
            auto parts = broken(part, std::move(whole), alias, size, width, break_words);
            if (parts.empty()) return {};
            for (auto& p : parts) out.push_back(std::move(p));
        }
        if (e == st.text.size()) return out;
        b = e + 1;
    }
}

std::unique_ptr<StyledLine> StyledLine::shape(const StyledText& st, const std::string& alias,
                                              double size) {
    if (st.text.empty() || !one_simple_line(st.text)) return nullptr;
    for (const auto& r : st.runs)
        if (r.underline) return nullptr;
    std::unique_ptr<StyledLine> line(new StyledLine);
    line->text_ = st.text;
    const std::string& text = line->text_;
    const int n = static_cast<int>(text.size());

    // The layout itemizes with the font attributes over its base font and adds the colours
    // after shaping, splitting runs where they change; shaping sees whole items either way.
    PangoContext* ctx = context();
    AttrListPtr colours(pango_attr_list_new());
    GList* items = nullptr;
    if (!st.runs.empty()) {
        AttrListPtr fonts(pango_attr_list_new());
        pango_attr_list_insert(fonts.get(),
                               pango_attr_font_desc_new(font_description(alias, size)));
        // runs that only colour their text itemize as plain text does
        if (run_attributes(st, alias, fonts.get(), colours.get()))
            items = pango_itemize_with_base_dir(ctx, PANGO_DIRECTION_LTR, text.data(), 0, n,
                                                fonts.get(), nullptr);
    }
    if (!items) items = itemize_plain(text, alias, size);
    bool simple = true;
    for (GList* l = items; l; l = l->next)
        if (static_cast<PangoItem*>(l->data)->analysis.level & 1) simple = false;
    if (!simple) {
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
        return nullptr;
    }
    const PangoShapeFlags flags = pango_context_get_round_glyph_positions(ctx)
                                      ? PANGO_SHAPE_ROUND_POSITIONS
                                      : PANGO_SHAPE_NONE;
    const bool coloured =
        std::any_of(st.runs.begin(), st.runs.end(), [](const TextRun& r) { return r.color; });
    GSList* runs = nullptr;  // right to left while gathering
    int top = 0;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<PangoItem*>(l->data);
        PangoGlyphString* glyphs = pango_glyph_string_new();
        pango_shape_item(item, text.data(), n, nullptr, glyphs, flags);
        line->width_ += pango_glyph_string_get_width(glyphs);
        PangoRectangle logical;
        pango_glyph_string_extents(glyphs, item->analysis.font, nullptr, &logical);
        top = std::min(top, logical.y);
        auto* run = g_slice_new0(PangoGlyphItem);
        run->item = item;
        run->glyphs = glyphs;
        GSList* parts = coloured ? pango_glyph_item_apply_attrs(run, text.data(), colours.get())
                                 : g_slist_prepend(nullptr, run);
        for (GSList* p = parts; p; p = p->next) runs = g_slist_prepend(runs, p->data);
        g_slist_free(parts);
    }
    g_list_free(items);
    line->runs_ = g_slist_reverse(runs);
    line->ascent_ = -top;
    return line;
}

StyledLine::~StyledLine() {
    g_slist_free_full(runs_, reinterpret_cast<GDestroyNotify>(pango_glyph_item_free));
}

std::mutex& font_guard() {
    static std::mutex m;
    return m;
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

PlainLine::PlainLine(std::string_view text, const std::string& alias, double size)
    : text_(text), alias_(alias), size_(size) {
    if (text_.empty() || (one_simple_line(text_) && shape())) return;
    const PangoLayoutLine* line = layout_line();
    if (!line) return;
    PangoRectangle logical;
    pango_layout_line_get_extents(const_cast<PangoLayoutLine*>(line), nullptr, &logical);
    width_ = logical.width / double(PANGO_SCALE);
}

PlainLine::~PlainLine() {
    g_slist_free(runs_);
    for (PangoGlyphItem& g : items_) {
        pango_item_free(g.item);
        pango_glyph_string_free(g.glyphs);
    }
}

bool PlainLine::shape() {
    PangoContext* ctx = context();
    const int n = static_cast<int>(text_.size());
    GList* items = itemize_plain(text_, alias_, size_);
    bool ltr = true;
    for (GList* l = items; l; l = l->next)
        if (static_cast<PangoItem*>(l->data)->analysis.level & 1) ltr = false;
    if (!ltr) {
        g_list_free_full(items, reinterpret_cast<GDestroyNotify>(pango_item_free));
        return false;
    }
    const PangoShapeFlags flags = pango_context_get_round_glyph_positions(ctx)
                                      ? PANGO_SHAPE_ROUND_POSITIONS
                                      : PANGO_SHAPE_NONE;
    int width = 0;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<PangoItem*>(l->data);
        PangoGlyphString* glyphs = pango_glyph_string_new();
        pango_shape_item(item, text_.data(), n, nullptr, glyphs, flags);
        width += pango_glyph_string_get_width(glyphs);
        PangoGlyphItem g{};
        g.item = item;
        g.glyphs = glyphs;
        items_.push_back(g);
    }
    g_list_free(items);
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) runs_ = g_slist_prepend(runs_, &*it);
    width_ = width / double(PANGO_SCALE);
    return true;
}

PangoLayoutLine* PlainLine::layout_line() const {
    if (!line_ && !text_.empty()) {
        layout_ = make_layout(StyledText{text_, {}}, alias_, size_);
        line_ = pango_layout_get_line_readonly(layout_.get(), 0);
    }
    return line_;
}

}  // namespace pdf::detail
