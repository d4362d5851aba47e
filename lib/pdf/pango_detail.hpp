#pragma once
// Internal to the engine: this thread's pango context and the conversion of
// styled text into pango attributes.
#include <pango/pangocairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/pdf/markup.hpp"

namespace pdf::detail {

struct GObjectUnref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct AttrListUnref {
    void operator()(PangoAttrList* p) const { pango_attr_list_unref(p); }
};
using AttrListPtr = std::unique_ptr<PangoAttrList, AttrListUnref>;

// A font belongs to the font map of the thread that shaped text in it, and pango fills its
// caches (its cairo font, its glyph extents) when first asked. Where pages are drawn on other
// threads than their text was laid out on, every call that may fill them holds this lock.
std::mutex& font_guard();

// Pango's cairo font map lives per thread; each thread keeps one context at 72 dpi
// (1 pt = 1 unit) with unhinted metrics, so measuring and PDF output agree.
PangoContext* context();

// Font description for a font alias at a size, cached per thread.
const PangoFontDescription* font_description(const std::string& alias, double size);

// A layout for plain or styled text in a base font.
GPtr<PangoLayout> make_layout(const StyledText& text, const std::string& alias, double size);
// The attributes of the runs of styled text over its base font, in the order a layout gets
// them: those that choose the font or change the items go to `fonts`, the colours to
// `colours` (which may be the same list). Whether any went to `fonts`.
bool run_attributes(const StyledText& st, const std::string& alias, PangoAttrList* fonts,
                    PangoAttrList* colours);

// One line of plain text in a font, shaped once, with its logical width. Short strings are
// itemized and shaped directly, which gives the glyphs a layout would give at a fraction of its
// cost; the layout itself is made only where pango's renderer must draw the line.
class PlainLine {
  public:
    PlainLine(std::string_view text, const std::string& alias, double size);
    ~PlainLine();
    PlainLine(const PlainLine&) = delete;
    PlainLine& operator=(const PlainLine&) = delete;

    const std::string& text() const { return text_; }
    double width() const { return width_; }
    // The shaped runs, left to right; null for empty text and where only a layout gives the
    // line exactly (line ends, tabs, control characters, right-to-left text).
    GSList* runs() const { return runs_; }
    // The first line of the text laid out by pango; null for empty text.
    PangoLayoutLine* layout_line() const;

  private:
    std::string text_, alias_;
    double size_;
    double width_ = 0;
    std::vector<PangoGlyphItem> items_;
    GSList* runs_ = nullptr;
    mutable GPtr<PangoLayout> layout_;
    mutable PangoLayoutLine* line_ = nullptr;

    bool shape();
};

// One line of styled text that fits its width, shaped item by item with the attributes a
// layout would give its runs, without the layout: a layout also finds every break and wraps,
// which costs more than the shaping where a table holds thousands of one-line cells.
class StyledLine {
  public:
    // Null where only a layout gives the line exactly: empty text, line ends, tabs, control
    // characters, right-to-left text, underlines, or wider than `width` (pango units).
    static std::unique_ptr<StyledLine> make(const StyledText& st, const std::string& alias,
                                            double size, int width);
    // The same, whatever its width.
    static std::unique_ptr<StyledLine> shape(const StyledText& st, const std::string& alias,
                                             double size);
    // The lines a word-wrapping layout of `width` gives text too wide for one line, each
    // shaped on its own as the layout shapes it, where they are beyond doubt: text of common
    // characters that may break only after single spaces or dashes ("28.12.23–04.01.24"),
    // each line clear of the width by a margin; or, where words are not broken, text that may
    // not break at all, as one line running past the width. Empty otherwise (a layout must
    // break it). `whole` is `st` shaped as one line.
    static std::vector<std::unique_ptr<StyledLine>> broken(const StyledText& st,
                                                           std::unique_ptr<StyledLine> whole,
                                                           const std::string& alias, double size,
                                                           int width, bool break_words);
    // All lines of a word-wrapping layout of `width` where the above give them for sure, each
    // forced line break (<br/>) starting a new one; empty otherwise. Justified lines are
    // left as they are only where none is broken.
    static std::vector<std::unique_ptr<StyledLine>> lines(const StyledText& st,
                                                          const std::string& alias, double size,
                                                          int width, bool break_words,
                                                          bool justify);
    ~StyledLine();
    StyledLine(const StyledLine&) = delete;
    StyledLine& operator=(const StyledLine&) = delete;

    const std::string& text() const { return text_; }
    // The shaped runs, left to right, split where the colour changes.
    GSList* runs() const { return runs_; }
    // Logical width and height above the baseline, in pango units.
    int width() const { return width_; }
    int ascent() const { return ascent_; }

  private:
    StyledLine() = default;
    std::string text_;
    bool plain_ = false;      // no mark-up
    GSList* runs_ = nullptr;  // of PangoGlyphItem, owned
    int width_ = 0, ascent_ = 0;
};

// What one document lays out, shared by everything drawn or measured in it, keyed by what
// decides the result (text, font, size, width, font generation).
struct DocumentCache {
    std::unordered_map<std::string, std::shared_ptr<void>> paragraphs;
    std::unordered_map<std::string, std::shared_ptr<const PlainLine>> plain;
};
// This thread's cache while a SharedLayoutScope lives on it; null otherwise.
DocumentCache* document_cache();
void open_document_cache();
void close_document_cache();

// A line of plain text: from the document cache inside a scope, laid out anew outside.
std::shared_ptr<const PlainLine> plain_line(std::string_view text, const std::string& alias,
                                            double size);

}  // namespace pdf::detail
