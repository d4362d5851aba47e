// The start-up takeovers on a ten-year history: 10 houses, 1,000 portal stays with placeholder
// guests, a list of 4,000 bookings (1,000 of them supplements) with 2,500 guests, 4,000 utility
// bills; and a start with every marker set.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "core/start_db.hpp"
#include "lib/text/date.hpp"
#include "takeover/buchungen.hpp"
#include "takeover/mail_einrichtung.hpp"
#include "takeover/nebenkosten.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Builds the history once and keeps two copies of the database, from which the benchmarks restore
// the state they need. The import changes the database, so without the copies a second pass would
// find the work already done.
struct Vorrat {
    fs::path ordner;
    fs::path leer, gebucht;  // database before the list, and after it

    Vorrat() {
        std::string muster = (fs::temp_directory_path() / "tavelund-uebernahme-XXXXXX").string();
        ordner = ::mkdtemp(muster.data());
        // The three paths must point at the temporary folder before `init_db`, which would
        // otherwise work on the program's own data.
        kern::BASE = ordner;
        kern::DATEN_DIR = ordner;
        kern::DB = ordner / "buchungen.db";
        kern::init_db();
        sql::Connection con = kern::db();
        // Removes whatever houses `init_db` may have created, so that just the ten below exist.
        // Their ids need not start at 1, which is why they are collected in `haus_id` and looked
        // up by `haus - 1`.
        con.execute("DELETE FROM houses");
        std::vector<int64_t> haus_id;
        for (int h = 1; h <= 10; ++h)
            haus_id.push_back(
                con.execute("INSERT INTO houses(name, preis_nacht, endreinigung) VALUES(?, 90, 50)",
                            {"Haus " + std::to_string(h)}));
        Json gaeste = Json::array(), buchungen = Json::array(), bills = Json::array();
        const text::Date start{2015, 1, 1};
        for (int i = 0; i < 4000; ++i) {
            const int haus = 1 + i % 10;
            // Ten records in a row share a date, one per house; the next ten begin 9 days later.
            // With stays of 7 nights no house is booked twice at a time. Record 23 is house 4 from
            // 2015-01-19 to 2015-01-26, and the last ten arrive on 2024-10-31.
            const text::Date an = start.plus_days((i / 10) * 9);
            const std::string a = an.iso(), b = an.plus_days(7).iso();
            // Numbers repeat after 2500, so guests 0 to 1499 have two bookings and the rest one:
            // records 3 and 2503 both belong to guest 3.
            const int g = i % 2500;
            const std::string name = "Gast " + std::to_string(g) + " Muster";
            // These stays have the same house and dates as the list's record, so the import meets
            // a booking that already exists and supplements it.
            if (i < 1000) {
                // the portal's stay of this record, with a placeholder guest
                const int64_t pg = con.execute(
                    "INSERT INTO guests(name, notizen) VALUES(?, 'Aus Micazu-Kalender angelegt – "
                    "Kontaktdaten bitte ergänzen.')",
                    {"Micazu-Gast " + a});
                con.execute(
                    "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, quelle) "
                    "VALUES(?,?,?,?,'bestaetigt','micazu')",
                    {haus_id[haus - 1], pg, a, b});
            }
            // Each guest enters the list once, at the first record that uses the number. The key
            // is the name in lower case and ties the bookings to the guest.
            if (i < 2500)
                gaeste.push_back({{"key", "gast " + std::to_string(g) + " muster"},
                                  {"name", name},
                                  {"email", "gast" + std::to_string(g) + "@example.org"}});
            // One record in fifty is cancelled (7, 57, 107 and so on), 80 in all.
            buchungen.push_back({{"haus", "Haus " + std::to_string(haus)},
                                 {"key", "gast " + std::to_string(g) + " muster"},
                                 {"name", name},
                                 {"anreise", a},
                                 {"abreise", b},
                                 {"status", i % 50 == 7 ? "storniert" : "bestaetigt"},
                                 {"personen", 2 + i % 3},
                                 {"betrag", 700 + i % 300},
                                 {"nr", i + 1}});
            // House and dates repeat those of the booking, which is what a bill can be matched by.
            // Each bill has 100 units of electricity and 4 of water.
            bills.push_back({{"haus", "Haus " + std::to_string(haus)},
                             {"anreise", a},
                             {"abreise", b},
                             {"nr", i + 1},
                             {"nka", 5000 + i},
                             {"personen", 3},
                             {"strom_start", 1000 + i},
                             {"strom_ende", 1100 + i},
                             {"strom_preis", 0.4},
                             {"wasser_start", 10},
                             {"wasser_ende", 14},
                             {"wasser_preis", 5},
                             {"kaution", 200},
                             {"erledigt", true},
                             {"gesamt", 123.45}});
        }
        // The copies below are made from the file, so the rows must be committed first.
        con.commit();
        // Both JSON files are closed at the end of their statements, before the import below can
        // read them.
        std::ofstream(ordner / "excel_buchungen.json")
            << Json{{"gaeste", gaeste}, {"buchungen", buchungen}}.dump();
        std::ofstream(ordner / "nk_excel.json") << Json{{"abrechnungen", bills}}.dump();
        // "leer" still holds the houses and the 1,000 portal stays; only the list is not yet taken
        // over.
        leer = ordner / "leer.db";
        fs::copy_file(kern::DB, leer);
        uebernahme::excel_buchungen_import();
        gebucht = ordner / "gebucht.db";
        fs::copy_file(kern::DB, gebucht);
    }
    // The error code overload keeps a failed deletion from throwing out of the destructor.
    ~Vorrat() {
        std::error_code ec;
        fs::remove_all(ordner, ec);
    }
    // Replaces the working database as a whole. The settings table lies in it too, so the
    // takeovers' markers go back to the state of the copy.
    void einsetzen(const fs::path& db) const {
        fs::copy_file(db, kern::DB, fs::copy_options::overwrite_existing);
    }
};

