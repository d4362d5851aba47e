#pragma once
// The workbook's style part: fonts, fills, borders and number formats, and one cell format per
// style, numbered from 1 in the order given (0 is the default format).
#include <string>
#include <vector>

#include "lib/xlsx/writer.hpp"

namespace xlsx {

std::string styles_part(const std::vector<Style>& styles);

}  // namespace xlsx
