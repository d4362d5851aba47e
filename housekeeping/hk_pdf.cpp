/*
 * Reads the settings and the plan anew on each call, lays the form's edits over the plan if there
 * is a form, and hands everything to erstellen. The file name is built separately because it
 * depends on the use.
 */
#include "housekeeping/hk_pdf.hpp"

#include "core/einstellungen.hpp"
#include "housekeeping/bearbeiten.hpp"
#include "housekeeping/liste_pdf.hpp"

namespace housekeeping {

std::string hk_pdf(const Parameter& p, const web::MultiDict* form) {
    const kern::Einstellungen s = kern::get_settings();
    Plan daten = housekeeping_daten(p.von, p.bis, p.haus, p.angebote);
    std::string notiz;
    if (form) {
        daten = hk_bearbeiten(daten, *form);
        notiz = form->get("notiz");
    }
    // The contact may span several lines in the settings but is printed on one: "A", line feed,
    // "B" becomes "A · B".
    std::string kontakt;
    for (const char c : kern::einstellung(s, "vermieter_kontakt"))
        if (c == '\n')
            kontakt += " · ";
        else
            kontakt += c;
    return erstellen(daten, p.von, p.bis, p.lang, kern::einstellung(s, "vermieter_name"), kontakt,
                     kern::einstellung(s, "checkin_zeit"), kern::einstellung(s, "checkout_zeit"),
                     notiz);
}

std::string pdf_name(const Parameter& p, bool fuer_mail) {
    return "Housekeeping_" + p.von.iso() + (fuer_mail ? "_" : "_bis_") + p.bis.iso() + ".pdf";
}

}  // namespace housekeeping
