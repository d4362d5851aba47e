// The meter-readings page over 4,000 bookings in four houses, each request run through the
// web application in full (queries, statement figures, suggestions, template).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "lib/text/date.hpp"
#include "pricing/einrichten.hpp"
#include "pricing/zaehler.hpp"

namespace {

// Owns the temporary folder and the initialised application for the whole run. The order in the
// constructor matters: the folder must exist before TAVELUND_DB names a file in it, the variable
// must be set before the program is initialised, and only then are there tables to fill.
struct Bestand {
    std::filesystem::path pfad;
    kern::Kern* A = nullptr;

    Bestand() {
        std::string m = (std::filesystem::temp_directory_path() / "tavelund-bench-XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs the writable buffer of m, not a
        // constant string.
        pfad = mkdtemp(m.data());
        ::setenv("TAVELUND_DB", (pfad / "buchungen.db").c_str(), 1);
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(preise::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        fuellen();
    }
    ~Bestand() { std::filesystem::remove_all(pfad); }

    // Stays back to back per house, from about six years ago to a year ahead; the past ones
    // mostly metered and settled.
    static void fuellen() {
        // A fixed seed gives the same sequence of draws in each run. The dates hang on today,
        // though, so the data still shifts from day to day.
        std::mt19937 zufall(11);
        auto con = kern::db();
        for (int h = 1; h <= 4; ++h)
            con.execute("INSERT INTO houses(name) VALUES(?)", {"Haus " + std::to_string(h)});
        // Every 97th guest is named "Blockierung", which makes 15 of the 1,500.
        for (int g = 1; g <= 1500; ++g)
            con.execute("INSERT INTO guests(name) VALUES(?)",
                        {g % 97 ? "Gast " + std::to_string(g) : std::string("Blockierung")});
        const text::Date heute = text::today();
        const char* status[] = {"bestaetigt", "bestaetigt", "bestaetigt", "angebot", "storniert"};
        for (int h = 1; h <= 4; ++h) {
            // Stays last 2 to 6 nights with 0 or 1 free day after each, about 4.5 days on average,
            // so 1,000 of them cover roughly 4,500 days from here.
            text::Date an = heute.plus_days(-2200);
            double strom = 10000, wasser = 500;
            for (int i = 0; i < 1000; ++i) {
                const text::Date ab = an.plus_days(2 + zufall() % 5);
                const bool vorbei = ab < heute;
                // About one past stay in ten is left without readings. The && skips the draw for
                // stays not yet over, so adding a draw or moving one changes all data after it.
                const bool gemessen = vorbei && zufall() % 10 != 0;
                // These stay NULL in the row unless the stay was metered.
                sql::Value ss, se, ws, we;
                if (gemessen) {
                    // The meter runs on from stay to stay: with 10000 at the start and a draw of
                    // 45, the stay ends at 10065 and the next metered one begins there. Stays
                    // without readings add nothing.
                    ss = strom;
                    strom += 20 + zufall() % 80;
                    se = strom;
                    ws = wasser;
                    wasser += 0.5 + (zufall() % 30) / 10.0;
                    we = wasser;
                }
                // Three of the five status entries are "bestaetigt", so about 60 percent of the
                // stays get it. The last value marks a metered stay as settled ten days after
                // departure once that lies more than 60 days back; otherwise it is empty.
                con.execute(
                    "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,erwachsene,"
                    "kinder,anzahlung,strom_start,strom_ende,strom_preis,wasser_start,wasser_ende,"
                    "wasser_preis,nk_erledigt) VALUES(?,?,?,?,?,?,?,?,?,?,0.35,?,?,4.2,?)",
                    {h, 1 + static_cast<int>(zufall() % 1500), an.iso(), ab.iso(),
                     status[zufall() % 5], 2, static_cast<int>(zufall() % 3), 400.0, ss, se, ws, we,
                     gemessen && ab < heute.plus_days(-60) ? ab.plus_days(10).iso() : ""});
                // The next arrival falls on the departure day or the day after, so stays of one
                // house never overlap.
                an = ab.plus_days(zufall() % 2);
            }
        }
        con.commit();
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void seite(benchmark::State& state, const char* ansicht) {
    // Building the database happens here, ahead of the loop, so the first benchmark to run does
    // not count it.
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = "/nebenkosten";
        r.args.add("ansicht", ansicht);
        const web::Response antwort = A.app.handle(r);
        // Marks the run as failed, so that the time of an error page is not taken for a result.
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
        benchmark::DoNotOptimize(antwort.body.data());
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

void BM_zaehler_offen(benchmark::State& s) {
    seite(s, "offen");
}
void BM_zaehler_jahr(benchmark::State& s) {
    seite(s, "jahr");
}
void BM_zaehler_alle(benchmark::State& s) {
    seite(s, "alle");
}
BENCHMARK(BM_zaehler_offen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zaehler_jahr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zaehler_alle)->Unit(benchmark::kMillisecond);

}  // namespace
