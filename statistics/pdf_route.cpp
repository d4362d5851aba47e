/*
 * Answers the request for the PDF report: it selects the rows for the year in the query, has `pdf`
 * build the document in memory and returns the bytes with a file name.
 */
#include <fmt/format.h>

#include "core/einstellungen.hpp"
#include "statistics/auswahl.hpp"
#include "statistics/bericht.hpp"
#include "statistics/nk_statistik.hpp"

namespace nk_statistik {

namespace {

// Shown when the PDF layout cannot be loaded; with the layout linked in it never is.
[[maybe_unused]] constexpr const char* PDF_FEHLT =
    "Für PDF-Dateien fehlt das Paket „{}“ – bitte einmal start.bat ausführen.";

}  // namespace

web::Response nk_statistik_pdf(web::Request& r) {
    const kern::Einstellungen s = kern::get_settings();
    const std::string jahr = r.args.get("jahr");
    const Auswahl a = auswahl(jahr, s);
    std::string bytes = pdf(a.zeilen, &a.st, kern::einstellung(s, "vermieter_name"), jahr);
    const text::Date heute = text::today();
    // The query text enters the file name only if `nur_ziffern` accepts it; otherwise today's date
    // stands there, zero-padded as in 2024-01-05.
    const std::string teil =
        nur_ziffern(jahr) ? jahr : fmt::format("{:04}-{:02}-{:02}", heute.y, heute.m, heute.d);
    return web::bytes(std::move(bytes), "application/pdf", "Nebenkosten-Statistik_" + teil + ".pdf",
                      r.args.get("download") == "1");
}

}  // namespace nk_statistik
