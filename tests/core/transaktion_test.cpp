/*
 * Runs callables through transaktion() and checks what is left in the database afterwards: a
 * normal return commits and hands back the callable's value, and an exception undoes every
 * statement and still reaches the caller. Each test constructs a TempDaten before it creates table
 * x, and anzahl() counts the rows only once the transaction has ended. The last test lets several
 * threads check and insert at the same moment.
 */
#include "core/transaktion.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/hilfe/testdaten.hpp"

using namespace kern;

namespace {

int64_t anzahl() {
    return q1("SELECT COUNT(*) FROM x")->operator[](0).as_int();
}

}  // namespace

TEST(Transaktion, GibtErgebnisUndSchreibtFest) {
    testhilfe::TempDaten t;
    ex("CREATE TABLE x (id INTEGER PRIMARY KEY, name TEXT)");
    const int64_t id = transaktion([](sql::Connection& con) {
        EXPECT_TRUE(con.in_transaction());
        return con.execute("INSERT INTO x(name) VALUES('a')");
    });
    // x is empty, so the first INTEGER PRIMARY KEY is 1; the value is execute()'s result, passed
    // out through transaktion().
    EXPECT_EQ(id, 1);
    transaktion([](sql::Connection& con) { con.execute("INSERT INTO x(name) VALUES('b')"); });
    EXPECT_EQ(anzahl(), 2);
}

TEST(Transaktion, AusnahmeVerwirftAllesUndGehtWeiter) {
    testhilfe::TempDaten t;
    ex("CREATE TABLE x (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    EXPECT_THROW(transaktion([](sql::Connection& con) {
                     con.execute("INSERT INTO x(name) VALUES('a')");
                     throw std::runtime_error("Abbruch");
                 }),
                 std::runtime_error);
    // A failing statement after a good one: the good one goes too.
    EXPECT_THROW(transaktion([](sql::Connection& con) {
                     con.execute("INSERT INTO x(name) VALUES('b')");
                     // NULL breaks the NOT NULL rule on name, so row 'b' has to go with it.
                     con.execute("INSERT INTO x(name) VALUES(NULL)");
                 }),
                 sql::Error);
    EXPECT_EQ(anzahl(), 0);
    // The lock is free again.
    transaktion([](sql::Connection& con) { con.execute("INSERT INTO x(name) VALUES('c')"); });
    EXPECT_EQ(anzahl(), 1);
}

TEST(Transaktion, GleichzeitigePruefungenSchreibenNurEinmal) {
    testhilfe::TempDaten t;
    ex("CREATE TABLE x (id INTEGER PRIMARY KEY, name TEXT)");
    constexpr int N = 8;
    std::latch los(N);
    // -1 marks a thread whose transaction threw, 0 one that found the row and 1 the one that
    // inserted it. Each thread writes only its own element, so the vector needs no mutex.
    std::vector<int> geschrieben(N, -1);
    std::vector<std::jthread> faeden;
    for (int i = 0; i < N; ++i)
        faeden.emplace_back([&, i] {
            // No thread goes on until all 8 have arrived, which makes the check and the insert
            // really compete.
            los.arrive_and_wait();
            try {
                geschrieben[i] = transaktion([](sql::Connection& con) {
                    if (con.query_one("SELECT 1 FROM x WHERE name='einmal'")) return 0;
                    con.execute("INSERT INTO x(name) VALUES('einmal')");
                    return 1;
                });
            } catch (const std::exception&) {
            }
        });
    // Destroying a jthread joins it, so every result is in place before the sum reads geschrieben.
    faeden.clear();
    int summe = 0;
    for (int g : geschrieben) {
        EXPECT_NE(g, -1) << "a writer failed instead of waiting for the lock";
        summe += g;
    }
    EXPECT_EQ(summe, 1);
    EXPECT_EQ(anzahl(), 1);
}
