#include "launcher/zusammenbau.hpp"

#include "backup/sicherung.hpp"
#include "backup/zeitgeber.hpp"
#include "bookings/einrichten.hpp"
#include "calendar_feeds/einrichten.hpp"
#include "calendar_feeds/kalender_dateien.hpp"
#include "core/start_db.hpp"
#include "guests/gaeste_import_seite.hpp"
#include "guests/seiten.hpp"
#include "language/filter.hpp"
#include "language/kontext.hpp"
#include "language/texte.hpp"
#include "language/ui_sprache.hpp"
#include "launcher/starter.hpp"
#include "payments/erinnerungen.hpp"
#include "payments/geburtstage.hpp"
#include "payments/zahlungen.hpp"
#include "pricing/kaution.hpp"
#include "pricing/kaution_routen.hpp"
#include "pricing/zaehler.hpp"
#include "takeover/buchungen.hpp"
#include "takeover/mail_einrichtung.hpp"
#include "takeover/nebenkosten.hpp"

namespace starter {

namespace {

// The start-up steps of later subsystems; the start-up database work calls them.
void startschritte_einstecken() {
    auto& s = kern::start_schritte();
    s.texte_laden = i18n::texte_laden;
    s.mail_einrichtung_uebernehmen = uebernahme::mail_einrichtung_uebernehmen;
    s.excel_buchungen_import = uebernahme::excel_buchungen_import;
    s.nk_excel_import = uebernahme::nk_excel_import;
    s.nk_personen_korrigieren = uebernahme::nk_personen_korrigieren;
    s.kautionen_anpassen = [](std::string_view grund) {
        return kaution::kautionen_anpassen(grund).size();
    };
    s.kalender_dateien_schreiben = [] { ical::kalender_dateien_schreiben(); };
    kern::A.kalender_dateien_schreiben = [] { ical::kalender_dateien_schreiben(); };
}

// Backups: the gate for the launcher's start and end, the deferred run after changes.
void sicherung_einstecken(kern::Kern& A) {
    auto& h = hintergrund();
    h.backup_erstellen = sicherung::backup_erstellen;
    h.ausstehende_sofort = [] { sicherung::ausstehende_sofort(sicherung::backup_erstellen); };
    h.sicherung_abwarten = sicherung::laufende_abwarten;
    A.backup_planen = [] { sicherung::spaeter_sichern(sicherung::backup_erstellen); };
}

}  // namespace

kern::Registrierungen registrierungen() {
    startschritte_einstecken();
    i18n::erinnerungen_anzahl = zahlungen::erinnerungen_anzahl;
    kern::Registrierungen r;
    r.filter = i18n::einrichten_filter;
    r.module.push_back(gaeste::einrichten);
    r.module.push_back(gaeste_import::einrichten);
    r.module.push_back(geburtstage::einrichten);
    r.module.push_back(zaehler::einrichten);
    r.module.push_back(kaution::einrichten);
    r.module.push_back(sicherung_einstecken);
    r.module.push_back(sicherung::einrichten);
    r.module.push_back(buchungen::einrichten);
    r.module.push_back(zahlungen::einrichten);
    r.module.push_back(kalender_feeds::einrichten);
    // Until the start page lands, "/" shows the bare layout.
    r.module.push_back([](kern::Kern& A) {
        if (!A.app.is_bound("index"))
            A.app.bind("index", [&A](web::Request&) { return A.app.render("base.html"); });
    });
    // Last of all: its after-request hook then sees every answer first.
    r.module.push_back(ui_sprache::einrichten);
    return r;
}

}  // namespace starter
