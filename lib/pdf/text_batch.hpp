#pragma once
// Internal to the engine: lines of laid-out text gathered into as few cairo text operations as
// possible. Each operation costs cairo more than its glyphs do (recording, analysis, replay), and
// a table page holds hundreds of short lines in one font and colour. Glyphs, their positions and
// their text are exactly those pango's own renderer would give; anything else drawn in between
// sends the gathered text first, so what lies over what stays as drawn.
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "lib/pdf/geometry.hpp"

namespace pdf::detail {

class TextBatch {
  public:
    explicit TextBatch(cairo_t* cr) : cr_(cr) {}
    ~TextBatch();
    TextBatch(const TextBatch&) = delete;
    TextBatch& operator=(const TextBatch&) = delete;

    // Adds a line whose baseline starts at (x, y) in user space, in colour c where its text sets
    // none. false (nothing added): the line needs pango's renderer (lines, boxes, shapes, bidi).
    bool add(PangoLayoutLine* line, double x, double y, const Color& c);
    // The same for shaped runs of `text`, left to right.
    bool add(GSList* runs, const char* text, double x, double y, const Color& c);
    // Draws what was gathered.
    void flush();
    // A clip was set: gathered text must be drawn before the clip is lifted again.
    void clipped() { clip_ = true; }
    // Before a cairo_restore: draws what a lifted clip would otherwise let out.
    void before_restore() {
        if (clip_) flush();
    }
    // A new page: no clip of the last one holds.
    void new_page() {
        flush();
        clip_ = false;
    }

  private:
    cairo_t* cr_;
    cairo_scaled_font_t* font_ = nullptr;
    Color colour_;
    bool clip_ = false;
    std::vector<cairo_glyph_t> glyphs_;
    std::string utf8_;
    std::vector<cairo_text_cluster_t> clusters_;
    std::vector<cairo_scaled_font_t*> fonts_;  // of the runs being added

    void use(cairo_scaled_font_t* font, const Color& c);
};

}  // namespace pdf::detail
