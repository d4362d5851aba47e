/*
 * Brings the database to the state the program needs and then runs the start-up steps of the other
 * subsystems. init_db first lets schema_und_daten build tables, columns, indexes, settings and
 * first houses on one connection and commit them. Only then do the steps from A.start_schritte
 * run, so those slots must be filled before the call. A failure in the database part or while
 * loading texts ends start-up, whereas the later steps are guarded and only reported.
 */
#include "core/start_db.hpp"

#include <openssl/rand.h>

#include <iostream>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "core/migrationen.hpp"
#include "core/pfade.hpp"
#include "lib/text/date.hpp"

namespace kern {

// Makes a random token of 16 characters usable in a URL. Twelve bytes are four groups of three,
// and each group gives four characters, so no padding arises.
std::string neues_token() {
    unsigned char roh[12];
    if (RAND_bytes(roh, sizeof roh) != 1) throw Fehler("Kein sicherer Zufall verfügbar.");
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < sizeof roh; i += 3) {
        // Three bytes form one 24-bit number, cut into 6-bit indexes from the top: the bytes 0, 0,
        // 1 give the indexes 0, 0, 0, 1 and so "AAAB".
        const unsigned v = (roh[i] << 16) | (roh[i + 1] << 8) | roh[i + 2];
        for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
    }
    return out;
}

namespace {

// A guarded step: its failure is reported and start-up goes on.
void geschuetzt(const char* meldung, const std::function<void()>& schritt) {
    // Only exceptions derived from std::exception are held back; anything else still leaves
    // init_db.
    try {
        schritt();
    } catch (const std::exception& e) {
        std::cout << meldung << " " << e.what() << std::endl;
    }
}

// Indexes of the reminders' and payments' reads, also over migrated columns, so after the
// migration. A query uses a partial one only when its WHERE repeats the index's condition.
constexpr const char* INDIZES = R"SQL(
CREATE INDEX IF NOT EXISTS documents_art_buchung ON documents(art, booking_id, datum);
CREATE INDEX IF NOT EXISTS bookings_haus_anreise ON bookings(house_id, anreise);
CREATE INDEX IF NOT EXISTS bookings_abreise ON bookings(abreise);
CREATE INDEX IF NOT EXISTS bookings_unbezahlt ON bookings(abreise)
    WHERE COALESCE(anzahlung_bezahlt,'')='' OR COALESCE(rest_bezahlt,'')='';
CREATE INDEX IF NOT EXISTS bookings_nk_offen ON bookings(abreise)
    WHERE COALESCE(nk_erledigt,'')='';
CREATE INDEX IF NOT EXISTS guests_geburtstag ON guests(geburtstag, gruss_jahr, id, name, sprache)
    WHERE geburtstag!='' AND geburtstag IS NOT NULL;
-- a booking's own rows, and the stays of a house, a guest or a period: pages that show one
-- booking or a window of dates then read what they show, whatever the years behind it
CREATE INDEX IF NOT EXISTS documents_buchung ON documents(booking_id);
CREATE INDEX IF NOT EXISTS positionen_buchung ON positionen(booking_id, sort);
CREATE INDEX IF NOT EXISTS teilzahlungen_buchung ON teilzahlungen(booking_id, datum);
CREATE INDEX IF NOT EXISTS teilzahlungen_datum ON teilzahlungen(datum);
-- bookings_haus repeated bookings_haus_anreise and bookings_gast is the start of
-- bookings_ordner: each only cost every write
DROP INDEX IF EXISTS bookings_haus;
DROP INDEX IF EXISTS bookings_gast;
-- the bookings list counts every folder: read in guest order from this index alone, each
-- guest is looked up once and in turn
CREATE INDEX IF NOT EXISTS bookings_ordner ON bookings(guest_id, house_id, status, abreise);
CREATE INDEX IF NOT EXISTS bookings_status ON bookings(status, anreise);
CREATE INDEX IF NOT EXISTS bookings_anreise ON bookings(anreise);
CREATE INDEX IF NOT EXISTS bookings_anzahlung_bezahlt ON bookings(anzahlung_bezahlt);
CREATE INDEX IF NOT EXISTS bookings_rest_bezahlt ON bookings(rest_bezahlt);
CREATE INDEX IF NOT EXISTS bookings_nk_erledigt ON bookings(nk_erledigt);
CREATE INDEX IF NOT EXISTS blocks_haus ON blocks(house_id, anreise);
CREATE INDEX IF NOT EXISTS blocks_abreise ON blocks(abreise);
-- the longest stay and blocked period bound how far before a window its arrivals can lie
CREATE INDEX IF NOT EXISTS bookings_dauer ON bookings(julianday(abreise)-julianday(anreise));
CREATE INDEX IF NOT EXISTS blocks_dauer ON blocks(julianday(abreise)-julianday(anreise));
CREATE INDEX IF NOT EXISTS blocks_anreise ON blocks(anreise);
)SQL";

