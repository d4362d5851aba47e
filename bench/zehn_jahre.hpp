#pragma once
// Ten years of lettings for the benches: 10 houses with seasons, guests, about 4,000 stays
// up to a year ahead of `heute` (offers, cancellations, portal stays, metered past stays with
// utilities settled after a month),
// price positions, offer and invoice documents, paid marks and part payments on half.
#include <stdlib.h>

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

// Fills an initialised, empty database; gives the number of bookings.
inline size_t zehn_jahre_fuellen(const text::Date& heute, int gaeste = 10000) {
    auto con = kern::db();
    con.execute("DELETE FROM houses");
    con.execute("DELETE FROM bookings");
    con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('fristen_ab','2000-01-01')");
    for (int g = 1; g <= gaeste; ++g)
        con.execute("INSERT INTO guests(id,name,sprache,geburtstag) VALUES(?,?,?,?)",
                    {g, "Gast " + std::to_string(g), g % 3 ? "de" : "nl",
                     g % 4 ? "" : text::Date{1950 + g % 50, 1 + g % 12, 1 + g % 28}.iso()});
    size_t buchungen = 0;
    for (int h = 1; h <= 10; ++h) {
        con.execute("INSERT INTO houses(id,name,preis_nacht,langzeit_preis) VALUES(?,?,?,?)",
                    {h, "Haus " + std::to_string(h), 80.0 + h, 55.0});
        con.execute("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                    {h, "Hauptsaison", "07-01", "08-31", 120.0 + h});
        con.execute("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                    {h, "Weihnachten", "12-20", "01-06", 110.0 + h});
        con.execute("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                    {h, "Ostern", "03-25", "04-10", 100.0 + h});
        const text::Date ende = heute.plus_days(365);
        text::Date d = heute.plus_days(-9 * 365 - 2);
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

}  // namespace bench_hilfe
