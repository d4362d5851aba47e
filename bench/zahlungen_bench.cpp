// The payments page over the ten-year database (10 houses, about 4,000 stays, 10,000 guests,
// part payments on half), each request run through the web application in full.
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "language/filter.hpp"
#include "payments/einrichten.hpp"
#include "payments/erinnerungen.hpp"
#include "payments/fristen.hpp"
#include "payments/teilzahlungen.hpp"
#include "payments/zahlungen.hpp"
#include "payments/zahlungsliste.hpp"
#include "pricing/preise.hpp"

namespace {

// The member order carries meaning: ordner is constructed before the constructor body runs, so the
// database path already points into the temporary folder when the program is initialised. Members
// are destroyed in reverse, so the folder is removed last.
struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    size_t buchungen = 0;
    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(zahlungen::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        // Needs the tables, hence after the initialisation. The returned number of stays is kept
        // for the counter of the page benchmarks.
        buchungen = bench_hilfe::zehn_jahre_fuellen(text::today());
    }
};

// Built on the first call and shared by all benchmarks here, whichever of them is selected to run
// first.
Bestand& bestand() {
    static Bestand b;
    return b;
}

void seite(benchmark::State& state, const char* alle) {
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = "/zahlungen";
        // An empty text leaves the parameter out of the request altogether, instead of sending it
        // without a value.
        if (*alle) r.args.add("alle", alle);
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
        benchmark::DoNotOptimize(antwort.body.data());
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
    // Shown beside the time so that a result can be read against the number of stays behind it.
    state.counters["buchungen"] = static_cast<double>(bestand().buchungen);
}

void BM_zahlungen(benchmark::State& s) {
    seite(s, "");
}
void BM_zahlungen_alle(benchmark::State& s) {
    seite(s, "1");
}
BENCHMARK(BM_zahlungen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zahlungen_alle)->Unit(benchmark::kMillisecond);

// The list alone, as the reminders read it.
void BM_zahlungsliste(benchmark::State& state) {
    // The result is not needed; the call makes sure the database is filled before the loop, even
    // when this benchmark runs alone.
    bestand();
    for (auto _ : state) benchmark::DoNotOptimize(zahlungen::zahlungsliste());
}
BENCHMARK(BM_zahlungsliste)->Unit(benchmark::kMillisecond);

}  // namespace

// The reminder list uncached (the start page, and the first page after each write) and the
// count as every page reads it (one database-version read while nothing changed).
void BM_erinnerungen(benchmark::State& state) {
    bestand();
    for (auto _ : state) benchmark::DoNotOptimize(zahlungen::erinnerungen());
}
BENCHMARK(BM_erinnerungen)->Unit(benchmark::kMillisecond);

// Nothing writes to the database inside the loop, so the passes measure the repeated read. It is
// reported in microseconds, unlike the other benchmarks here.
void BM_erinnerungen_anzahl(benchmark::State& state) {
    bestand();
    for (auto _ : state) benchmark::DoNotOptimize(zahlungen::erinnerungen_anzahl());
}
BENCHMARK(BM_erinnerungen_anzahl)->Unit(benchmark::kMicrosecond);

// The reads of one list, one by one.
void BM_lesen(benchmark::State& state) {
    bestand();
    // The benchmark argument picks the read. A number without a case would time an empty loop, so
    // the cases and the range given at registration must be changed together.
    const int was = static_cast<int>(state.range(0));
    // Computed before the loop so that the date arithmetic is not timed; case 4 alone uses it.
    const std::string ab = text::today().plus_days(-60).iso();
    for (auto _ : state) {
        switch (was) {
            case 0:
                benchmark::DoNotOptimize(zahlungen::angebotsdaten());
                break;
            case 1:
                benchmark::DoNotOptimize(zahlungen::alle_teilzahlungen());
                break;
            case 2:
                benchmark::DoNotOptimize(preise::preisvorrat_laden());
                break;
            case 3:
                // The bare rows of the part payments, with no function of the payments code in
                // between.
                benchmark::DoNotOptimize(kern::q("SELECT * FROM teilzahlungen ORDER BY datum, id"));
                break;
            case 4:
                // Stays that are not cancelled and ended at most 60 days ago or end later. Dates
                // are stored as ISO text, so comparing the text compares the dates.
                benchmark::DoNotOptimize(
                    kern::q("SELECT b.*, g.name AS gast, g.sprache AS sprache FROM bookings b JOIN "
                            "guests g ON g.id=b.guest_id WHERE b.status!='storniert' AND "
                            "b.abreise>=? ORDER BY b.anreise",
                            {ab}));
                break;
            case 5:
                benchmark::DoNotOptimize(kern::get_settings());
                break;
            case 6:  // the reminders' payment items
                benchmark::DoNotOptimize(zahlungen::faellige_zahlungen(text::today()));
                break;
            case 7:  // the reminders' birthdays
                // The filled database gives a birthday to every fourth guest, so about 2,500 of
                // the 10,000 guests come back.
                benchmark::DoNotOptimize(
                    kern::q("SELECT id, name, geburtstag, gruss_jahr, sprache FROM guests "
                            "WHERE geburtstag!='' AND geburtstag IS NOT NULL"));
                break;
        }
    }
}
// Registers eight runs, one for each case from 0 to 7; a new case needs a higher upper bound to be
// run.
BENCHMARK(BM_lesen)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);
