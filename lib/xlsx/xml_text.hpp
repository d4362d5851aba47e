#pragma once
// Text and numbers as workbook markup carries them.
#include <cstdint>
#include <string>
#include <string_view>

namespace xlsx {

// Text for an element's content: markup characters as entities; control characters, which
// XML cannot carry (and a carriage return, which a parser would drop), as "_xHHHH_"; and an
// underscore that would begin such an escape as "_x005F_", so that it reads back as written.
// Invalid UTF-8 becomes U+FFFD rather than spoiling the whole file.
void append_cell_text(std::string& out, std::string_view s);
// Text for an attribute value in double quotes.
void append_attribute(std::string& out, std::string_view s);
// The shortest digits that read back as the same number; finite numbers only.
void append_number(std::string& out, double v);
void append_number(std::string& out, std::int64_t v);

}  // namespace xlsx
