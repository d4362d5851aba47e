#include <cstdlib>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "setup/assistent.hpp"
#include "setup/einrichtung.hpp"

namespace einrichtung {

const std::vector<std::string> FARBEN = {"#2563a8", "#b45309", "#7c3aed", "#0f766e", "#be185d",
                                         "#4d7c0f", "#9a3412", "#0369a1", "#a16207", "#475569"};

const std::vector<std::string> TEXT_FELDER = {
    "vermieter_name",       "steuernummer",         "fusszeile",          "steuer_prozent",
    "personen_inklusive",   "zuschlag_person_tag",  "alter_grenze",       "zuschlag_kind_tag",
    "mwst_uebernachtung",   "mwst_strom",           "mwst_wasser",        "mwst_sonstige",
    "zahlungsziel_modus",   "langzeit_ab_naechte",  "standard_dauer",     "anzahlung_modus",
    "anzahlung_betrag",     "anzahlung_frist_tage", "rest_frist_tage",    "zahlungsziel_tage",
    "angebot_gueltig_tage", "kaution_min",          "kaution_puffer",     "kaution_runden",
    "checkin_zeit",         "checkout_zeit",        "housekeeping_email", "housekeeping_sprache",
    "micazu_sprache",       "gast_absender",        "gast_absender_name", "gast_benutzer",
    "gast_passwort",        "gast_smtp_server",     "gast_smtp_port",     "gast_imap_server",
    "gast_imap_port",       "backup_ordner",        "kalender_dienst",    "kalender_ordner",
    "portal_name"};

const std::vector<std::string> HAKEN = {"steuer_auf_zusatzpersonen", "kaution_auto",
                                        "mwst_ausweisen"};

// The language switch passes so that a new user can set up in English or Dutch.
const std::vector<std::string> frei = {"/einrichtung",    "/static/",     "/__",
                                       "/favicon",        "/kalender/",   "/ical/",
                                       "/ordner_waehlen", "/datenordner", "/ui-sprache/"};

bool ohne_tunnel() {
    const char* v = std::getenv("TAVELUND_OHNE_TUNNEL");
    return v != nullptr && std::string_view(v) == "1";
}

void einrichten(kern::Kern& A) {
    {
        sql::Connection con = kern::db();
        migrieren(con);
    }
    A.app.before_request("ordnerpfade_bereinigen", ordnerpfade_bereinigen);
    A.app.before_request("zahlungsziel_speichern", zahlungsziel_speichern);
    A.app.before_request("mwst_speichern", mwst_speichern);
    A.app.before_request("portal_name_speichern", portal_name_speichern);
    // The portal name is no after-request hook: the interface layer's loader and its flash
    // show it in the program's own texts only (the handle's `portal_name_anzeigen`).
    // read once: a change takes effect with the next start
    A.app.add_global("OHNE_TUNNEL", ohne_tunnel());
    A.app.add_filter("ui", ui_kontext);
    A.app.add_rule("/ordner_waehlen", "ordner_waehlen", {"GET"}, ordner_waehlen);
    A.app.before_request("zum_assistenten", zum_assistenten);
    A.app.add_rule("/einrichtung", "einrichtung", {"GET", "POST"}, einrichtung);
    A.app.bind("einstellungen", einstellungen);
}

}  // namespace einrichtung
