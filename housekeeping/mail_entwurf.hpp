#pragma once
// The drafted subject and body of the housekeeping mail, the own PDF of the mail form and
// the address checks of the two ways of sending.
#include <string>
#include <string_view>
#include <utility>

#include "lib/text/date.hpp"
#include "lib/web/request.hpp"

namespace housekeeping {

// (subject, body) in the list's language: "Housekeeping-Liste 01.03.2025 – 29.03.2025".
std::pair<std::string, std::string> hk_mail_entwurf(const text::Date& von, const text::Date& bis,
                                                    const std::string& lang);

struct EigenePdf {
    enum class Art { keine, kein_pdf, pdf };
    Art art = Art::keine;
    std::string daten, name;
};

// The upload `eigene_pdf`: none when no file was chosen, `kein_pdf` when its content does not
// begin with "%PDF-". The name is the browser's without a folder part ("C:\fakepath\x.pdf"
// gives "x.pdf") and without control characters.
EigenePdf hk_eigene_pdf(const web::Request& r);

// The mail page: the text before the first comma, trimmed, is one address.
bool erste_adresse_gueltig(std::string_view an);
// The quick send: the whole text is exactly one address (commas and semicolons allowed).
bool eine_adresse_gueltig(std::string_view an);

}  // namespace housekeeping
