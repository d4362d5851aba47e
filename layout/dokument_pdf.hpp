#pragma once
// The letter PDF of a document (offer, confirmation, utility statement, overall
// invoice): one A4 page for a window envelope in the document's language.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/einstellungen.hpp"

namespace layout {

using json = nlohmann::ordered_json;

struct DokumentPdf {
    std::string pdf;
    int seiten = 0;      // pages of the file
    double skala = 1.0;  // text scale it was laid out at
    int layouts = 0;     // scales tried
};

// Lays the document out at falling text scales until it fits on one page (else at
// the smallest). `d`: the document row (art, nummer, datum); `x`: its snapshot with
// _frist, _anz and _anz_frist added; `s`: the settings; `wasserzeichen`: the faded
// house photo as JPEG bytes, or empty. A missing required key throws Fehler.
DokumentPdf dokument_pdf_mit_skala(const json& d, const json& x, const kern::Einstellungen& s,
                                   const std::string& wasserzeichen = {});
std::string dokument_pdf(const json& d, const json& x, const kern::Einstellungen& s,
                         const std::string& wasserzeichen = {});

}  // namespace layout
