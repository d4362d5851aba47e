// Saves the reminder account from the settings page and sends the test mail or the reminder
// mail at once.
#include <string>

#include "core/flash.hpp"
#include "core/geheimnisse.hpp"
#include "core/transaktion.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "payments/erinnerung_mail.hpp"
#include "payments/erinnerungsdienst.hpp"

namespace zahlungen {

web::Response mail_aktion(web::Request& r) {
    // Known before the transaction: the key file is not written while the database is locked.
    std::string passwort;
    if (r.form.contains("smtp_passwort")) passwort = text::stripped(r.form.get("smtp_passwort"));
    // An empty password field keeps the stored one: pages never receive it back.
    if (!passwort.empty()) passwort = geheimnisse::passwort_schuetzen(passwort);
    kern::transaktion([&](sql::Connection& con) {
        for (const char* k : {"mail_an", "smtp_server", "smtp_port", "smtp_benutzer"})
            if (r.form.contains(k))
                con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)",
                            {k, text::stripped(r.form.get(k))});
        if (!passwort.empty())
            con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('smtp_passwort',?)",
                        {passwort});
    });
    const auto [ok, meldung] = erinnerung_mail::erinnerungs_mail(r.view_str("aktion") == "test");
    kern::flash(meldung, ok ? "ok" : "err");
    return web::redirect(web::url_for("einstellungen") + "#mail");
}

}  // namespace zahlungen
