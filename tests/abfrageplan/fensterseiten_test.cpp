// Pages that show a window of the history read it through indexes: every SELECT a page runs
// is recorded and its query plan may search, but never scan, the tables that grow with the
// years. Plans without statistics do not depend on the number of rows, so a small history
// shows what a large one would do.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bench/zehn_jahre.hpp"
#include "calendar_feeds/ical_export.hpp"
#include "core/datenbank.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/text/regex.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

std::mutex gelesen_mutex;
std::set<std::string> gelesen;
// The virtual machine steps of each statement text, summed over its runs.
std::map<std::string, long long> schritte;

int aufzeichnen(unsigned art, void*, void* p, void*) {
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    const char* sql = sqlite3_sql(stmt);
    if (!sql) return 0;
    std::lock_guard lock(gelesen_mutex);
    if (art == SQLITE_TRACE_STMT)
        gelesen.insert(sql);
    else
        schritte[sql] += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
}

// Every connection the program opens reports the statements it runs and, once each has
// finished, how far it stepped.
int verfolgen(sqlite3* con, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(con, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, aufzeichnen, nullptr);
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

// Ten years of stays up to a season ahead of 15 June 2025, once for every suite here.
void zehn_jahre() {
    static const bool gefuellt = [] {
        bench_hilfe::zehn_jahre_fuellen(text::Date{2025, 6, 15}, 300);
        bench_hilfe::sperren_und_kasse_fuellen(text::Date{2025, 6, 15});
        return true;
    }();
    (void)gefuellt;
}

class Fensterseiten : public ::testing::TestWithParam<Fenster> {
  protected:
    static void SetUpTestSuite() { zehn_jahre(); }
};

// The path with a confirmed stay of this season for {bid}.
std::string pfad_von(const Fenster& f) {
    const auto bid = kern::q1(
                         "SELECT MIN(id) FROM bookings WHERE anreise>='2025-05-01' "
                         "AND status='bestaetigt'")
                         ->
                         operator[](0)
                         .str();
    std::string pfad = f.pfad;
    if (const size_t p = pfad.find("{bid}"); p != std::string::npos) pfad.replace(p, 5, bid);
    return pfad;
}

// Scans that stop at their limit: the booking form asks only whether the guests are more
// than its choice lists.
const std::vector<std::string> BEGRENZT = {"FROM (SELECT 1 FROM guests LIMIT ?)"};

// From the second view on: the first may fill a cache that the page keeps, once.
TEST_P(Fensterseiten, LesenNurUeberIndizes) {
    const std::string pfad = pfad_von(GetParam());
    testhilfe::Browser b(umgebung->port());
    ASSERT_EQ(b.get(pfad).status, 200) << pfad;
    {
        std::lock_guard lock(gelesen_mutex);
        gelesen.clear();
    }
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
        if (std::any_of(BEGRENZT.begin(), BEGRENZT.end(),
                        [&](const std::string& b) { return sql.find(b) != std::string::npos; }))
            continue;
        for (const std::string& z : volle_lesungen(con.handle(), sql))
            ADD_FAILURE() << z << "\n  in " << sql;
    }
    EXPECT_GT(gelesene, 0);
}

const std::vector<Fenster> FENSTER = {{"start", "/"},
                                      {"tag", "/kalender?ansicht=tag"},
                                      {"woche", "/kalender?ansicht=woche"},
                                      {"monat", "/kalender?ansicht=monat"},
                                      {"jahr", "/kalender?ansicht=jahr"},
                                      {"buchung", "/buchung/{bid}"},
                                      {"buchungsblatt", "/buchung/{bid}/uebersicht.pdf"},
                                      {"kasse_monat", "/kasse?monat=2024-07"},
                                      {"kasse_jahr", "/kasse/jahr?jahr=2024"},
                                      {"einstellungen", "/einstellungen"},
                                      {"zahlungen", "/zahlungen"},
                                      {"nebenkosten", "/nebenkosten?ansicht=offen"},
                                      {"nebenkosten_jahr", "/nebenkosten?ansicht=jahr&jahr=2024"},
                                      {"buchung_neu", "/buchung/neu"},
                                      {"buchung_bearbeiten", "/buchung/{bid}/bearbeiten"},
                                      {"statistik_jahr", "/statistik/nebenkosten?jahr=2024"},
                                      {"jahresuebersicht", "/jahresuebersicht.pdf?jahr=2024"},
                                      {"housekeeping", "/housekeeping"},
                                      {"export_jahr", "/buchungen/export?jahr=2024"}};

INSTANTIATE_TEST_SUITE_P(Seiten, Fensterseiten, ::testing::ValuesIn(FENSTER),
                         [](const ::testing::TestParamInfo<Fenster>& i) {
                             return std::string(i.param.name);
                         });

