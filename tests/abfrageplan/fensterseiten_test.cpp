// Pages that show a window of the history read it through indexes: every SELECT a page runs
// is recorded and its query plan may search, but never scan, the tables that grow with the
// years. Plans without statistics do not depend on the number of rows, so a small history
// shows what a large one would do.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench/zehn_jahre.hpp"
#include "core/datenbank.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/text/regex.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

std::mutex gelesen_mutex;
std::set<std::string> gelesen;

int aufzeichnen(unsigned, void*, void* p, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
    if (!sql) return 0;
    std::lock_guard lock(gelesen_mutex);
    gelesen.insert(sql);
    return 0;
}

// Every connection the program opens reports the statements it runs.
int verfolgen(sqlite3* con, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(con, SQLITE_TRACE_STMT, aufzeichnen, nullptr);
    return SQLITE_OK;
}

struct Umgebung : testhilfe::WebUmgebungAm {
    Umgebung() : testhilfe::WebUmgebungAm("abfrageplan", starter::registrierungen(), 2025, 6, 15) {}
    void SetUp() override {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(verfolgen));
        testhilfe::WebUmgebungAm::SetUp();
    }
    void TearDown() override {
        testhilfe::WebUmgebungAm::TearDown();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(verfolgen));
    }
};
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

// The tables that grow with every season.
const std::set<std::string> WACHSEND = {"bookings",      "guests", "documents", "positionen",
                                        "teilzahlungen", "kasse",  "blocks"};

// Which table each name after FROM or JOIN stands for.
std::map<std::string, std::string> tabellen_namen(const std::string& sql) {
    static const text::Regex von(
        "(?i)\\b(?:FROM|JOIN)\\s+([A-Za-z_]+)(?:\\s+(?:AS\\s+)?([A-Za-z_]+))?");
    static const std::set<std::string> KEIN_NAME = {
        "WHERE", "JOIN",  "LEFT",    "INNER", "CROSS",  "ON",     "GROUP",  "ORDER",    "LIMIT",
        "USING", "UNION", "NATURAL", "OUTER", "HAVING", "WINDOW", "EXCEPT", "INTERSECT"};
    std::map<std::string, std::string> namen;
    for (const auto& m : von.finditer(sql)) {
        const std::string tabelle(m.group(1));
        namen[tabelle] = tabelle;
        if (m.matched(2)) {
            std::string alias(m.group(2));
            std::string gross = alias;
            for (char& c : gross)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (!KEIN_NAME.count(gross)) namen[alias] = tabelle;
        }
    }
    return namen;
}

// The plan lines that read a growing table from end to end. Parameters stay unbound: the
// plan does not depend on their values.
std::vector<std::string> volle_lesungen(sqlite3* con, const std::string& sql) {
    std::vector<std::string> out;
    const auto namen = tabellen_namen(sql);
    static const text::Regex scan("^SCAN (\\w+)");
    sqlite3_stmt* roh = nullptr;
    const std::string plan = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(con, plan.c_str(), -1, &roh, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(con) << "\n  in " << sql;
        return out;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(roh, sqlite3_finalize);
    while (sqlite3_step(roh) == SQLITE_ROW) {
        const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(roh, 3));
        const auto m = scan.search(detail);
        if (!m) continue;
        const std::string name(m->group(1));
        const auto it = namen.find(name);
        const std::string tabelle = it == namen.end() ? name : it->second;
        if (WACHSEND.count(tabelle)) out.push_back(detail);
    }
    return out;
}

struct Fenster {
    const char* name;
    std::string pfad;
};
void PrintTo(const Fenster& f, std::ostream* os) {
    *os << f.pfad;
}

class Fensterseiten : public ::testing::TestWithParam<Fenster> {
  protected:
    static void SetUpTestSuite() {
        bench_hilfe::zehn_jahre_fuellen(text::Date{2025, 6, 15}, 300);
        bench_hilfe::sperren_und_kasse_fuellen(text::Date{2025, 6, 15});
    }
};

