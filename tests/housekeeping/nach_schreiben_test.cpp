// After a save the cleaning plan shows what the save moved, though it keeps the houses the
// save left alone.
#include <gtest/gtest.h>

#include <functional>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "housekeeping/daten.hpp"
#include "tests/housekeeping/umgebung.hpp"

namespace {

using namespace hktest;

// One line per stay and per cleaning, each with its house, for March 2025.
std::string maerz() {
    std::string out;
    for (const auto& h : housekeeping::housekeeping_daten(text::Date{2025, 3, 1},
                                                          text::Date{2025, 3, 31}, "", false)) {
        // The house name leads each line, so a search for one line also proves which house it
        // belongs to.
        for (const auto& a : h.aufenthalte)
            out += h.name + " S " + a.gast + " " + a.anreise.iso() + ".." + a.abreise.iso() + "\n";
        for (const auto& r : h.reinigung) out += h.name + " R " + r.datum.iso() + "\n";
    }
    return out;
}

// The same read afresh, past every kept stay.
std::string maerz_frisch() {
    auto con = kern::db();
    con.script("BEGIN");
    // This must live until maerz() has returned. Locals are destroyed in reverse order after the
    // result is built, so it also goes before the connection it was made from.
    const kern::Bindung frisch(con);
    return maerz();
}

}  // namespace

// Every case starts from the same two stays, reads the plan, makes one write and reads again.
// Ben's stay in Düne is never written to and has to appear both times.
TEST(PlanNachSchreiben, ZeigtWasSichAenderteUndBehaeltDenRest) {
    struct Fall {
        const char* was;
        std::function<void(int64_t a, int64_t haus_b)> schreiben;
        std::string neu;  // a line the plan shows afterwards
    };
    const std::vector<Fall> faelle = {
        {"Abreise von A",
         [](int64_t a, int64_t) {
             // The cleaning falls on the departure day, so moving the departure from the 5th to
             // the 6th must move it too.
             kern::ex("UPDATE bookings SET abreise='2025-03-06' WHERE id=?", {a});
         },
         "Möwe R 2025-03-06\n"},
        {"A in ein anderes Haus",
         [](int64_t a, int64_t haus_b) {
             // The stay changes house without changing its dates, so the plans of both houses are
             // affected.
             kern::ex("UPDATE bookings SET house_id=? WHERE id=?", {haus_b, a});
         },
         "Düne S Anna 2025-03-01..2025-03-05\n"},
        {"Gast von A",
         [](int64_t, int64_t) { kern::ex("UPDATE guests SET name='Anna Berg' WHERE name='Anna'"); },
         "Möwe S Anna Berg 2025-03-01..2025-03-05\n"},
        {"Sperre nach A",
         [](int64_t, int64_t) {
             // The callback is not given the id of A's house, so it is looked up by name.
             const int64_t haus_a =
                 (*kern::q1("SELECT id FROM houses WHERE name='Möwe'"))["id"].as_int();
             // The block begins on A's departure day, the 5th, and so extends the stay: the
             // cleaning moves to the block's end on the 8th.
             buchung(haus_a, gast("Blockierung"), "2025-03-05", "2025-03-08");
         },
         "Möwe R 2025-03-08\n"},
        {"Haus von A",
         [](int64_t, int64_t) {
             kern::ex("UPDATE houses SET name='Möwe am Deich' WHERE name='Möwe'");
         },
         "Möwe am Deich S Anna 2025-03-01..2025-03-05\n"},
        {"A von einer fremden Verbindung",
         [](int64_t a, int64_t) {
             // This write goes through a connection of its own rather than kern::ex, and needs its
             // own commit before the plan can see it.
             auto con = sql::Connection::open(kern::DB);
             con.execute("UPDATE bookings SET anreise='2025-03-02' WHERE id=?", {a});
             con.commit();
         },
         "Möwe S Anna 2025-03-02..2025-03-05\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        leeren();
        const int64_t haus_a = haus("Möwe"), haus_b = haus("Düne");
        const int64_t a = buchung(haus_a, gast("Anna"), "2025-03-01", "2025-03-05");
        buchung(haus_b, gast("Ben"), "2025-03-10", "2025-03-15");
        // The read before the write matters: without it no stay would have been kept yet, and the
        // second read could not be caught showing an old one.
        const std::string vorher = maerz();
        ASSERT_NE(vorher.find("Düne S Ben 2025-03-10..2025-03-15\n"), std::string::npos) << vorher;

        f.schreiben(a, haus_b);
        const std::string nachher = maerz();
        EXPECT_NE(nachher.find(f.neu), std::string::npos) << nachher;
        EXPECT_NE(nachher.find("Düne S Ben 2025-03-10..2025-03-15\n"), std::string::npos);
        // The searches above find only expected lines. Comparing with the fresh read also catches
        // leftovers, such as the old departure standing beside the new one.
        EXPECT_EQ(nachher, maerz_frisch());
    }
}