// The bookings list counts all folders from one small index read in guest order, and reads
// the rows of a short folder through an index, not along all stays.
TEST(Buchungsliste, ZaehltAusDemIndexUndLiestNurDenOrdner) {
    for (const char* ordner : {"aktuell", "storniert"}) {
        // a change: the counts kept from the view before are read anew
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ordnerprobe',?)", {ordner});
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

// The steps each statement of a page takes, from its second call on: the first may fill
// caches that the page keeps.
std::map<std::string, long long> schritte_von(const std::string& pfad) {
    testhilfe::Browser b(umgebung->port());
    EXPECT_EQ(b.get(pfad).status, 200) << pfad;
    {
        std::lock_guard lock(gelesen_mutex);
        schritte.clear();
    }
    EXPECT_EQ(b.get(pfad).status, 200) << pfad;
    std::lock_guard lock(gelesen_mutex);
    return schritte;
}

// Every row of `tabelle` dated before 15 June 2025 (`datum` names the date) once more,
// eleven years earlier: each date (an ISO text at the start of a value) moves back, so the
// copies form an older, completed decade before the one shown.
void frueher_wiederholen(const std::string& tabelle, const std::string& datum) {
    std::string spalten, werte;
    for (const auto& c : kern::q("SELECT name FROM pragma_table_info(?)", {tabelle})) {
        const std::string n = c[0].str();
        if (n == "id") continue;
        spalten += (spalten.empty() ? "" : ",") + n;
        werte += (werte.empty() ? "" : ",") +
                 ("CASE WHEN typeof(" + n + ")='text' AND " + n +
                  " GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN date(substr(" + n +
                  ",1,10),'-11 years')||substr(" + n + ",11) ELSE " + n + " END");
    }
    kern::ex("INSERT INTO " + tabelle + "(" + spalten + ") SELECT " + werte + " FROM " + tabelle +
             " WHERE " + datum + "<'2025-06-15'");
}

// A page that shows a window reads as much with twenty years behind it as with ten: a
// statement that walks an index along the whole history (a search on a column that most
// rows share, a range open towards the past) passes a look at the plan, but not this.
// What a page shows over the whole history by its nature: the booking page compares the
// stay's consumption with every other metered stay of its house.
const std::vector<std::string> GANZE_GESCHICHTE = {
    "FROM bookings WHERE status!='storniert' AND strom_ende IS NOT NULL"};

class Geschichte : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { zehn_jahre(); }
};

TEST_F(Geschichte, FensterLesenMitDoppelterNichtMehr) {
    std::map<std::string, std::map<std::string, long long>> vorher;
    for (const Fenster& f : FENSTER) vorher[f.name] = schritte_von(pfad_von(f));
    std::map<std::string, long long> hoechste_id;
    const std::map<std::string, std::string> tabellen = {
        {"bookings", "abreise"}, {"blocks", "abreise"}, {"kasse", "datum"}};
    for (const auto& [t, datum] : tabellen) {
        hoechste_id[t] = kern::q1("SELECT MAX(id) FROM " + t)->operator[](0).as_int();
        frueher_wiederholen(t, datum);
    }
    for (const Fenster& f : FENSTER) {
        const auto& alt = vorher[f.name];
        for (const auto& [sql, n] : schritte_von(pfad_von(f))) {
            if (std::any_of(GANZE_GESCHICHTE.begin(), GANZE_GESCHICHTE.end(),
                            [&](const std::string& g) { return sql.find(g) != std::string::npos; }))
                continue;
            const auto it = alt.find(sql);
            const long long a = it == alt.end() ? 0 : it->second;
            // a statement may read a row per year (the year choices), not a row per stay
            EXPECT_LE(n, a + a / 4 + 2000)
                << f.name << ": " << a << " -> " << n << " steps\n  in " << sql;
        }
    }
    for (const auto& [t, datum] : tabellen)
        kern::ex("DELETE FROM " + t + " WHERE id>?", {hoechste_id[t]});
}

// The calendar feeds carry the stays from 60 days ago on: each house's own and all houses'
// at once read them through indexes, and as much with twenty years behind them as with ten.
TEST_F(Geschichte, KalenderLesenMitDoppelterNichtMehr) {
    const kern::Rows haeuser = kern::q("SELECT id, name FROM houses ORDER BY id");
    ASSERT_GE(haeuser.size(), 2u);
    const int64_t haus = haeuser[1]["id"].as_int();
    // What each feed reads: the statements, and their steps.
    const auto lesen = [&] {
        {
            std::lock_guard lock(gelesen_mutex);
            schritte.clear();
        }
        std::string kalender = ical::build_ical(haus);
        const auto alle = ical::alle_kalender(haeuser);
        EXPECT_EQ(alle.at(haus), kalender);
        std::lock_guard lock(gelesen_mutex);
        return schritte;
    };
    {
        std::lock_guard lock(gelesen_mutex);
        gelesen.clear();
    }
    const auto vorher = lesen();
    std::set<std::string> abfragen;
    {
        std::lock_guard lock(gelesen_mutex);
        abfragen = gelesen;
    }
    auto con = sql::Connection::open(kern::DB);
    for (const std::string& sql : abfragen)
        if (sql.find("FROM bookings") != std::string::npos)
            for (const std::string& z : volle_lesungen(con.handle(), sql))
                ADD_FAILURE() << z << "\n  in " << sql;

    const int64_t hoechste = kern::q1("SELECT MAX(id) FROM bookings")->operator[](0).as_int();
    frueher_wiederholen("bookings", "abreise");
    for (const auto& [sql, n] : lesen()) {
        const auto it = vorher.find(sql);
        const long long a = it == vorher.end() ? 0 : it->second;
        EXPECT_LE(n, a + a / 4 + 2000) << a << " -> " << n << " steps\n  in " << sql;
    }
    kern::ex("DELETE FROM bookings WHERE id>?", {hoechste});
}

}  // namespace
