/*
 * Runs init_db() on new, old, already prepared and broken database files and checks what it leaves
 * behind. A start creates or completes the schema, fills in default settings and houses, runs
 * one-time migrations and then calls the steps plugged into A.start_schritte. Markers in the
 * settings table record what has been done, so many tests start twice and compare. The fixture
 * gives each test its own data folder and fixes today as 2025-03-01, on which the expected markers
 * and booking limits depend.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "core/start_db.hpp"
#include "lib/platform/clock.hpp"
#include "lib/text/date.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"

using namespace kern;

namespace {

// The data folder is a member, so it exists before SetUp and goes away after TearDown. A and the
// clock are global: without the resets, steps or a fixed date would leak into other tests.
struct StartDb : ::testing::Test {
    testhilfe::TempDaten daten;
    void SetUp() override {
        A.start_schritte = {};
        testhilfe::heute_setzen(2025, 3, 1);
    }
    void TearDown() override {
        platform::set_fixed_now(std::nullopt);
        A.start_schritte = {};
    }
    // Tells a missing setting from an empty one: no row gives <fehlt>, an empty value gives an
    // empty string. Several tests rely on that difference.
    static std::string wert(const char* key) {
        const auto r = q1("SELECT value FROM settings WHERE key=?", {key});
        return r ? (*r)[0].str() : "<fehlt>";
    }
};

// Binary mode keeps the bytes unchanged, so two results can be compared for an untouched file.
std::string datei_inhalt(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(StartDb, NeueDateiBekommtSchemaVorgabenUndHaeuser) {
    init_db();
    // The name filter leaves out SQLite's own tables, such as sqlite_sequence, which AUTOINCREMENT
    // creates.
    EXPECT_EQ(
        q("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'").size(),
        11u);
    EXPECT_EQ(q("SELECT * FROM settings").size(), 75u);
    EXPECT_EQ(wert("fristen_ab"), "2025-03-01");
    // The token differs from file to file, so only its length and alphabet can be checked. All the
    // permitted characters can stand in a link without escaping.
    const std::string token = wert("ical_token");
    EXPECT_EQ(token.size(), 16u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    // A new file gets these markers at once, so the one-time steps do not run on data entered
    // later.
    for (const char* m :
         {"vorgaben_excel", "kurtaxe_umgestellt", "kontakt_umgestellt", "gebucht_dok_abgeglichen"})
        EXPECT_EQ(wert(m), "2025-03-01") << m;
    EXPECT_EQ(wert("vermieter_kontakt"), "vermieter@example.org\nTel. +49 123 4567890");
    EXPECT_EQ(wert("kaution_angepasst"), "");  // no deposit step plugged in

    const auto h = q("SELECT * FROM houses ORDER BY id");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]["id"].as_int(), 1);
    EXPECT_EQ(h[0]["name"].str(), "Ferienhaus 1");
    EXPECT_EQ(h[0]["preis_nacht"].as_double(), 120);
    EXPECT_EQ(h[0]["endreinigung"].as_double(), 60);
    EXPECT_EQ(h[1]["name"].str(), "Ferienhaus 2");
    EXPECT_EQ(h[1]["preis_nacht"].as_double(), 100);
    EXPECT_EQ(h[1]["strom_preis"].as_double(), 0.6);
    EXPECT_EQ(h[1]["wasser_preis"].as_double(), 9);
    EXPECT_EQ(h[1]["langzeit_art"].str(), "tag");
    // Added columns stand after the created ones.
    EXPECT_EQ(h[0].columns().back(), "langzeit_wert");
}

TEST_F(StartDb, ZweiterStartAendertNichts) {
    init_db();
    // The row stays and only its value is emptied. Defaults are filled in for missing keys alone,
    // so a field cleared by the user must still be empty after the next start.
    ex("UPDATE settings SET value='' WHERE key='mwst_strom'");
    ex("UPDATE settings SET value='eigen' WHERE key='vermieter_name'");
    const std::string token = wert("ical_token");
    // Two days later, a marker written again would read 2025-03-03. With the clock standing still,
    // the date checks below could not notice that.
    platform::set_fixed_now(platform::now() + std::chrono::hours(48));
    init_db();
    EXPECT_EQ(wert("ical_token"), token);
    EXPECT_EQ(wert("mwst_strom"), "");
    EXPECT_EQ(wert("vermieter_name"), "eigen");
    EXPECT_EQ(wert("fristen_ab"), "2025-03-01");
    EXPECT_EQ(wert("kurtaxe_umgestellt"), "2025-03-01");
    EXPECT_EQ(q("SELECT * FROM houses").size(), 2u);
}

TEST_F(StartDb, AlteDateiBekommtFehlendeSpaltenUndMigrationen) {
    {
        auto con = db();
        // An older schema without the later columns, filled with rows on both sides of each
        // migration rule. The prices 0.35 and 4.50 are the old defaults, and the bookings leave
        // today, yesterday and in the future. Only the second has a closing meter reading, and
        // only the third has a price of its own.
        con.script(R"SQL(
            CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);
            CREATE TABLE houses (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
                preis_nacht REAL DEFAULT 0, endreinigung REAL DEFAULT 0, kurtaxe REAL DEFAULT 0,
                strom_preis REAL DEFAULT 0.35, wasser_preis REAL DEFAULT 4.50,
                strom_frei REAL DEFAULT 0, wasser_frei REAL DEFAULT 0,
                ical_import_url TEXT DEFAULT '', last_sync TEXT DEFAULT '');
            CREATE TABLE guests (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
                email TEXT, telefon TEXT, strasse TEXT, plz TEXT, ort TEXT,
                land TEXT DEFAULT 'Deutschland', notizen TEXT);
            CREATE TABLE bookings (id INTEGER PRIMARY KEY AUTOINCREMENT,
                house_id INTEGER NOT NULL, guest_id INTEGER NOT NULL, anreise TEXT NOT NULL,
                abreise TEXT NOT NULL, erwachsene INTEGER DEFAULT 2, kinder INTEGER DEFAULT 0,
                status TEXT DEFAULT 'angebot', preis_nacht REAL DEFAULT 0,
                endreinigung REAL DEFAULT 0, kurtaxe REAL DEFAULT 0, anzahlung REAL DEFAULT 0,
                strom_start REAL, strom_ende REAL, strom_preis REAL, strom_frei REAL DEFAULT 0,
                wasser_start REAL, wasser_ende REAL, wasser_preis REAL,
                wasser_frei REAL DEFAULT 0, notizen TEXT, erstellt TEXT);
            INSERT INTO houses(name) VALUES ('Ferienhaus 1'), ('Strandhaus'), ('Ferienhaus 3');
            UPDATE houses SET kurtaxe=1.5;
            INSERT INTO guests(name) VALUES ('Anna Alt');
            INSERT INTO bookings(house_id,guest_id,anreise,abreise,kurtaxe,strom_preis,strom_ende)
                VALUES (1,1,'2025-02-20','2025-03-01',2.0,0.35,NULL),
                       (1,1,'2025-02-20','2025-02-28',2.0,0.35,1234),
                       (2,1,'2025-03-10','2025-03-17',2.0,0.40,NULL);
            INSERT INTO settings VALUES ('vermieter_kontakt', ' Tel. 1 ·a@b.de · c@d.de
Fax 2 ');
        )SQL");
        con.commit();
    }
    init_db();
    const auto g = q1("SELECT * FROM guests");
    EXPECT_EQ((*g)["name"].str(), "Anna Alt");
    // Columns added to an existing table give old rows the column default, so guests entered long
    // ago already have a language.
    EXPECT_EQ((*g)["sprache"].str(), "de");
    EXPECT_EQ((*g)["gruss_jahr"].as_int(), 0);
    EXPECT_EQ((*g)["geburtstag"].str(), "");

    const auto h = q("SELECT * FROM houses ORDER BY id");
    ASSERT_EQ(h.size(), 3u);  // no default houses added to a non-empty table
    EXPECT_EQ(h[0]["name"].str(), "Villa Orsela");
    // The old default 0.35 becomes 0.6 for the first two houses, and the water price 4.50 becomes
    // 9 in the same way.
    EXPECT_EQ(h[0]["strom_preis"].as_double(), 0.6);
    EXPECT_EQ(h[1]["name"].str(), "Strandhaus");  // renamed by the user: name stays
    EXPECT_EQ(h[1]["wasser_preis"].as_double(), 9.0);
    EXPECT_EQ(h[2]["strom_preis"].as_double(), 0.35);  // house 3 untouched
    EXPECT_TRUE(h[2]["strom_einkauf"].is_null());
    // The tax is cleared for all houses, including the third, which the price change skips.
    for (const auto& r : h) EXPECT_EQ(r["kurtaxe"].as_double(), 0);

    const auto b = q("SELECT * FROM bookings ORDER BY id");
    // The limit is the departure day: bookings leaving on 2025-03-01 or later lose the tax, while
    // a finished stay keeps the amount it was calculated with.
    EXPECT_EQ(b[0]["kurtaxe"].as_double(), 0);    // departs today
    EXPECT_EQ(b[1]["kurtaxe"].as_double(), 2.0);  // departed yesterday
    // A booking follows the new price only while it has the old default and no closing reading.
    EXPECT_EQ(b[0]["strom_preis"].as_double(), 0.6);
    EXPECT_EQ(b[1]["strom_preis"].as_double(), 0.35);  // has a departure reading
    EXPECT_EQ(b[2]["strom_preis"].as_double(), 0.40);  // own price
    EXPECT_EQ(b[0]["quelle"].str(), "manuell");
    EXPECT_TRUE(b[0]["pauschale"].is_null());
    EXPECT_EQ(b[0]["preismodell"].as_int(), 0);

    // The contact text splits at the dots, with or without spaces around them, and at the line
    // break. The two mail addresses move to the front; Tel. 1 and Fax 2 follow in their old order.
    EXPECT_EQ(wert("vermieter_kontakt"), "a@b.de\nc@d.de\nTel. 1\nFax 2");
}

TEST_F(StartDb, EinmaligeMigrationLaeuftNurEinmal) {
    init_db();
    // These statements put back values that a migration would change. The first start has already
    // set the markers, so the second must leave them all alone.
    ex("UPDATE houses SET name='Ferienhaus 1', strom_preis=0.35 WHERE id=1");
    ex("INSERT INTO bookings(house_id,guest_id,anreise,abreise,kurtaxe,gebucht_am) "
       "VALUES(1,1,'2025-03-01','2025-03-05',3,'2025-01-10')");
    ex("INSERT INTO documents(booking_id,art,nummer,datum,daten) "
       "VALUES(1,'rechnung','1','2025-02-01','{}')");
    ex("UPDATE settings SET value='Tel. 1 · x@y.de' WHERE key='vermieter_kontakt'");
    init_db();
    EXPECT_EQ(q1("SELECT name FROM houses WHERE id=1")->operator[](0).str(), "Ferienhaus 1");
    EXPECT_EQ(q1("SELECT strom_preis FROM houses WHERE id=1")->operator[](0).as_double(), 0.35);
    // This stay ends after today, so a second run of the tax migration would set the 3 to 0.
    EXPECT_EQ(q1("SELECT kurtaxe FROM bookings")->operator[](0).as_double(), 3);
    EXPECT_EQ(q1("SELECT datum FROM documents")->operator[](0).str(), "2025-02-01");
    EXPECT_EQ(wert("vermieter_kontakt"), "Tel. 1 · x@y.de");
}

TEST_F(StartDb, GeloeschteHaeuserKommenMitNeuenIdsWieder) {
    init_db();
    ex("DELETE FROM houses");
    // Default houses depend on the table being empty, not on a marker, so they come back here. The
    // DELETE does not reset the AUTOINCREMENT counter, which is why the new ids are 3 and 4, and
    // old bookings cannot attach to them.
    init_db();
    const auto h = q("SELECT id, name FROM houses ORDER BY id");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]["id"].as_int(), 3);
    EXPECT_EQ(h[1]["id"].as_int(), 4);
    EXPECT_EQ(h[0]["name"].str(), "Ferienhaus 1");
}

TEST_F(StartDb, KaputteDateiGibtDeutscheMeldungUndBleibtUnveraendert) {
    {
        // Plain text lacks the SQLite file header; the extra lines make the file longer than that
        // 100-byte header. The inner block closes the stream before init_db() opens the file.
        std::ofstream f(DB, std::ios::binary);
        f << "Das ist keine Datenbank, sondern ein Brief an die Gäste.\n";
        for (int i = 0; i < 200; ++i) f << "Zeile " << i << "\n";
    }
    const std::string vorher = datei_inhalt(DB);
    try {
        init_db();
        FAIL() << "kein Fehler";
    } catch (const Fehler& e) {
        // The message has to name the file, so the user can tell which one is unreadable.
        EXPECT_NE(std::string(e.what()).find(DB.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(datei_inhalt(DB), vorher);
}

TEST_F(StartDb, GeschuetzteSchritteLaufenWeiterUndKautionsMarke) {
    std::vector<std::string> reihenfolge;
    // A reference, so the steps set here are the ones init_db() calls. TearDown empties them
    // again, since they refer to a local vector.
    auto& s = A.start_schritte;
    s.texte_laden = [&] { reihenfolge.push_back("texte"); };
    s.kalender_dateien_schreiben = [&] {
        reihenfolge.push_back("kalender");
        throw std::runtime_error("Ordner fehlt");
    };
    s.nk_excel_import = [&] {
        reihenfolge.push_back("nk");
        throw std::runtime_error("kaputt");
    };
    // This step stays out of the expected order: it depends on the import before it, which throws.
    // The other steps still run.
    s.nk_personen_korrigieren = [&] { reihenfolge.push_back("personen"); };
    s.kautionen_anpassen = [&](std::string_view grund) {
        reihenfolge.push_back(std::string(grund));
        // The returned count goes into the marker text, giving 2025-03-01: 12 Buchungen.
        return std::size_t{12};
    };
    testing::internal::CaptureStdout();
    init_db();
    const std::string ausgabe = testing::internal::GetCapturedStdout();
    EXPECT_NE(ausgabe.find("Kalenderdateien konnten nicht geschrieben werden: Ordner fehlt"),
              std::string::npos);
    EXPECT_NE(ausgabe.find("Nebenkosten-Import fehlgeschlagen: kaputt"), std::string::npos);
    EXPECT_EQ(reihenfolge, (std::vector<std::string>{"texte", "kalender", "nk",
                                                     "Berechnung aus Ø Nebenkosten"}));
    EXPECT_EQ(wert("kaution_angepasst"), "2025-03-01: 12 Buchungen");

    // Once set, the adjustment is not run again; a failing one leaves no marker.
    reihenfolge.clear();
    init_db();
    // The three are texte, kalender and nk, which run on each start; the deposit step is held back
    // by its marker.
    EXPECT_EQ(reihenfolge.size(), 3u);
    // An empty marker counts as not done, so the step is due again. As it now throws, the value
    // stays empty and the next start can try once more.
    ex("UPDATE settings SET value='' WHERE key='kaution_angepasst'");
    s.kautionen_anpassen = [](std::string_view) -> std::size_t { throw std::runtime_error("x"); };
    testing::internal::CaptureStdout();
    init_db();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Kaution-Anpassung fehlgeschlagen: x"),
              std::string::npos);
    EXPECT_EQ(wert("kaution_angepasst"), "");
}
