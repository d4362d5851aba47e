#include "launcher/zusammenbau.hpp"

#include "annual/einrichten.hpp"
#include "backup/einrichten.hpp"
#include "backup/sicherung.hpp"
#include "backup/zeitgeber.hpp"
#include "bookings/einrichten.hpp"
#include "calendar_feeds/einrichten.hpp"
#include "calendar_feeds/kalender_dateien.hpp"
#include "calendar_feeds/kalender_freigabe.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "calendar_view/einrichten.hpp"
#include "cashbook/einrichten.hpp"
#include "documents/einrichten.hpp"
#include "documents/wasserzeichen.hpp"
#include "guests/einrichten.hpp"
#include "guests/suchbestand.hpp"
#include "housekeeping/einrichten.hpp"
#include "language/filter.hpp"
#include "language/texte.hpp"
#include "language/ui_sprache.hpp"
#include "launcher/datenort.hpp"
#include "launcher/einrichten.hpp"
#include "launcher/starter.hpp"
#include "launcher/update.hpp"
#include "lib/mailer/message.hpp"
#include "lib/platform/log.hpp"
#include "mail/einrichten.hpp"
#include "payments/einrichten.hpp"
#include "payments/erinnerungen.hpp"
#include "payments/erinnerungsdienst.hpp"
#include "pricing/einrichten.hpp"
#include "pricing/kaution.hpp"
#include "setup/einrichtung.hpp"
#include "statistics/nk_statistik.hpp"
#include "takeover/buchungen.hpp"
#include "takeover/mail_einrichtung.hpp"
#include "takeover/nebenkosten.hpp"

namespace starter {

namespace {

// The start-up steps of later subsystems; the start-up database work calls them.
void startschritte_einstecken(kern::StartSchritte& s) {
    s.texte_laden = i18n::texte_laden;
    s.wasserzeichen_vorgabe = dokumente::wasserzeichen_vorgabe;
    s.mail_einrichtung_uebernehmen = uebernahme::mail_einrichtung_uebernehmen;
    s.excel_buchungen_import = uebernahme::excel_buchungen_import;
    s.nk_excel_import = uebernahme::nk_excel_import;
    s.nk_personen_korrigieren = uebernahme::nk_personen_korrigieren;
    s.kautionen_anpassen = [](std::string_view grund) {
        return kaution::kautionen_anpassen(grund).size();
    };
    s.kalender_dateien_schreiben = [] { ical::kalender_dateien_schreiben(); };
}

// Backups: one at start and the final one at the end; the deferred run after changes is
// the handle's backup_planen.
kern::Dienst sicherung_dienst() {
    return {
        .startfehler = "Sicherung beim Start",
        .stoppfehler = "Sicherung beim Beenden",
        .starten =
            [] {
                const std::vector<std::string> neu = sicherung::backup_erstellen("Programmstart");
                if (neu.empty()) return;
                std::string text;
                for (const auto& s : neu) text += (text.empty() ? "" : ", ") + s;
                logging::info("Sicherung: " + text);
            },
        .stoppen = [] { sicherung::ausstehende_sofort(sicherung::backup_erstellen); },
        .abwarten = sicherung::laufende_abwarten,
    };
}

// The tunnel: started in the background when switched on, stopped at the end.
kern::Dienst tunnel_dienst() {
    return {
        .startfehler = "Tunnel-Start fehlgeschlagen",
        .stoppfehler = "Tunnel-Stopp fehlgeschlagen",
        .starten =
            [] {
                if (const auto r = kalender_feeds::tunnel_starten_falls_aktiv())
                    logging::info("Tunnel: " + r->second);
            },
        .stoppen = tunnel::stop,
        .abwarten = {},
    };
}

// The search's prepared texts, made once in the background at start, so that the first
// search does not wait for every guest, booking and document to be read.
kern::Dienst suchbestand_dienst() {
    return {
        .startfehler = "Suchbestand beim Start",
        .stoppfehler = "",
        .starten = [] { gaeste::suchbestand(); },
        .stoppen = {},
        .abwarten = {},
    };
}

// Every slot of the handle; runs before anything else of the initialization.
void steckplaetze_fuellen(kern::Kern& A) {
    // before any request thread builds a message
    mailer::init();
    startschritte_einstecken(A.start_schritte);
    A.backup_planen = [] { sicherung::spaeter_sichern(sicherung::backup_erstellen); };
    A.cloud_ordner = [] {
        std::vector<std::pair<std::string, std::filesystem::path>> da;
        for (const auto& [schluessel, ordner] : kalender_freigabe::cloud_ordner())
            if (ordner) da.emplace_back(schluessel, *ordner);
        return da;
    };
    // the port the calendar server serves
    tunnel::ICAL_PORT = ICAL_PORT;
    // stopped in reverse order: the search's texts, the reminder mail, the pending backup,
    // then the tunnel
    A.dienste = {tunnel_dienst(), sicherung_dienst(), erinnerung_mail::erinnerungsdienst(),
                 suchbestand_dienst()};
    A.kalender_dateien_schreiben = [] { ical::kalender_dateien_schreiben(); };
    A.erinnerungen_anzahl = zahlungen::erinnerungen_anzahl;
    A.portal_name_anzeigen = {einrichtung::portal_anzeige_name, einrichtung::portal_name_ersetzen};
    A.schluesselordner = [] { return datenort::konfig().parent_path(); };
}

}  // namespace

kern::Registrierungen registrierungen() {
    kern::Registrierungen r;
    r.steckplaetze = steckplaetze_fuellen;
    r.filter = i18n::einrichten_filter;
    r.module.push_back(kassenbuch::einrichten);
    r.module.push_back(gaeste::einrichten);
    r.module.push_back(preise::einrichten);
    r.module.push_back(sicherung::einrichten);
    r.module.push_back(buchungen::einrichten);
    r.module.push_back(zahlungen::einrichten);
    r.module.push_back(gast_mail::einrichten);
    r.module.push_back(kalender_feeds::einrichten);
    r.module.push_back(starter::einrichten);
    r.module.push_back(kalender::einrichten);
    r.module.push_back(nk_statistik::einrichten);
    r.module.push_back(housekeeping::einrichten);
    r.module.push_back(jahresuebersicht::einrichten);
    r.module.push_back(dokumente::einrichten);
    r.module.push_back(einrichtung::einrichten);
    // Last of all: its after-request hook then sees every answer first.
    r.module.push_back(ui_sprache::einrichten);
    return r;
}

void prozess_anschliessen(kern::Kern& A) {
    A.update_erkennen = update_erkennen;
    A.app.set_error_logger([](const web::Request& r, std::string_view was) {
        logging::error("Fehler bei " + r.method + " " + r.path, was);
    });
}

}  // namespace starter
