/*
 * Builds a PDF from a story and logs a warning for each clipped page before handing back the
 * bytes.
 */
#include "layout/pdf_bauen.hpp"

#include "lib/platform/log.hpp"

namespace layout {

std::string pdf_bauen(const pdf::Document& doc, const std::vector<pdf::FlowablePtr>& story) {
    pdf::BuildResult r = pdf::build(doc, story);
    abgeschnitten_melden(r, doc.title);
    // A member is not moved on return by itself; without the move the whole PDF would be copied.
    return std::move(r.pdf);
}

void abgeschnitten_melden(const pdf::BuildResult& r, std::string_view titel) {
    for (const int seite : r.clipped_pages)
        logging::warning("PDF „" + std::string(titel) +
                         "“: Inhalt höher als eine Seite, auf Seite " + std::to_string(seite) +
                         " abgeschnitten");
}

}  // namespace layout
