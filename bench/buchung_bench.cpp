// The booking page and the booking form on the ten-year database (10 houses, about 4,000
// stays, 10,000 guests), each request run through the web application in full.
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "bookings/einrichten.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"

namespace {

// Times whole requests to the booking module by handing them straight to the application object,
// with no socket or server thread between. The benchmarks share one Bestand, built on the first
// call of bestand(), which fills the database and picks the stay whose id goes into most of the
// paths. The read-only ones differ just in the path they give to abrufen, while
// BM_zeitraum_aendern sends POST requests that write to the same database.
struct Bestand {
    // Declared first, so it is built before the constructor body calls initialisieren and
    // destroyed after the other members.
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    long long mitte = 0;  // a metered stay in the middle of the table

    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(buchungen::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        const size_t n = bench_hilfe::zehn_jahre_fuellen(text::today());
        // The search starts at half the value the fill returned: with 4000 it takes the first
        // match from id 2000 on. The row is dereferenced unchecked, so the fill has to leave a
        // match there.
        mitte =
            (*kern::q1("SELECT id FROM bookings WHERE strom_ende IS NOT NULL AND "
                       "status='bestaetigt' AND id>=? ORDER BY id LIMIT 1",
                       {static_cast<long long>(n / 2)}))["id"]
                .as_int();
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void abrufen(benchmark::State& state, const std::string& pfad) {
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        // Splits "/buchungen?ordner=alle" into the path "/buchungen" and the argument ordner=alle.
        // Without a '?' find gives npos and substr keeps the whole path. Just one name=value pair
        // is handled: a second one after '&' would end up in the value.
        const size_t frage = pfad.find('?');
        r.path = pfad.substr(0, frage);
        if (frage != std::string::npos) {
            const std::string q = pfad.substr(frage + 1);
            const size_t gleich = q.find('=');
            r.args.add(q.substr(0, gleich), q.substr(gleich + 1));
        }
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
        benchmark::DoNotOptimize(antwort.body.data());
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

void BM_buchungsseite(benchmark::State& s) {
    abrufen(s, "/buchung/" + std::to_string(bestand().mitte));
}
void BM_neue_buchung(benchmark::State& s) {
    abrufen(s, "/buchung/neu");
}
void BM_buchung_bearbeiten(benchmark::State& s) {
    abrufen(s, "/buchung/" + std::to_string(bestand().mitte) + "/bearbeiten");
}
void BM_buchungsliste_alle(benchmark::State& s) {
    abrufen(s, "/buchungen?ordner=alle");
}
void BM_buchungsblatt(benchmark::State& s) {
    abrufen(s, "/buchung/" + std::to_string(bestand().mitte) + "/uebersicht.pdf");
}

// The stay shortened by a night and lengthened again, each with its price-change report.
void BM_zeitraum_aendern(benchmark::State& state) {
    const kern::Kern& A = *bestand().A;
    const long long bid = bestand().mitte;
    const auto b = *kern::q1("SELECT anreise, abreise FROM bookings WHERE id=?", {bid});
    const std::string an = b["anreise"].str(), ab = b["abreise"].str();
    // Worked out before the loop, so the date arithmetic is not timed.
    const std::string kuerzer = text::Date::parse_iso(ab)->plus_days(-1).iso();
    bool kurz = false;
    for (auto _ : state) {
        web::Request r;
        r.method = "POST";
        r.path = "/buchung/" + std::to_string(bid) + "/zeitraum";
        // Flips before use: with a departure of 2025-07-12 the first pass sends 2025-07-11, the
        // second 2025-07-12 again, so no two passes in a row send the same dates.
        kurz = !kurz;
        r.form.add("anreise", an);
        r.form.add("abreise", kurz ? kuerzer : ab);
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 302) state.SkipWithError("Antwort nicht 302");
    }
}
BENCHMARK(BM_buchungsseite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_neue_buchung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buchung_bearbeiten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buchungsliste_alle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buchungsblatt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zeitraum_aendern)->Unit(benchmark::kMillisecond);

}  // namespace