Vorrat& vorrat() {
    static Vorrat v;
    return v;
}

void BM_Buchungsliste(benchmark::State& state) {
    const Vorrat& v = vorrat();
    for (auto _ : state) {
        state.PauseTiming();
        // Restored outside the timing on each pass, so that each import does the full work.
        v.einsetzen(v.leer);
        state.ResumeTiming();
        uebernahme::excel_buchungen_import();
    }
    // The import's own entry in the settings becomes the label, which shows beside the time what
    // the last pass recorded.
    const auto r = kern::q1("SELECT value FROM settings WHERE key='excel_buchungen_import'");
    state.SetLabel((*r)[0].str());
}

void BM_NebenkostenUndPersonen(benchmark::State& state) {
    const Vorrat& v = vorrat();
    for (auto _ : state) {
        state.PauseTiming();
        // Starts from the state after the booking list, so that the bills meet their bookings.
        v.einsetzen(v.gebucht);
        state.ResumeTiming();
        uebernahme::nk_excel_import();
        uebernahme::nk_personen_korrigieren();
    }
    const auto r = kern::q1("SELECT value FROM settings WHERE key='nk_excel_import'");
    state.SetLabel((*r)[0].str());
}

void BM_AlleMarkenGesetzt(benchmark::State& state) {
    const Vorrat& v = vorrat();
    v.einsetzen(v.gebucht);
    // These two run once untimed and the booking list is already in the copy, so the loop measures
    // calls that find their work done. The database is not restored between passes, since that
    // would bring the markers back to unset.
    uebernahme::nk_excel_import();
    uebernahme::nk_personen_korrigieren();
    for (auto _ : state) {
        uebernahme::mail_einrichtung_uebernehmen();
        uebernahme::excel_buchungen_import();
        uebernahme::nk_excel_import();
        uebernahme::nk_personen_korrigieren();
    }
}

// The number of passes is fixed because each one needs a fresh copy of the database that the
// reported time does not show.
BENCHMARK(BM_Buchungsliste)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NebenkostenUndPersonen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AlleMarkenGesetzt)->Unit(benchmark::kMicrosecond);

}  // namespace
