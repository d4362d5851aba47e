#include <string>

#include "launcher/datenort.hpp"
#include "lib/db/kopie.hpp"

namespace datenort {

namespace fs = std::filesystem;

namespace {

const char* const SEITENORDNER[] = {"agb", "wasserzeichen", "belege", "kalender"};

// One step over all pages; a writer holding the source gets a few seconds to finish.
void datenbank_kopieren(const fs::path& quelle_db, const fs::path& ziel_db) {
    sql::Connection quelle = sql::Connection::open(quelle_db);
    sql::Connection ziel = sql::Connection::open(ziel_db);
    sql::copy_database(quelle, ziel);
}

// Merges the tree `von` into `nach`, replacing files of the same name and keeping their
// modification times. Failures are collected and reported once at the end.
void baum_kopieren(const fs::path& von, const fs::path& nach) {
    std::string fehler;
    std::error_code ec_erst;
    auto merken = [&](const fs::path& p, const std::error_code& ec) {
        if (!ec_erst) ec_erst = ec;
        if (!fehler.empty()) fehler += "; ";
        fehler += p.string() + ": " + ec.message();
    };
    std::error_code ec;
    fs::create_directories(nach, ec);
    if (ec) throw fs::filesystem_error("Ordner kann nicht angelegt werden", nach, ec);
    fs::recursive_directory_iterator it(von, ec), ende;
    if (ec) throw fs::filesystem_error("Ordner kann nicht gelesen werden", von, ec);
    for (; it != ende; it.increment(ec)) {
        if (ec) {
            merken(von, ec);
            break;
        }
        const fs::path rel = it->path().lexically_relative(von);
        const fs::path ziel = nach / rel;
        std::error_code e;
        if (it->is_directory(e)) {
            fs::create_directories(ziel, e);
            if (e) merken(ziel, e);
            continue;
        }
        fs::copy_file(it->path(), ziel, fs::copy_options::overwrite_existing, e);
        if (!e) fs::last_write_time(ziel, fs::last_write_time(it->path(), e), e);
        if (e) merken(it->path(), e);
    }
    if (!fehler.empty()) throw fs::filesystem_error(fehler, von, nach, ec_erst);
}

}  // namespace

void daten_kopieren(const fs::path& quelle_db, const fs::path& ziel_ordner) {
    fs::create_directories(ziel_ordner);
    datenbank_kopieren(quelle_db, ziel_ordner / "buchungen.db");
    const fs::path quelle_ordner = fs::absolute(quelle_db).parent_path();
    for (const char* name : SEITENORDNER) {
        std::error_code ec;
        if (fs::is_directory(quelle_ordner / name, ec)) {
            baum_kopieren(quelle_ordner / name, ziel_ordner / name);
        }
    }
}

}  // namespace datenort
