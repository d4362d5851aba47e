// The message page of a booking over the ten-year database (10 houses, about 4,000 stays,
// 10,000 guests), each request run through the web application in full.
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "calendar_view/einrichten.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "documents/einrichten.hpp"
#include "language/filter.hpp"

namespace {

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    std::string bid;
    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(dokumente::einrichten);
        r.module.push_back(kalender::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(text::today());
        // a current stay with part payments, as a reminder is written for
        bid = kern::q1("SELECT booking_id FROM teilzahlungen ORDER BY booking_id DESC LIMIT 1")
                  ->
                  operator[](0)
                  .str();
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void seite(benchmark::State& state, const std::string& vorlage) {
    const kern::Kern& A = *bestand().A;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = "/buchung/" + bestand().bid + "/nachricht/" + vorlage;
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        benchmark::DoNotOptimize(antwort.body.data());
    }
}

void BM_nachricht_zahlung(benchmark::State& s) {
    seite(s, "zahlung");
}
void BM_nachricht_anreise(benchmark::State& s) {
    seite(s, "anreise");
}
BENCHMARK(BM_nachricht_zahlung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nachricht_anreise)->Unit(benchmark::kMillisecond);

}  // namespace
