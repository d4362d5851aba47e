// The tunnel at program start and behind the buttons of the settings page.
#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/flash.hpp"
#include "core/geheimnisse.hpp"
#include "core/transaktion.hpp"
#include "lib/text/unicode.hpp"

namespace kalender_feeds {

// Reverses what ngrok_token_speichern stores: the settings table holds the protected form, and
// callers get the plain one.
std::string ngrok_token_lesen() {
    return geheimnisse::passwort_lesen(kern::einstellung(kern::get_settings(), "ngrok_token"));
}

void ngrok_token_speichern(std::string_view token) {
    // the same token again keeps its stored form: a fresh nonce would read as a change
    if (ngrok_token_lesen() == token) return;
    kern::einstellung_setzen("ngrok_token", geheimnisse::passwort_schuetzen(token));
}

// Starts the agent with the stored token and domain, then takes over the domain the agent reports.
// Not finding a domain does not turn a successful start into a failure.
std::pair<bool, std::string> tunnel_starten() {
    const kern::Einstellungen s = kern::get_settings();
    auto [ok, meldung] = tunnel::start(ngrok_token_lesen(), kern::einstellung(s, "ngrok_domain"));
    if (!ok) return {ok, meldung};
    const std::string gefunden = tunnel::gefundene_domain();
    if (gefunden.empty()) return {ok, meldung};
    // The stored domain is read again inside the transaction, because a start can wait a long time
    // and the settings may have changed meanwhile. The result tells whether a row was written.
    const bool eingetragen = kern::transaktion([&](sql::Connection& con) {
        const auto alt = con.query_one("SELECT value FROM settings WHERE key='ngrok_domain'");
        // Both sides are compared in normalised form, so a stored value that differs only in case
        // or scheme stays as typed. A missing row counts as empty.
        if (tunnel::domain_norm(alt ? (*alt)[0].str() : "") == gefunden) return false;
        con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('ngrok_domain',?)",
                    {gefunden});
        return true;
    });
    if (eingetragen) meldung += " – Domain wurde automatisch eingetragen.";
    return {ok, meldung};
}

// No value means that the setting is off and nothing was tried, which a caller can tell from a
// failed start.
std::optional<std::pair<bool, std::string>> tunnel_starten_falls_aktiv() {
    if (kern::einstellung(kern::get_settings(), "tunnel_aktiv") != "1") return std::nullopt;
    return tunnel_starten();
}

// Fields are saved before the action runs, so "start" and "test" work with what was just entered.
// An action with another name only saves and redirects.
web::Response tunnel_aktion(web::Request& r) {
    const std::string aktion = r.view_str("aktion");
    if (r.form.contains("ngrok_domain")) {
        // The page never shows the stored token, so an empty field means "keep it".
        const std::string token = tunnel::token_norm(r.form.get("ngrok_token"));
        if (!token.empty()) ngrok_token_speichern(token);
        // Unlike the token, an empty domain is stored, so the field can be cleared and a later
        // start can fill it again.
        kern::einstellung_setzen("ngrok_domain", text::stripped(r.form.get("ngrok_domain")));
    }
    if (aktion == "start") {
        const auto [ok, meldung] = tunnel_starten();
        kern::flash(meldung, ok ? "ok" : "err");
    } else if (aktion == "stop") {
        tunnel::stop();
        kern::flash("Tunnel gestoppt.", "ok");
    } else if (aktion == "test") {
        const kern::Einstellungen s = kern::get_settings();
        const auto haus = kern::q1("SELECT id FROM houses ORDER BY id LIMIT 1");
        if (!haus) {
            kern::flash("Kein Haus vorhanden – nichts zu testen.", "err");
        } else {
            // House 3 with the feed token T gives "/ical/3/T.ics"; the domain is put in front by
            // testen.
            const std::string pfad =
                "/ical/" + (*haus)[0].str() + "/" + kern::einstellung(s, "ical_token") + ".ics";
            const auto [ok, meldung] = tunnel::testen(kern::einstellung(s, "ngrok_domain"), pfad);
            kern::flash(meldung, ok ? "ok" : "err");
        }
    }
    return web::redirect(web::url_for("einstellungen") + "#tunnel");
}

}  // namespace kalender_feeds
