/*
 * Decides whether a backup may run and reports the outcome to the user. The web handler checks the
 * folder, starts the run through backup_erstellen like other callers, and turns its list or
 * exception into a message before returning to the settings page. Target folder and switch are
 * read from the settings on each call.
 */
#include "backup/sicherung.hpp"

#include <filesystem>
#include <system_error>

#include "backup/bausteine.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "core/pfade.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace sicherung {

namespace {

std::string ordner(const kern::Einstellungen& s) {
    return text::stripped(kern::einstellung(s, "backup_ordner"));
}

}  // namespace

web::Response backup_jetzt(web::Request&) {
    const std::string ziel = ordner(kern::get_settings());
    const std::string zurueck = web::url_for("einstellungen") + "#backup";
    std::error_code ec;
    // Checked here although sichern checks too: its empty list for a missing folder would
    // otherwise be reported as "already current".
    if (ziel.empty() || !fs::is_directory(ziel, ec)) {
        kern::flash("Backup-Ordner „" + ziel + "“ ist nicht erreichbar (Laufwerk verbunden?).",
                    "err");
        return web::redirect(zurueck);
    }
    // Forgetting the fingerprints makes the run compare with the files in the folder, so copies
    // deleted by hand or a newly chosen folder are noticed.
    SICHERUNG_MERKEN.clear();
    std::vector<std::string> neu;
    try {
        neu = backup_erstellen("von Hand");
    } catch (const std::exception& e) {
        kern::flash("Backup fehlgeschlagen: " + std::string(e.what()), "err");
        return web::redirect(zurueck);
    }
    if (neu.empty()) {
        kern::flash("Backup ist bereits aktuell – seit der letzten Sicherung keine Änderungen.",
                    "ok");
    } else {
        std::string liste;
        for (size_t i = 0; i < neu.size(); ++i) liste += (i ? ", " : "") + neu[i];
        kern::flash("Backup erstellt: " + liste, "ok");
    }
    return web::redirect(zurueck);
}

std::vector<std::string> backup_erstellen(std::string_view grund) {
    const kern::Einstellungen s = kern::get_settings();
    // The reason text doubles as the key past the switch, so it must match the handler's "von
    // Hand" exactly.
    if (kern::einstellung(s, "backup_aktiv") != "1" && grund != "von Hand") return {};
    return sichern(ordner(s), kern::DB, kern::BASE, grund, &SICHERUNG_MERKEN);
}

std::string backup_letzte() {
    std::string roh;
    try {
        roh = datei_lesen(fs::path(ordner(kern::get_settings())) / "Sicherungsprotokoll.txt");
    } catch (const std::system_error&) {
        return "";
    }
    // bytes that are no UTF-8 show as U+FFFD
    const std::string inhalt = text::to_utf8(text::to_u32(roh));
    // A view into `inhalt`, hence the copy on return. For "A\r\nB\n" it holds "A", then "B"; the
    // empty rest after the last break does not replace it.
    std::string_view letzte;
    size_t a = 0;
    while (a <= inhalt.size()) {
        size_t e = inhalt.find_first_of("\r\n", a);
        if (e == std::string::npos) e = inhalt.size();
        const std::string_view zeile = text::strip(std::string_view(inhalt).substr(a, e - a));
        if (!zeile.empty()) letzte = zeile;
        if (e < inhalt.size() && inhalt[e] == '\r' && e + 1 < inhalt.size() &&
            inhalt[e + 1] == '\n')
            ++e;
        a = e + 1;
    }
    return std::string(letzte);
}

}  // namespace sicherung
