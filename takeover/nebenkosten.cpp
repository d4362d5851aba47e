/*
 * Writes the spreadsheet's utility bills into the stays they belong to and afterwards corrects the
 * person counts of those stays. Both functions read the same file, look up stays through
 * Aufenthalte, and commit once at the end together with their marker. The markers fix the order:
 * bookings first, then bills, then person counts. A malformed record throws before that commit and
 * before the marker is set.
 */
#include "takeover/nebenkosten.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/import_datei.hpp"
#include "language/format.hpp"
#include "lib/text/date.hpp"
#include "takeover/aufenthalte.hpp"
#include "takeover/haeuser.hpp"
#include "takeover/json_datei.hpp"
#include "takeover/marke.hpp"

namespace uebernahme {

namespace {

const char* const ENTSTORNO =
    "Status „Storno“ aus Excel aufgehoben – es gibt eine Nebenkostenabrechnung, der Aufenthalt "
    "hat stattgefunden.";

// The result points into `j`, which must stay alive while the list is used.
const Json& abrechnungen(const Json& j) {
    if (!j.is_object() || !j.contains("abrechnungen") || !j.at("abrechnungen").is_array())
        throw Fehler("Datei „nk_excel.json“: Liste „abrechnungen“ fehlt.");
    return j.at("abrechnungen");
}

// Counts from 1 for the reader: index 0 is reported as "Abrechnung 1".
std::string wo(size_t i) {
    return "Datei „nk_excel.json“, Abrechnung " + std::to_string(i + 1);
}

// A meter value or price: a number, or null for none.
sql::Value messwert(const Json& x, const char* name, const std::string& w) {
    const Json& v = pflicht(x, name, w);
    // Null is stored as null, so a missing reading stays distinct from a reading of 0.
    if (v.is_null()) return nullptr;
    if (!v.is_number()) throw Fehler(w + ": „" + std::string(name) + "“ ist keine Zahl.");
    return v.get<double>();
}

}  // namespace

void nk_excel_import() {
    const std::filesystem::path datei = kern::NK_IMPORT_DATEI();
    if (!datei_da(datei)) return;
    sql::Connection con = kern::db();
    // Returning without a marker while the bookings are still missing leaves the bills for a later
    // call.
    if (marke_gesetzt(con, "nk_excel_import") || !marke_gesetzt(con, "excel_buchungen_import"))
        return;
    const Json j = json_lesen(datei);
    const Json& liste = abrechnungen(j);
    const HausIndex haeuser(con.query("SELECT id, name FROM houses ORDER BY id"));
    Aufenthalte aufenthalte(con);
    size_t anzahl = 0;
    for (size_t i = 0; i < liste.size(); ++i) {
        const Json& x = liste[i];
        const std::string w = wo(i);
        if (!x.is_object()) throw Fehler(w + " ist kein JSON-Objekt.");
        // Checked before the house is looked up, so a missing entry stops the import even for a
        // bill that would match no stay.
        for (const char* n :
             {"haus", "anreise", "abreise", "nka", "strom_start", "strom_ende", "strom_preis",
              "wasser_start", "wasser_ende", "wasser_preis", "kaution", "gesamt"})
            pflicht(x, n, w);
        const Json& haus = x.at("haus");
        if (!haus.is_string()) {
            // Without houses no bill can match, so an unusable house entry is skipped instead of
            // stopping the import.
            if (haeuser.leer()) continue;
            throw Fehler(w + ": „haus“ ist kein Text.");
        }
        const sql::Row* h = haeuser.haus_von(haus.get_ref<const std::string&>());
        if (!h) continue;
        const std::string anreise = klartext(x.at("anreise"));
        const std::string abreise = klartext(x.at("abreise"));
        Aufenthalt* b = aufenthalte.nach_zeitraum((*h)["id"].as_int(), anreise, abreise);
        // House and dates decide first; the booking number is only the fallback when they find no
        // stay.
        if (!b && gesetzt(feld(x, "nr"))) b = aufenthalte.nach_buchungsnr(klartext(x.at("nr")));
        // A stay that already has a reading is left untouched, so a bill never overwrites its
        // meter values.
        if (!b || b->abgelesen) continue;

        if (b->status == "storniert") {
            b->status = "bestaetigt";
            // Changed only in memory here; the UPDATE at the end of the loop body stores the
            // notes.
            b->notizen += std::string("\n") + ENTSTORNO;
            con.execute("UPDATE bookings SET status='bestaetigt' WHERE id=?", {b->id});
        }
        const Json& personen = feld(x, "personen");
        if (gesetzt(personen) && (b->quelle == "excel" || b->quelle == "micazu")) {
            const int64_t p = personenzahl(personen, w);
            // The file knows only a total, so an equal sum keeps the split: 2 adults and 2
            // children stay as they are for 4, but become 3 adults and no children for 3.
            if (static_cast<double>(b->erwachsene + b->kinder) != personen.get<double>()) {
                b->erwachsene = p;
                b->kinder = 0;
                con.execute("UPDATE bookings SET erwachsene=?, kinder=0 WHERE id=?",
                            {b->erwachsene, b->id});
            }
        }
        const std::string nka = klartext(x.at("nka"));
        const Json& gesamt = x.at("gesamt");
        b->notizen += "\nNebenkostenabrechnung Nr. " + nka + " aus Excel: " +
                      (gesamt.is_number() ? i18n::fmt_eur(gesamt.get<double>(), "de") : "");
        const Json& kaution = x.at("kaution");
        if (!kaution.is_null() && !kaution.is_number())
            throw Fehler(w + ": „kaution“ ist keine Zahl.");
        sql::Params werte;
        // The values must follow the order of the placeholders in the statement below: six
        // readings and prices, deposit, notes, then the optional settled date, and the id last.
        for (const char* n : {"strom_start", "strom_ende", "strom_preis", "wasser_start",
                              "wasser_ende", "wasser_preis"})
            werte.push_back(messwert(x, n, w));
        // Unlike a missing reading, a missing deposit is stored as 0.
        werte.emplace_back(kaution.is_number() ? kaution.get<double>() : 0.0);
        werte.push_back(b->notizen);
        std::string sql =
            "UPDATE bookings SET strom_start=?, strom_ende=?, strom_preis=?, wasser_start=?, "
            "wasser_ende=?, wasser_preis=?, strom_frei=0, wasser_frei=0, anzahlung=?, notizen=?";
        // a settled date stays, the empty one of bookings entered in the program included
        const bool erledigt = gesetzt(feld(x, "erledigt")) && b->nk_erledigt_null;
        if (erledigt) {
            sql += ", nk_erledigt=?";
            // The departure date serves as the settled date.
            werte.push_back(abreise);
        }
        werte.emplace_back(b->id);
        con.execute(sql + " WHERE id=?", werte);
        if (erledigt) b->nk_erledigt_null = false;
        // One end reading, power or water, is enough to count as read. A bill with neither leaves
        // the stay open to a further bill.
        b->abgelesen = !x.at("strom_ende").is_null() || !x.at("wasser_ende").is_null();
        aufenthalte.abrechnung_vermerkt(*b, nka);
        ++anzahl;
    }
    // Set even when no bill matched; the text is then still not empty, which is what marke_gesetzt
    // tests.
    marke_setzen(con, "nk_excel_import",
                 text::today().iso() + ": " + std::to_string(anzahl) + " Abrechnungen");
    con.commit();
}

void nk_personen_korrigieren() {
    const std::filesystem::path datei = kern::NK_IMPORT_DATEI();
    if (!datei_da(datei)) return;
    sql::Connection con = kern::db();
    if (marke_gesetzt(con, "nk_personen_korrigiert") || !marke_gesetzt(con, "nk_excel_import"))
        return;
    const Json j = json_lesen(datei);
    const Json& liste = abrechnungen(j);
    Aufenthalte aufenthalte(con);
    size_t anzahl = 0;
    for (size_t i = 0; i < liste.size(); ++i) {
        const Json& x = liste[i];
        const std::string w = wo(i);
        const Json& personen = feld(x, "personen");
        // This also skips entries that are no objects, since feld gives null for them.
        if (!gesetzt(personen)) continue;
        // Checked before the stay is looked up, so a count out of range stops the run even if its
        // bill belongs to no stay.
        const int64_t p = personenzahl(personen, w);
        Aufenthalt* b = aufenthalte.nach_abrechnung(klartext(pflicht(x, "nka", w)));
        if (!b || (b->quelle != "excel" && b->quelle != "micazu")) continue;
        // Compares with the truncated count, so 2.5 in the file leaves a stay of 2 unchanged and
        // uncounted.
        if (b->erwachsene + b->kinder == p) continue;
        b->erwachsene = p;
        b->kinder = 0;
        con.execute("UPDATE bookings SET erwachsene=?, kinder=0 WHERE id=?",
                    {b->erwachsene, b->id});
        ++anzahl;
    }
    marke_setzen(con, "nk_personen_korrigiert",
                 text::today().iso() + ": " + std::to_string(anzahl) + " Buchungen");
    con.commit();
}

}  // namespace uebernahme
