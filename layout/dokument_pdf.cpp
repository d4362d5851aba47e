/*
 * Lays a letter out at falling text scales and writes the first attempt that fits on one page, or
 * the one at the smallest scale whatever its length. Each attempt starts from a fresh Brief, which
 * the sections fill before the page set-up is read from it. Only the image is shared between
 * attempts.
 */
#include "layout/dokument_pdf.hpp"

#include <nlohmann/json.hpp>

#include "layout/dokument_brief.hpp"
#include "layout/pdf_bauen.hpp"
#include "lib/pdf/document.hpp"

namespace layout {

using pdf::mm;

namespace {

// The text scales tried, largest first.
constexpr double SKALEN[] = {1.0, 0.94, 0.88, 0.82, 0.76, 0.7, 0.65};

// One complete layout: the letter's story and page set-up at scale b.skala.
pdf::Document aufbauen(Brief& b, const pdf::JpegImage* bild) {
    // The sections run in story order and before the page set-up, because they can still change
    // reserve_h, which the bottom margin below includes.
    eroeffnung(b);
    if (bild) wasserzeichen_anhaengen(b, *bild);
    positionen(b);
    verbrauch(b);
    schluss(b);

    pdf::Document doc;
    doc.page = pdf::PageSetup::a4_portrait(22 * mm, 15 * mm, 16 * mm, 18 * mm + b.reserve_h);
    doc.title = b.T(b.art()) + " " + als_text(pflicht(b.d, "nummer"));
    doc.author = b.einstellung("vermieter_name");
    // The callbacks keep a reference to b, so the Brief must live until the pages are written.
    doc.on_first_page = [&b](pdf::Canvas& c) { erste_seite(c, b); };
    doc.on_later_pages = [&b](pdf::Canvas& c) { fuss(c, b); };
    return doc;
}

}  // namespace

DokumentPdf dokument_pdf_mit_skala(const json& d, const json& x, const kern::Einstellungen& s,
                                   const std::string& wasserzeichen) {
    std::optional<pdf::JpegImage> bild;
    if (!wasserzeichen.empty()) bild = pdf::JpegImage::read(wasserzeichen);
    DokumentPdf r;
    pdf::run_on_layout_thread([&] {
        for (const double skala : SKALEN) {
            ++r.layouts;
            Brief b(d, x, s, skala);
            const pdf::Document doc = aufbauen(b, bild ? &*bild : nullptr);
            // Attempts that overflow are only measured; the one chosen is written.
            const pdf::LaidOut laid = pdf::lay_out(doc, b.teile);
            // If 1.0 and 0.94 give two pages and 0.88 gives one, the result has skala 0.88 and
            // layouts 3. The last scale is accepted even with several pages, so the loop ends with
            // a PDF.
            if (laid.pages() > 1 && skala != SKALEN[std::size(SKALEN) - 1]) continue;
            const pdf::BuildResult built = laid.write();
            abgeschnitten_melden(built, doc.title);
            r.pdf = built.pdf;
            r.seiten = built.pages;
            r.skala = skala;
            return;
        }
    });
    return r;
}

std::string dokument_pdf(const json& d, const json& x, const kern::Einstellungen& s,
                         const std::string& wasserzeichen) {
    return dokument_pdf_mit_skala(d, x, s, wasserzeichen).pdf;
}

}  // namespace layout