// The order matters: tables, then missing columns, then the indexes over them, then rows.
// Everything here runs at each start, so every step must tolerate a database that is already
// complete.
void schema_und_daten(sql::Connection& con) {
    const StartSchritte& s = A.start_schritte;
    con.script(SCHEMA);
    spalten_migrieren(con);
    con.script(INDIZES);
    // Has to come before the two updates below, which change only rows that exist.
    einstellungen_vorbelegen(con);
    const std::string heute = text::today().iso();
    // The empty text marks a value not yet chosen; once filled, the date stays the same on later
    // starts.
    con.execute("UPDATE settings SET value=? WHERE key='fristen_ab' AND value=''", {heute});
    // A token is drawn at every start but stored only while the setting is empty, so an existing
    // one is kept.
    con.execute("UPDATE settings SET value=? WHERE key='ical_token' AND value=''", {neues_token()});
    // On a new database the houses table is still empty here: this sets its marker without
    // renaming anything, and the generic names inserted below remain.
    vorgaben_aus_excel(con);
    kurtaxe_umstellen(con);
    kontakt_umstellen(con);
    gebucht_dokumente_abgleichen(con);
    // COUNT(*) yields a row even for an empty table, so the result can be dereferenced directly.
    // Houses are added only when there are none at all; deleting one of two does not bring it
    // back.
    if (con.query_one("SELECT COUNT(*) FROM houses")->operator[](0).as_int() == 0) {
        const char* sql =
            "INSERT INTO houses(name,preis_nacht,endreinigung,kurtaxe,strom_preis,wasser_preis) "
            "VALUES(?,?,?,?,?,?)";
        con.execute(sql, {"Ferienhaus 1", 120, 60, 0, 0.6, 9});
        con.execute(sql, {"Ferienhaus 2", 100, 50, 0, 0.6, 9});
    }
    if (s.wasserzeichen_vorgabe) s.wasserzeichen_vorgabe(con);
    // The migrations leave committing to their caller, so their changes and their markers are made
    // lasting here.
    con.commit();
}

}  // namespace

void init_db() {
    try {
        // The connection lives only inside the try block and is gone before the steps below begin.
        auto con = db();
        schema_und_daten(con);
    } catch (const sql::Error& e) {
        // These three codes mean the file is no database, is damaged or cannot be opened, which
        // the user gets as a readable sentence. Other database errors pass on unchanged.
        if (e.code == SQLITE_NOTADB || e.code == SQLITE_CORRUPT || e.code == SQLITE_CANTOPEN)
            throw Fehler("Die Datenbank „" + DB.string() + "“ kann nicht geöffnet werden: " +
                         e.what() + ". Die Datei wurde nicht verändert.");
        throw;
    }
    const StartSchritte& s = A.start_schritte;
    // Not guarded, unlike the steps after it: an exception here leaves init_db.
    if (s.texte_laden) s.texte_laden();
    if (s.kalender_dateien_schreiben)
        geschuetzt("Kalenderdateien konnten nicht geschrieben werden:",
                   s.kalender_dateien_schreiben);
    if (s.mail_einrichtung_uebernehmen)
        geschuetzt("Mail-Einrichtung fehlgeschlagen:", s.mail_einrichtung_uebernehmen);
    if (s.excel_buchungen_import)
        geschuetzt("Excel-Buchungsimport fehlgeschlagen:", s.excel_buchungen_import);
    if (s.nk_excel_import)
        geschuetzt("Nebenkosten-Import fehlgeschlagen:", [&] {
            s.nk_excel_import();
            // Runs only after an import that did not throw, and not at all when the import slot is
            // empty.
            if (s.nk_personen_korrigieren) s.nk_personen_korrigieren();
        });
    geschuetzt("Kaution-Anpassung fehlgeschlagen:", [&] {
        // get_settings runs in any case: from here on the age limit follows the settings.
        const Einstellungen st = get_settings();
        // A non-empty value means the adjustment has been done. With the slot empty no marker is
        // written, so the work stays open for a later start.
        if (!einstellung(st, "kaution_angepasst").empty() || !s.kautionen_anpassen) return;
        const std::size_t n = s.kautionen_anpassen("Berechnung aus Ø Nebenkosten");
        // Written after the adjustment returns; if that throws, the next start tries again. The
        // value is today's date and the count, ending in ": 3 Buchungen" for three, and a count of
        // 0 also closes the matter.
        ex("INSERT OR REPLACE INTO settings(key,value) VALUES('kaution_angepasst',?)",
           {text::today().iso() + ": " + std::to_string(n) + " Buchungen"});
    });
}

}  // namespace kern
