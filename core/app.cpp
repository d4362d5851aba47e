#include "core/app.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/einrichten.hpp"
#include "core/lebenszyklus.hpp"
#include "core/pfade.hpp"
#include "core/routen.hpp"
#include "core/start_db.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/platform/clock.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/web/session.hpp"

namespace kern {

namespace fs = std::filesystem;

namespace {

const char* const SCHLUESSEL_DATEI = "sitzungsschluessel";

bool ist_lebenszyklus(const std::string& pfad) {
    return pfad.rfind("/__", 0) == 0;
}

// After every POST outside the lifecycle paths and the manual backup: plan the backup and
// rewrite changed calendar files; neither may spoil the answer.
web::Response nach_aenderung_sichern(web::Request& r, web::Response antwort) {
    if (r.method != "POST" || ist_lebenszyklus(r.path) ||
        r.path.rfind("/einstellungen/backup", 0) == 0)
        return antwort;
    try {
        if (A.backup_planen) A.backup_planen();
    } catch (...) {
    }
    try {
        if (A.kalender_dateien_schreiben) A.kalender_dateien_schreiben();
    } catch (...) {
    }
    return antwort;
}

std::optional<web::Response> update_erkennen(web::Request& r) {
    if (!A.update_erkennen || ist_lebenszyklus(r.path)) return std::nullopt;
    return A.update_erkennen(r);
}

std::string datei_lesen(const fs::path& p) {
    std::string s = platform::read_file(p).value_or("");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

void schluessel_schreiben(const fs::path& p, const std::string& key) {
    try {
        platform::write_file_atomic(p, key);
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    } catch (const std::exception&) {
        throw std::runtime_error("Sitzungsschlüssel kann nicht geschrieben werden");
    }
}

}  // namespace

std::string sitzungsschluessel(const fs::path& daten_dir) {
    fs::create_directories(daten_dir);
    const fs::path p = daten_dir / SCHLUESSEL_DATEI;
    if (fs::exists(p)) {
        std::string key = datei_lesen(p);
        if (key.size() >= 16) {
            ::chmod(p.c_str(), 0600);
            return key;
        }
    }
    std::string key = web::random_token(32);
    schluessel_schreiben(p, key);
    return key;
}

Kern& initialisieren(const Registrierungen& reg, const fs::path& base) {
    if (reg.steckplaetze) reg.steckplaetze(A);
    // paths first; everything that names a folder derives from them
    pfade_bestimmen(base);

    app.set_root(BASE);
    app.set_secret_key(sitzungsschluessel(DATEN_DIR));
    // Every rule up front, so url_for works for every endpoint before its module lands.
    for (const Route& r : ROUTEN) {
        if (r.kalender) {
            ical_app.add_rule(r.regel, r.endpunkt, r.methoden);
        } else {
            app.add_rule(r.regel, r.endpunkt, r.methoden);
        }
    }

    // The order of these steps matters: filters before anything renders; the after-change
    // hook before the modules' hooks, so it sees their answers last; the start time before
    // the database work, which a waiting page compares against.
    if (reg.filter) reg.filter(A);
    app.after_request("_nach_aenderung_sichern", nach_aenderung_sichern);
    STARTZEIT = wanduhr();
    einrichten(A);
    app.before_request("_update_erkennen", update_erkennen);

    init_db();

    for (const auto& m : reg.module) m(A);
    return A;
}

}  // namespace kern
