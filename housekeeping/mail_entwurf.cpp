/*
 * Prepares and checks what the mail form needs before sending: a drafted subject and body for the
 * period, the uploaded PDF with a usable name, and two address checks of different strictness.
 * Nothing is sent or stored here.
 */
#include "housekeeping/mail_entwurf.hpp"

#include "core/einstellungen.hpp"
#include "housekeeping/texte.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace housekeeping {

std::pair<std::string, std::string> hk_mail_entwurf(const text::Date& von, const text::Date& bis,
                                                    const std::string& lang) {
    const kern::Einstellungen s = kern::get_settings();
    const std::string zeitraum =
        datum_text(von, lang, false) + " – " + datum_text(bis, lang, false);
    const std::string name = kern::einstellung(s, "vermieter_name");
    std::string text;
    // A language other than "nl" and "en" gets the German text.
    if (lang == "nl")
        text = "Hallo,\n\nIn de bijlage de housekeeping-lijst voor " + zeitraum +
               ".\n\nMet vriendelijke groet,\n" + name;
    else if (lang == "en")
        text = "Hello,\n\nPlease find attached the housekeeping list for " + zeitraum +
               ".\n\nBest regards,\n" + name;
    else
        text =
            "Hallo,\n\nanbei die Housekeeping-Liste für " + zeitraum + ".\n\nViele Grüße\n" + name;
    return {texte(lang)["titel"] + " " + zeitraum, text};
}

EigenePdf hk_eigene_pdf(const web::Request& r) {
    const web::FileUpload* f = r.file("eigene_pdf");
    // A browser also sends the field when no file was chosen, then with an empty name.
    if (!f || f->filename.empty()) return {};
    // With start position 0, rfind tests only the beginning and does not search the whole file.
    if (f->data.rfind("%PDF-", 0) != 0) return {EigenePdf::Art::kein_pdf, {}, {}};
    const size_t schnitt = f->filename.find_last_of("/\\");
    std::string name;
    // The unsigned type matters: bytes of UTF-8 letters from 0x80 up would be negative as signed
    // char and be dropped with the control characters.
    for (const unsigned char c : f->filename.substr(schnitt == std::string::npos ? 0 : schnitt + 1))
        if (c >= 0x20 && c != 0x7f) name += static_cast<char>(c);
    // A name such as "folder/" has nothing left after the cut.
    if (name.empty()) name = "Housekeeping.pdf";
    return {EigenePdf::Art::pdf, f->data, name};
}

bool erste_adresse_gueltig(std::string_view an) {
    static const text::Regex ADRESSE("^[^@\\s,;]+@[^@\\s,;]+\\.[^@\\s,;]+$");
    const size_t komma = an.find(',');
    return ADRESSE.fullmatch(text::strip(an.substr(0, komma))).has_value();
}

bool eine_adresse_gueltig(std::string_view an) {
    static const text::Regex ADRESSE("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
    return ADRESSE.fullmatch(an).has_value();
}

}  // namespace housekeeping
