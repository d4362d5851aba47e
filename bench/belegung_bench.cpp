// The start page and the calendar views on the ten-year database (10 houses, about 4,000
// stays), each request run through the web application in full, and the start page's
// overlap check against one call of the check per stay.
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "bookings/einrichten.hpp"
#include "bookings/konflikte.hpp"
#include "calendar_view/einrichten.hpp"
#include "calendar_view/start.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "payments/einrichten.hpp"
#include "payments/geburtstage.hpp"
#include "payments/zahlungen.hpp"

namespace {

constexpr int BESTAETIGT_KUENFTIG = 150;

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;

    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module = {buchungen::einrichten, zahlungen::einrichten, kalender::einrichten};
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        const std::string heute = text::today().iso();
        bench_hilfe::zehn_jahre_fuellen(text::today());
        // exactly 150 confirmed stays not yet departed; the later ones become offers
        kern::ex(
            "UPDATE bookings SET status='angebot' WHERE status='bestaetigt' AND abreise>=? AND "
            "id NOT IN (SELECT id FROM bookings WHERE status='bestaetigt' AND abreise>=? "
            "ORDER BY anreise LIMIT ?)",
            {heute, heute, BESTAETIGT_KUENFTIG});
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void abrufen(benchmark::State& state, const std::string& pfad, const std::string& frage = "",
             const std::string& wert = "") {
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = pfad;
        if (!frage.empty()) r.args.add(frage, wert);
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
        benchmark::DoNotOptimize(antwort.body.data());
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

void BM_startseite(benchmark::State& s) {
    abrufen(s, "/");
}

void BM_jahresansicht(benchmark::State& s) {
    abrufen(s, "/kalender", "ansicht", "jahr");
}

void BM_monatsansicht(benchmark::State& s) {
    abrufen(s, "/kalender");
}

void BM_tagesansicht(benchmark::State& s) {
    abrufen(s, "/kalender", "ansicht", "tag");
}

// The overlaps of the start page read once for all confirmed stays.
void BM_ueberschneidungen_gebuendelt(benchmark::State& state) {
    bestand();
    const text::Date heute = text::today();
    for (auto _ : state) benchmark::DoNotOptimize(kalender::konflikte(heute));
}

// The same with one overlap check per confirmed stay.
void BM_ueberschneidungen_je_aufenthalt(benchmark::State& state) {
    bestand();
    const std::string heute = text::today().iso();
    const kern::Rows stays =
        kern::q("SELECT * FROM bookings WHERE status='bestaetigt' AND abreise>=?", {heute});
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& b : stays)
            n += buchungen::find_conflicts(b["house_id"].as_int(), b["anreise"].str(),
                                           b["abreise"].str(), b["id"].as_int())
                     .size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["stays"] = static_cast<double>(stays.size());
}

}  // namespace

BENCHMARK(BM_startseite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jahresansicht)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_monatsansicht)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tagesansicht)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ueberschneidungen_gebuendelt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ueberschneidungen_je_aufenthalt)->Unit(benchmark::kMillisecond);
