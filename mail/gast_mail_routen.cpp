// The account test of the settings page: each result pair as a flash, back to its section.
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "lib/web/app.hpp"
#include "mail/gast_mail.hpp"
#include "mail/seiten.hpp"

namespace gast_mail {

web::Response gastmail_test(web::Request&) {
    try {
        for (const auto& [ok, text] : testen(konfig(kern::get_settings()))) {
            const std::string meldung = (ok ? "✓ " : "✗ ") + text;
            kern::flash(meldung, ok ? "ok" : "err");
        }
    } catch (const Fehler& e) {
        // a port setting that is no whole number: no record, nothing to test
        const std::string meldung = std::string("✗ ") + e.what();
        kern::flash(meldung, "err");
    }
    return web::redirect(web::url_for("einstellungen") + "#gastmail");
}

}  // namespace gast_mail
