/*
 * Exercises the SQLite wrapper against a real database in a temporary data folder that each test
 * sets up first. Statements go either through ex, q and q1, which need no connection from the
 * caller, or through a connection from db(), whose work lasts only after a commit. Failures are
 * expected as sql::Error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/datenbank.hpp"
#include "tests/hilfe/testdaten.hpp"

using namespace kern;

TEST(Datenbank, ErsteVerbindungLegtDateiOhneFremdrechteAn) {
    testhilfe::TempDaten t;
    { auto con = db(); }
    struct stat st {};
    ASSERT_EQ(stat(DB.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(Datenbank, ZugriffeNachNameUndPosition) {
    testhilfe::TempDaten t;
    ex("CREATE TABLE x (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, wert REAL)");
    EXPECT_FALSE(q1("SELECT * FROM x").has_value());
    const auto a = ex("INSERT INTO x(name, wert) VALUES(?,?)", {"a", 1.5});
    const auto b = ex("INSERT INTO x(name, wert) VALUES(?,?)", {"b", nullptr});
    // Row 2 has the highest id when it is deleted; without AUTOINCREMENT SQLite would hand out 2
    // again.
    ex("DELETE FROM x WHERE id=?", {b});
    const auto c = ex("INSERT INTO x(name, wert) VALUES(?,?)", {"c", 2});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 3);  // ids are never reused

    const auto r = q1("SELECT id, name, wert FROM x ORDER BY id DESC");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["name"].str(), "c");
    EXPECT_EQ((*r)[1].str(), (*r)["name"].str());
    EXPECT_DOUBLE_EQ((*r)["wert"].as_double(), 2.0);
    EXPECT_TRUE((*r)["fehlt"].is_null());
    EXPECT_EQ(q("SELECT * FROM x").size(), 2u);
}

TEST(Datenbank, FehlgeschlagenesExLaesstNichtsZurueck) {
    testhilfe::TempDaten t;
    ex("CREATE TABLE x (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    EXPECT_THROW(ex("INSERT INTO x(name) VALUES(?)", {nullptr}), sql::Error);
    EXPECT_THROW(q("SELECT nix FROM x"), sql::Error);
    EXPECT_TRUE(q("SELECT * FROM x").empty());
}

TEST(Datenbank, ArbeitOhneCommitWirdVerworfen) {
    testhilfe::TempDaten t;
    ex("CREATE TABLE x (id INTEGER PRIMARY KEY, name TEXT)");
    {
        auto con = db();
        // The INSERT opens a transaction by itself; leaving the block without commit() discards
        // the row with the connection.
        con.execute("INSERT INTO x(name) VALUES('a')");
        EXPECT_TRUE(con.in_transaction());
        // A second connection does not see the open work.
        EXPECT_TRUE(q("SELECT * FROM x").empty());
    }
    EXPECT_TRUE(q("SELECT * FROM x").empty());
}

TEST(Datenbank, ParameterAnzahlMussPassen) {
    testhilfe::TempDaten t;
    // SQLite would read the unbound second placeholder as NULL, so the wrapper has to compare the
    // counts itself.
    EXPECT_THROW(q("SELECT ?, ?", {1}), sql::Error);
}

TEST(Datenbank, GanzzahlAusKommazahlNurImWertebereich) {
    testhilfe::TempDaten t;
    // A double outside the 64-bit range gives the fallback, here -1: 1e19 exceeds about 9.22e18,
    // and 1e999 is infinity. The lower bound -2^63 is still allowed, and fractions are cut toward
    // zero, so -2.9 gives -2.
    const auto r = q1("SELECT 1e19, -1e19, 9.2e18, -9223372036854775808.0, 2.9, -2.9, 1e999");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].as_int(-1), -1);
    EXPECT_EQ((*r)[1].as_int(-1), -1);
    EXPECT_EQ((*r)[2].as_int(-1), 9200000000000000000);
    EXPECT_EQ((*r)[3].as_int(-1), INT64_MIN);
    EXPECT_EQ((*r)[4].as_int(-1), 2);
    EXPECT_EQ((*r)[5].as_int(-1), -2);
    EXPECT_EQ((*r)[6].as_int(-1), -1);
}
