// The quick send of the plan page: the list without edits to one address through the
// landlord's own account.
#include "core/fehler.hpp"
#include "core/flash.hpp"
#include "housekeeping/hk_pdf.hpp"
#include "housekeeping/konten.hpp"
#include "housekeeping/mail_entwurf.hpp"
#include "housekeeping/parameter.hpp"
#include "housekeeping/routen.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "mail/versand.hpp"

namespace housekeeping {

web::Response housekeeping_senden(web::Request& r) {
    const Parameter p = hk_parameter(r.form);
    const std::string an(text::stripped(r.form.get("email")));
    const std::string ziel = web::url_for("housekeeping_seite", plan_werte(p));
    if (!eine_adresse_gueltig(an)) {
        kern::flash("Bitte eine gültige E-Mail-Adresse für das Housekeeping eingeben.", "err");
        return web::redirect(ziel);
    }
    // remembered before sending: the pages then offer the address that was tried
    empfaenger_merken(an, p.lang);
    const kern::Einstellungen s = kern::get_settings();
    const auto [betreff, text] = hk_mail_entwurf(p.von, p.bis, p.lang);
    versand::Zustellung z;
    try {
        const mailer::Message m =
            versand::nachricht_mit_anhang(text::stripped(kern::einstellung(s, "smtp_benutzer")), an,
                                          betreff, text, hk_pdf(p), pdf_name(p, true));
        z = versand::senden(s, m);
    } catch (const Fehler& e) {
        kern::flash(e.what(), "err");
        return web::redirect(ziel);
    }
    std::string meldung = "Housekeeping-Liste an " + versand::erreicht(an, z) + " gesendet.";
    kern::flash(versand::mit_abgelehnten(std::move(meldung), z), "ok");
    return web::redirect(ziel);
}

}  // namespace housekeeping
