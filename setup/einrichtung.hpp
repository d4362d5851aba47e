#pragma once
// The setup module: the start-up settings migration, the app-wide request hooks (folder
// fields, settings of the settings page without a default, the way to the setup
// assistant), the landlord's portal name in pages and messages, the "ui" filter, the
// folder picker and the settings page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/kern_fwd.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/jinja/jinja.hpp"
#include "lib/web/app.hpp"

namespace einrichtung {

// House colours offered by the setup assistant, taken cyclically.
extern const std::vector<std::string> FARBEN;
inline constexpr int MAX_HAEUSER = 10;
// Settings the setup assistant stores from text fields, and from checkboxes.
extern const std::vector<std::string> TEXT_FELDER;
extern const std::vector<std::string> HAKEN;
// Path prefixes that are never sent to the setup assistant.
extern const std::vector<std::string> frei;

// Settles the setup marker, the VAT display and the portal name on `con`; rules whose key
// is settled already write nothing.
void migrieren(sql::Connection& con);

// TAVELUND_OHNE_TUNNEL is exactly "1": the page leaves out the tunnel.
bool ohne_tunnel();

// Before-request hooks, in their order of registration.
std::optional<web::Response> ordnerpfade_bereinigen(web::Request& req);
std::optional<web::Response> zahlungsziel_speichern(web::Request& req);
std::optional<web::Response> mwst_speichern(web::Request& req);
std::optional<web::Response> portal_name_speichern(web::Request& req);
// GET outside `frei` while setup is unfinished: to the assistant.
std::optional<web::Response> zum_assistenten(web::Request& req);

// The name that stands for the portal in pages and messages: nothing while the landlord's
// portal is the one the program names ("Micazu"), "Portal" when none is set.
std::optional<std::string> portal_anzeige_name();
// `text` with the portal's example hints dropped and its name replaced by `name`. For a
// template source (`vorlage`) only text outside template tags changes, and the name goes
// in HTML-escaped with its braces as character references.
std::string portal_name_ersetzen(std::string_view text, std::string_view name, bool vorlage);

// Template filter "ui": a text in the interface language.
jinja::Value ui_kontext(const jinja::Value& text, const jinja::Args& args);

// GET /ordner_waehlen?titel=…: {"pfad": …} for callers on this PC.
web::Response ordner_waehlen(web::Request& req);

// GET and POST /einstellungen.
web::Response einstellungen(web::Request& req);

void einrichten(kern::Kern& A);

}  // namespace einrichtung
