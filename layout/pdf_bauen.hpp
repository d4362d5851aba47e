#pragma once
// The PDFs of the program are written here, so that content cut off at a page's end never
// goes unnoticed.
#include <string>
#include <string_view>
#include <vector>

#include "lib/pdf/document.hpp"

namespace layout {

// The PDF of the story; every piece cut off is logged with the document's title.
std::string pdf_bauen(const pdf::Document& doc, const std::vector<pdf::FlowablePtr>& story);
// One log line per piece cut off in `r`, naming the document `titel` and the page.
void abgeschnitten_melden(const pdf::BuildResult& r, std::string_view titel);

}  // namespace layout
