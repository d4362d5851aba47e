// Change detection of the database and the caches built on it: writes of other
// connections and other processes are seen, and so is a switch to another file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "core/nachlesen.hpp"
#include "core/start_db.hpp"
#include "core/transaktion.hpp"
#include "language/kontext.hpp"
#include "lib/web/request.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace {

// A write by another process, through the sqlite3 command-line program.
void fremd_schreiben(const std::string& sql) {
    const std::string befehl = "sqlite3 '" + kern::DB.string() + "' \"" + sql + "\"";
    ASSERT_EQ(std::system(befehl.c_str()), 0) << befehl;
}

TEST(Datenstand, AendertSichGenauBeiAenderungen) {
    testhilfe::TempDaten t;
    kern::init_db();
    const uint64_t a = kern::datenstand();
    EXPECT_NE(a, 0u);
    kern::q("SELECT * FROM settings");
    EXPECT_EQ(kern::datenstand(), a) << "reading changes nothing";

    kern::ex("UPDATE settings SET value='x' WHERE key='bank'");
    const uint64_t b = kern::datenstand();
    EXPECT_NE(b, a);
    {
        auto con = kern::db();
        con.execute("UPDATE settings SET value='y' WHERE key='bank'");
        EXPECT_EQ(kern::datenstand(), b) << "not committed yet";
        con.commit();
    }
    const uint64_t c = kern::datenstand();
    EXPECT_NE(c, b);
    fremd_schreiben("UPDATE settings SET value='z' WHERE key='bank'");
    const uint64_t d = kern::datenstand();
    EXPECT_NE(d, c);

    testhilfe::TempDaten andere;  // another file
    kern::init_db();
    EXPECT_NE(kern::datenstand(), d);
}

// The per-process caches of the settings and the house colours follow every write,
// whoever makes it.
TEST(Datenstand, ZwischengespeicherteWerteFolgenFremdenSchreibern) {
    testhilfe::TempDaten t;
    kern::init_db();
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "16");
    EXPECT_EQ(i18n::seiten_kontext().HF.size(), 2u);  // the two seeded houses

    fremd_schreiben(
        "UPDATE settings SET value='12' WHERE key='alter_grenze'; "
        "INSERT INTO houses(name) VALUES('Düne')");
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "12");
    EXPECT_EQ(kern::ALTER.load(), 12);
    const auto k = i18n::seiten_kontext();
    EXPECT_EQ(k.HF.size(), 3u);
    EXPECT_EQ(k.HF["3"]["name"], "Düne");

    auto con = kern::db();
    con.execute("UPDATE settings SET value='14' WHERE key='alter_grenze'");
    con.commit();
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "14");

    // inside a transaction its own uncommitted writes count
    con.script("BEGIN IMMEDIATE");
    {
        const kern::Bindung b(con);
        kern::ex("UPDATE settings SET value='15' WHERE key='alter_grenze'");
        EXPECT_EQ(kern::get_settings().at("alter_grenze"), "15");
    }
    con.rollback();
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "14");

    testhilfe::TempDaten andere;
    kern::init_db();
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "16");
}

// Within one request the database is checked once; the next request sees another
// process's write, and a commit of the request's own thread is seen at once.
TEST(Datenstand, EinePruefungJeAnfrage) {
    testhilfe::TempDaten t;
    kern::init_db();
    web::Request erste;
    {
        const web::CurrentRequestScope anfrage(&erste);
        EXPECT_EQ(kern::get_settings().at("alter_grenze"), "16");
        fremd_schreiben("UPDATE settings SET value='12' WHERE key='alter_grenze'");
        EXPECT_EQ(kern::get_settings().at("alter_grenze"), "16") << "one state per request";
    }
    web::Request zweite;
    const web::CurrentRequestScope anfrage(&zweite);
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "12");
    EXPECT_EQ(i18n::seiten_kontext().HF.size(), 2u);

    kern::ex("UPDATE settings SET value='14' WHERE key='alter_grenze'");
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "14");
    kern::transaktion(
        [](sql::Connection& con) { con.execute("INSERT INTO houses(name) VALUES('Düne')"); });
    EXPECT_EQ(i18n::seiten_kontext().HF.size(), 3u);
    {
        auto con = kern::db();
        con.execute("UPDATE settings SET value='13' WHERE key='alter_grenze'");
        con.commit();
    }
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "13");

    testhilfe::TempDaten andere;  // another file within the same request
    kern::init_db();
    EXPECT_EQ(kern::get_settings().at("alter_grenze"), "16");
}

// A cache told which bookings a commit changed misses none of them, however the rows went.
TEST(Nachlesen, MeldetJedeGeaenderteBuchung) {
    testhilfe::TempDaten t;
    kern::init_db();
    const kern::Bezuege bezuege = {{"bookings", kern::Bezug::buchung},
                                   {"positionen", kern::Bezug::kind}};
    const auto anlegen = [] {
        const int64_t g = kern::ex("INSERT INTO guests(name) VALUES('Jansen')");
        for (int i = 0; i < 3; ++i)
            kern::ex(
                "INSERT INTO bookings(id, house_id, guest_id, anreise, abreise) "
                "VALUES(?, 1, ?, '2024-05-01', '2024-05-04')",
                {10 + i, g});
    };
    struct Fall {
        const char* was;
        std::function<void()> schreiben;
        std::set<int64_t> gemeldet;  // empty: everything to be read again
    };
    const std::vector<Fall> faelle = {
        {"eine geändert", [] { kern::ex("UPDATE bookings SET kinder=1 WHERE id=11"); }, {11}},
        {"eine gelöscht", [] { kern::ex("DELETE FROM bookings WHERE id=12"); }, {12}},
        {"alle gelöscht, ohne WHERE", [] { kern::ex("DELETE FROM bookings"); }, {10, 11, 12}},
        {"Position einer Buchung",
         [] {
             kern::ex(
                 "INSERT INTO positionen(booking_id, typ, text, menge, preis) "
                 "VALUES(10, 'zuschlag', 'Boot', 1, 5)");
         },
         {10}},
        {"anderes Programm",
         [] { fremd_schreiben("UPDATE bookings SET kinder=2 WHERE id=10"); },
         {}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        kern::ex("DELETE FROM positionen WHERE true");
        kern::ex("DELETE FROM bookings WHERE true");
        anlegen();
        const kern::Lesestand vorher = kern::nachzulesen({}, bezuege).neu;
        f.schreiben();
        const kern::Nachzulesen n = kern::nachzulesen(vorher, bezuege);
        EXPECT_EQ(n.alles, f.gemeldet.empty());
        if (!n.alles) {
            EXPECT_EQ(n.buchungen, f.gemeldet);
        }
    }
}

}  // namespace