TEST_P(Fensterseiten, LesenNurUeberIndizes) {
    const auto bid = kern::q1(
                         "SELECT MIN(id) FROM bookings WHERE anreise>='2025-05-01' "
                         "AND status='bestaetigt'")
                         ->
                         operator[](0)
                         .str();
    std::string pfad = GetParam().pfad;
    if (const size_t p = pfad.find("{bid}"); p != std::string::npos) pfad.replace(p, 5, bid);
    {
        std::lock_guard lock(gelesen_mutex);
        gelesen.clear();
    }
    testhilfe::Browser b(umgebung->port());
    ASSERT_EQ(b.get(pfad).status, 200) << pfad;
    std::set<std::string> abfragen;
    {
        std::lock_guard lock(gelesen_mutex);
        abfragen = gelesen;
    }
    auto con = sql::Connection::open(kern::DB);
    int gelesene = 0;
    for (const std::string& sql : abfragen) {
        const std::string anfang = sql.substr(sql.find_first_not_of(" \n\t"), 6);
        if (anfang != "SELECT" && anfang.substr(0, 4) != "WITH") continue;
        ++gelesene;
        for (const std::string& z : volle_lesungen(con.handle(), sql))
            ADD_FAILURE() << z << "\n  in " << sql;
    }
    EXPECT_GT(gelesene, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Seiten, Fensterseiten,
    ::testing::Values(
        Fenster{"start", "/"}, Fenster{"tag", "/kalender?ansicht=tag"},
        Fenster{"woche", "/kalender?ansicht=woche"}, Fenster{"monat", "/kalender?ansicht=monat"},
        Fenster{"jahr", "/kalender?ansicht=jahr"}, Fenster{"buchung", "/buchung/{bid}"},
        Fenster{"buchungsblatt", "/buchung/{bid}/uebersicht.pdf"},
        Fenster{"kasse_monat", "/kasse?monat=2024-07"},
        Fenster{"kasse_jahr", "/kasse/jahr?jahr=2024"}, Fenster{"einstellungen", "/einstellungen"},
        Fenster{"zahlungen", "/zahlungen"}, Fenster{"nebenkosten", "/nebenkosten?ansicht=offen"},
        Fenster{"statistik_jahr", "/statistik/nebenkosten?jahr=2024"},
        Fenster{"jahresuebersicht", "/jahresuebersicht.pdf?jahr=2024"}),
    [](const ::testing::TestParamInfo<Fenster>& i) { return std::string(i.param.name); });

// The bookings list counts all folders from one small index read in guest order, and reads
// the rows of a short folder through an index, not along all stays.
TEST(Buchungsliste, ZaehltAusDemIndexUndLiestNurDenOrdner) {
    for (const char* ordner : {"aktuell", "storniert"}) {
        {
            std::lock_guard lock(gelesen_mutex);
            gelesen.clear();
        }
        testhilfe::Browser b(umgebung->port());
        ASSERT_EQ(b.get(std::string("/buchungen?ordner=") + ordner).status, 200);
        std::set<std::string> abfragen;
        {
            std::lock_guard lock(gelesen_mutex);
            abfragen = gelesen;
        }
        auto con = sql::Connection::open(kern::DB);
        bool gezaehlt = false;
        for (const std::string& sql : abfragen) {
            if (sql.find("COUNT(") != std::string::npos &&
                sql.find("FROM bookings b") != std::string::npos)
                gezaehlt = true;
            for (const std::string& z : volle_lesungen(con.handle(), sql))
                if (z != "SCAN b USING COVERING INDEX bookings_ordner")
                    ADD_FAILURE() << ordner << ": " << z << "\n  in " << sql;
        }
        EXPECT_TRUE(gezaehlt) << ordner;
    }
}

}  // namespace
