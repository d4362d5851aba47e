#pragma once
// Ten years of lettings for the benches: 10 houses with seasons, guests, about 4,000 stays
// up to a year ahead of `heute` (offers, cancellations, portal stays, metered past stays with
// utilities settled after a month),
// price positions, offer and invoice documents, paid marks and part payments on half.
// A size factor multiplies guests and stays: more houses (up to 40), then a longer history,
// always one year ahead. Given a number of houses, the factor goes into history alone.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "lib/text/date.hpp"

namespace bench_hilfe {

// A temporary data folder that the program's database points at while it lives.
struct Datenordner {
    std::filesystem::path pfad;
    Datenordner() {
        std::string m = (std::filesystem::temp_directory_path() / "tavelund-bench-XXXXXX").string();
        pfad = mkdtemp(m.data());
        ::setenv("TAVELUND_DB", (pfad / "buchungen.db").c_str(), 1);
        kern::DB = pfad / "buchungen.db";
        kern::DATEN_DIR = pfad;
    }
    ~Datenordner() { std::filesystem::remove_all(pfad); }
    Datenordner(const Datenordner&) = delete;
    Datenordner& operator=(const Datenordner&) = delete;
};

// A plain connection to the program's file with room for the whole file in its page cache:
// filling needs no change tracking, and a small cache makes the index updates read again.
inline sql::Connection fuell_verbindung() {
    auto con = sql::Connection::open(kern::DB);
    con.script("PRAGMA cache_size=-262144");
    return con;
}

// Houses at a size factor: ten per factor, at most 40.
inline int haeuser_bei(int faktor) {
    return std::min(10 * faktor, 40);
}

// Fills an initialised, empty database in one transaction; gives the number of bookings.
// `gaeste` and about 4,000 stays are multiplied by `faktor`.
inline size_t zehn_jahre_fuellen(const text::Date& heute, int gaeste = 10000, int faktor = 1,
                                 int haeuser = 0) {
    gaeste *= faktor;
    if (haeuser == 0) haeuser = haeuser_bei(faktor);
    // nine years and two days back at factor 1, as many stays per house as there are houses fewer
    const int tage_zurueck = (9 * 365 + 2) * faktor * 10 / haeuser;
    auto con = fuell_verbindung();
    con.execute("DELETE FROM houses");
    con.execute("DELETE FROM bookings");
    con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('fristen_ab','2000-01-01')");
    for (int g = 1; g <= gaeste; ++g)
        con.execute("INSERT INTO guests(id,name,sprache,geburtstag) VALUES(?,?,?,?)",
                    {g, "Gast " + std::to_string(g), g % 3 ? "de" : "nl",
                     g % 4 ? "" : text::Date{1950 + g % 50, 1 + g % 12, 1 + g % 28}.iso()});
    size_t buchungen = 0;
    for (int h = 1; h <= haeuser; ++h) {
        con.execute("INSERT INTO houses(id,name,preis_nacht,langzeit_preis) VALUES(?,?,?,?)",
                    {h, "Haus " + std::to_string(h), 80.0 + h, 55.0});
        con.execute("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                    {h, "Hauptsaison", "07-01", "08-31", 120.0 + h});
        con.execute("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                    {h, "Weihnachten", "12-20", "01-06", 110.0 + h});
        con.execute("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                    {h, "Ostern", "03-25", "04-10", 100.0 + h});
        const text::Date ende = heute.plus_days(365);
        text::Date d = heute.plus_days(-tage_zurueck);
        for (int i = 0; d < ende; ++i) {
            const int naechte = 3 + (i * 7 + h) % 10;
            const text::Date ab = d.plus_days(naechte);
            const bool vorbei = ab < heute;
            const text::Date erstellt = d.plus_days(-90 + i % 60);
            const char* status = i % 17 == 0               ? "storniert"
                                 : (!vorbei && i % 5 == 0) ? "angebot"
                                                           : "bestaetigt";
            sql::Value strom_ende, wasser_ende, anz_bezahlt, rest_bezahlt, nk_erledigt = "";
            if (vorbei) {
                strom_ende = 1000.0 + 8.5 * naechte;
                wasser_ende = 10.0 + 0.4 * naechte;
                anz_bezahlt = erstellt.plus_days(10).iso();
                if (i % 3) rest_bezahlt = d.plus_days(-14).iso();
                if (ab < heute.plus_days(-30)) nk_erledigt = ab.plus_days(10).iso();
            }
            const auto bid = con.execute(
                "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,erwachsene,kinder,"
                "preis_nacht,endreinigung,kurtaxe,anzahlung,preismodell,strom_start,strom_ende,"
                "strom_preis,wasser_start,wasser_ende,wasser_preis,erstellt,quelle,"
                "anzahlung_bezahlt,rest_bezahlt,nk_erledigt) "
                "VALUES(?,?,?,?,?,?,?,?,60,0,?,?,1000,?,0.35,10,?,4.5,?,?,?,?,?)",
                {h, 1 + (h * 7919 + i * 104729) % gaeste, d.iso(), ab.iso(), status, 2 + i % 3,
                 i % 2, 80.0 + h, i % 9 == 0 ? 0.0 : 200.0, i % 4 != 0 ? 1 : 0, strom_ende,
                 wasser_ende, erstellt.iso() + "T10:00:00", i % 7 == 0 ? "micazu" : "manuell",
                 anz_bezahlt.is_null() ? sql::Value("") : anz_bezahlt,
                 rest_bezahlt.is_null() ? sql::Value("") : rest_bezahlt, nk_erledigt});
            if (i % 3 == 0)
                con.execute(
                    "INSERT INTO positionen(booking_id,typ,text,menge,preis,sort) "
                    "VALUES(?,'zuschlag','1 Zusatzperson',?,15,0)",
                    {bid, naechte});
            if (i % 5 == 0)
                con.execute(
                    "INSERT INTO positionen(booking_id,typ,text,menge,preis,sort) "
                    "VALUES(?,'rabatt_prozent','Stammgast',1,5,1)",
                    {bid});
            con.execute(
                "INSERT INTO documents(booking_id,art,nummer,datum,daten) "
                "VALUES(?,'angebot',?,?,'{}')",
                {bid, "A" + std::to_string(bid), erstellt.iso()});
            if (i % 2 == 0) {
                con.execute(
                    "INSERT INTO documents(booking_id,art,nummer,datum,daten) "
                    "VALUES(?,'rechnung',?,?,'{}')",
                    {bid, "R" + std::to_string(bid), erstellt.plus_days(3).iso()});
                con.execute(
                    "INSERT INTO teilzahlungen(booking_id,art,datum,betrag,notiz) "
                    "VALUES(?,'anzahlung',?,?,'Überweisung')",
                    {bid, erstellt.plus_days(10).iso(), i % 9 == 0 ? 0.0 : 200.0});
                con.execute(
                    "INSERT INTO teilzahlungen(booking_id,art,datum,betrag,notiz) "
                    "VALUES(?,'rest',?,?,'')",
                    {bid, d.plus_days(-20).iso(), 150.0 + i % 50});
            }
            ++buchungen;
            d = ab.plus_days(1 + i % 2);
        }
    }
    con.commit();
    return buchungen;
}

// What a landlord's file holds besides stays, over the history `zehn_jahre_fuellen` wrote:
// a one-night blocked period in the gap after every 20th stay of a house (touching both
// neighbours), and 30 cash-book rows a month for every ten houses up to the month of `heute`.
inline void sperren_und_kasse_fuellen(const text::Date& heute, int faktor = 1, int haeuser = 0) {
    auto con = fuell_verbindung();
    const auto stays =
        con.query("SELECT id, house_id, anreise, abreise FROM bookings ORDER BY house_id, anreise");
    for (size_t i = 0; i + 1 < stays.size(); ++i) {
        const sql::Row &b = stays[i], &n = stays[i + 1];
        if (b["id"].as_int() % 20 != 0 || !(n["house_id"] == b["house_id"]) ||
            n["anreise"].str() <= b["abreise"].str())
            continue;
        con.execute(
            "INSERT INTO blocks(house_id,uid,anreise,abreise,titel) VALUES(?,?,?,?,?)",
            {b["house_id"], "sperre-" + b["id"].str(), b["abreise"], n["anreise"], "Eigennutzung"});
    }
    static const char* const KAT[] = {"Strom",
                                      "Wasser",
                                      "Reinigung/Wäsche",
                                      "Reparatur/Wartung",
                                      "Pool/Garten",
                                      "Einkauf/Ausstattung",
                                      "Sonstiges"};
    static const char* const ZW[] = {"DKB", "ULVA", "Bar", "Privat"};
    if (haeuser == 0) haeuser = haeuser_bei(faktor);
    const std::string erster =
        con.query_one("SELECT MIN(anreise) FROM bookings")->operator[](0).str();
    const std::string letzter = heute.iso();
    int y = std::stoi(erster.substr(0, 4)), m = std::stoi(erster.substr(5, 2));
    for (int i = 0;; ++i) {
        char monat[8];
        std::snprintf(monat, sizeof monat, "%04d-%02d", y, m);
        if (monat > letzter.substr(0, 7)) break;
        for (int k = 0; k < 3 * haeuser; ++k) {
            char datum[16];
            std::snprintf(datum, sizeof datum, "%s-%02d", monat, 1 + k % 28);
            con.execute(
                "INSERT INTO kasse(datum,typ,kategorie,betrag,house_id,zahlweg,text,beleg) "
                "VALUES(?,?,?,?,?,?,?,?)",
                {datum, k % 6 == 0 ? "einnahme" : "ausgabe",
                 k % 6 == 0 ? "Sonstige Einnahme" : KAT[k % 7], 10.0 + (i * 31 + k * 7) % 400,
                 k % 4 == 0 ? sql::Value() : sql::Value(1 + k % haeuser), ZW[k % 4],
                 "Posten " + std::to_string(k), k % 3 == 0 ? "x/beleg.pdf" : ""});
        }
        if (++m == 13) m = 1, ++y;
    }
    con.commit();
}

}  // namespace bench_hilfe
