#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pdf/geometry.hpp"

// The inline mark-up of paragraphs: <b>, <strong>, <u>, <i>/<em> (drawn upright),
// <font size= color= face=>, <br/>, and the entities &amp; &lt; &gt; &quot; &apos;
// &nbsp; &#NNN; &#xHH;. Reading is tolerant: an unknown tag, a stray closing tag
// or a bare "&" is kept as written text, so user text never breaks a document.
// Runs of white space collapse to one blank, as in flowing text.
namespace pdf {

struct TextRun {
    size_t begin = 0, end = 0;  // byte range in StyledText::text
    bool bold = false;
    bool underline = false;
    std::optional<double> size;
    std::optional<Color> color;
    std::optional<std::string> face;  // font alias from <font face/name>
};

struct StyledText {
    std::string text;           // UTF-8; '\n' marks a forced line break
    std::vector<TextRun> runs;  // only runs that differ from the paragraph style
};

StyledText parse_markup(std::string_view markup);

// Escapes "&", "<", ">" so that text shows literally inside mark-up.
std::string escape_markup(std::string_view text);

}  // namespace pdf
