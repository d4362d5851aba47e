/*
 * Answers the request for the annual PDF. The handler takes year and house from the query,
 * collects the figures with jahres_daten, renders them with erstellen and names the result with
 * dateiname. An unusable year does not fail the request but becomes the current one, and figures
 * and file name share that resolved year.
 */
#include "annual/download.hpp"

#include "annual/jahres_daten.hpp"
#include "annual/jahresuebersicht.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "lib/text/date.hpp"
#include "lib/text/digits.hpp"
#include "lib/text/regex.hpp"

namespace jahresuebersicht {

namespace {

// `jahr` of digits with a value 2000..2100, else the current year.
int jahr_aus(std::string_view jahr) {
    if (text::all_digits(jahr))
        if (const auto j = text::digits_value(jahr); j && *j >= 2000 && *j <= 2100)
            return static_cast<int>(*j);
    return text::today().y;
}

}  // namespace

std::string dateiname(int jahr, std::string_view haus) {
    std::string name = "Jahresuebersicht_" + std::to_string(jahr);
    const auto id = text::all_digits(haus) ? text::digits_value(haus) : std::nullopt;
    if (id && kern::q1("SELECT id FROM houses WHERE id=?", {*id})) {
        // Each run of other characters becomes one underscore, so "Haus Nr. 2" adds "_Haus_Nr_2"
        // to the name.
        static const text::Regex unerlaubt("[^A-Za-z0-9]+");
        const auto h = kern::q1("SELECT name FROM houses WHERE id=?", {*id});
        name += "_" + unerlaubt.sub(h ? (*h)["name"].str() : std::string(), "_");
    }
    return name + ".pdf";
}

web::Response jahresuebersicht_pdf(web::Request& r) {
    const int jahr = jahr_aus(r.args.get("jahr"));
    const std::string haus = r.args.get("haus");
    const kern::Einstellungen s = kern::get_settings();
    std::string kontakt = kern::einstellung(s, "vermieter_kontakt");
    // The separator takes four bytes in UTF-8, two of them for the dot, so the search resumes at p
    // + 4, right behind the inserted text.
    for (size_t p = kontakt.find('\n'); p != std::string::npos; p = kontakt.find('\n', p + 4))
        kontakt.replace(p, 1, " · ");
    std::string pdf =
        erstellen(jahr, jahres_daten(jahr, haus), kern::einstellung(s, "vermieter_name"), kontakt);
    return web::bytes(std::move(pdf), "application/pdf", dateiname(jahr, haus),
                      r.args.get("download") == "1");
}

}  // namespace jahresuebersicht
