// The cash book over the ten-year database (10 houses, about 4,000 stays with payments) plus
// 3,600 cash-book rows and 6 standing orders over the 120 months up to now, each page run through
// the web application in full.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "bench/zehn_jahre.hpp"
#include "cashbook/bericht.hpp"
#include "cashbook/einrichten.hpp"
#include "cashbook/json.hpp"
#include "cashbook/kassenbuch.hpp"
#include "core/app.hpp"
#include "language/filter.hpp"

namespace {

// Times the cash book's pages and PDF reports as whole requests, and then the steps behind them
// separately, so that a slow page can be traced to its queries or to the document. The shared
// Bestand fills the database once; holen() sends a GET request to the application without a
// socket. Most benchmarks only read. BM_kasse_erster_aufruf deletes the rows made from standing
// orders and has the page enter them again, which restores the state the others expect.
struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    // Taken once, so all data and all requests refer to the same day even if the run passes
    // midnight.
    text::Date heute = text::today();
    // Month as YYYY-MM, 119 months before the current one, which gives 120 with both ends counted:
    // for 2025-06 it is 2015-07.
    std::string erster_monat;
    // Each stage needs the one before: application, bookings, cash-book rows and standing orders,
    // commit, and last the rows that dauer_eintragen makes from those orders.
    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(kassenbuch::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(heute);
        // ten years of months up to the current one
        erster_monat = kassenbuch::naechster(heute.iso().substr(0, 7), -119);
        auto con = kern::db();
        static const char* const KAT[] = {"Strom",
                                          "Wasser",
                                          "Reinigung/Wäsche",
                                          "Reparatur/Wartung",
                                          "Pool/Garten",
                                          "Einkauf/Ausstattung",
                                          "Sonstiges"};
        static const char* const ZW[] = {"DKB", "ULVA", "Bar", "Privat"};
        // 30 rows a month for 120 months
        std::string m = erster_monat;
        // m moves on one month for each i, in step with the counter, and ends on the current
        // month.
        for (int i = 0; i < 120; ++i, m = kassenbuch::naechster(m))
            for (int k = 0; k < 30; ++k) {
                char datum[16];
                // Days stay within 1 to 28, which every month has; k = 28 and 29 fall on days 1
                // and 2 again.
                std::snprintf(datum, sizeof datum, "%s-%02d", m.c_str(), 1 + k % 28);
                // Five of the 30 rows are income, and every fourth row belongs to no house. For i
                // = 1 and k = 5 the row is an expense on day 6 for Einkauf/Ausstattung, 10 + 66 =
                // 76, house 6, paid by ULVA, without a receipt.
                con.execute(
                    "INSERT INTO kasse(datum,typ,kategorie,betrag,house_id,zahlweg,text,beleg) "
                    "VALUES(?,?,?,?,?,?,?,?)",
                    {datum, k % 6 == 0 ? "einnahme" : "ausgabe",
                     k % 6 == 0 ? "Sonstige Einnahme" : KAT[k % 7], 10.0 + (i * 31 + k * 7) % 400,
                     k % 4 == 0 ? sql::Value() : sql::Value(1 + k % 10), ZW[k % 4],
                     "Posten " + std::to_string(k), k % 3 == 0 ? "x/beleg.pdf" : ""});
            }
        // Orders fall on days 1, 6, 11, 16, 21 and 26. Those with odd d belong to houses 2, 4 and
        // 6, the others to none.
        for (int d = 0; d < 6; ++d)
            con.execute(
                "INSERT INTO kasse_dauer(typ,kategorie,betrag,house_id,zahlweg,text,tag,ab) "
                "VALUES('ausgabe',?,?,?,'DKB','Dauerauftrag',?,?)",
                {KAT[d], 50.0 + d, d % 2 ? sql::Value(1 + d) : sql::Value(), 1 + d * 5,
                 erster_monat});
        con.commit();
        // Enters the standing orders up to the current month now, so that the other benchmarks do
        // not pay for it on their first request.
        kassenbuch::dauer_eintragen(heute.iso().substr(0, 7));
    }
};

// Built on the first call and kept until the program ends. A benchmark must call it, directly or
// through voller_monat(), before touching the database or starting its loop.
Bestand& bestand() {
    static Bestand b;
    return b;
}

// Goes through the application's normal request handling and returns the whole response; checking
// the status is left to the caller.
web::Response holen(const std::string& pfad, const web::Pairs& args) {
    web::Request r;
    r.method = "GET";
    r.path = pfad;
    for (const auto& [k, v] : args) r.args.add(k, v);
    return bestand().A->app.handle(r);
}

// A summer month of last year: stays, payments and 30 rows of its own.
std::string voller_monat() {
    char m[16];
    std::snprintf(m, sizeof m, "%04d-07", bestand().heute.y - 1);
    return m;
}

void BM_kasse_monat(benchmark::State& state) {
    // Working out the month first also builds the shared data before timing begins.
    const std::string m = voller_monat();
    size_t groesse = 0;
    for (auto _ : state) {
        const web::Response a = holen("/kasse", {{"monat", m}});
        if (a.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = a.body.size();
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}
BENCHMARK(BM_kasse_monat)->Unit(benchmark::kMillisecond);

void BM_kasse_jahr(benchmark::State& state) {
    const std::string j = std::to_string(bestand().heute.y - 1);
    for (auto _ : state)
        if (holen("/kasse/jahr", {{"jahr", j}}).status != 200)
            state.SkipWithError("Antwort nicht 200");
}
BENCHMARK(BM_kasse_jahr)->Unit(benchmark::kMillisecond);

// The first view after the standing orders' rows are gone: 6 × 120 months entered.
void BM_kasse_erster_aufruf(benchmark::State& state) {
    bestand();
    long long neu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Only rows that carry a dauer_id go; the 3,600 rows inserted directly have none and stay.
        kern::ex("DELETE FROM kasse WHERE dauer_id IS NOT NULL");
        state.ResumeTiming();
        // Without a month in the request, the page has to enter the missing rows itself, and that
        // is the cost measured here.
        if (holen("/kasse", {}).status != 200) state.SkipWithError("Antwort nicht 200");
        state.PauseTiming();
        // Counted while the timer is paused; 6 orders over 120 months should give 720.
        neu = kern::q1("SELECT COUNT(*) FROM kasse WHERE dauer_id IS NOT NULL")
                  ->
                  operator[](0)
                  .as_int();
        state.ResumeTiming();
    }
    state.counters["zeilen"] = static_cast<double>(neu);
}
BENCHMARK(BM_kasse_erster_aufruf)->Unit(benchmark::kMillisecond);

// The busiest year's report (about 1,200 single entries) and a month's, through HTTP.
void bericht(benchmark::State& state, const web::Pairs& args) {
    bestand();
    size_t groesse = 0;
    for (auto _ : state) {
        const web::Response a = holen("/kasse/bericht.pdf", args);
        if (a.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = a.body.size();
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}
void BM_bericht_jahr(benchmark::State& state) {
    bericht(state, {{"jahr", std::to_string(bestand().heute.y - 1)}});
    // Fetched after the timed requests, just to report how many income and expense entries the PDF
    // covers.
    const auto j = kassenbuch::jahr_eintraege(bestand().heute.y - 1, std::nullopt);
    state.counters["posten"] = static_cast<double>(j.ganz.ein.size() + j.ganz.aus.size());
}
BENCHMARK(BM_bericht_jahr)->Unit(benchmark::kMillisecond);
void BM_bericht_monat(benchmark::State& state) {
    bericht(state, {{"monat", voller_monat()}});
}
BENCHMARK(BM_bericht_monat)->Unit(benchmark::kMillisecond);

// ReportLab building the same tables from the same period record, timed by its own script.
void BM_bericht_jahr_reportlab(benchmark::State& state) {
    const int jahr = bestand().heute.y - 1;
    // nullopt sets no house filter, so the figures cover all houses.
    const auto j = kassenbuch::jahr_eintraege(jahr, std::nullopt);
    nlohmann::ordered_json d = kassenbuch::periode_json(j.ganz);
    d["titel"] = "Kassenbuch " + std::to_string(jahr);
    d["haus"] = "Alle Häuser";
    d["monate"] = nlohmann::ordered_json::array();
    // Each month becomes an array of four values: name, income, expenses and result.
    for (size_t i = 0; i < 12; ++i)
        d["monate"].push_back({kassenbuch::MONATE[i], j.monate[i].summe_ein, j.monate[i].summe_aus,
                               j.monate[i].ergebnis});
    const std::string datei = (bestand().ordner.pfad / "periode.json").string();
    // The unnamed stream closes at the end of this statement, so the script finds a complete file.
    std::ofstream(datei) << d.dump();
    double ms = 0;
    for (auto _ : state) {
        const std::string cmd = std::string("/usr/bin/python3 ") + TAVELUND_QUELLE +
                                "/bench/kassenbuch_referenz.py '" + datei + "' 2>/dev/null";
        // The pipe is closed by pclose on every way out, the early return included.
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        char buf[64] = {};
        // No output line means the script could not run, whatever the cause, because its error
        // text is discarded.
        if (!p || !fgets(buf, sizeof buf, p.get())) {
            state.SkipWithError("python3-reportlab not available");
            return;
        }
        ms = std::atof(buf);
    }
    // Time measured inside the script, without the interpreter start that the benchmark's own
    // figure includes.
    state.counters["reportlab_ms"] = ms;
}
BENCHMARK(BM_bericht_jahr_reportlab)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The parts of the year report: the figures, and the document from them.
void BM_jahr_eintraege(benchmark::State& state) {
    const int jahr = bestand().heute.y - 1;
    for (auto _ : state) benchmark::DoNotOptimize(kassenbuch::jahr_eintraege(jahr, std::nullopt));
}
BENCHMARK(BM_jahr_eintraege)->Unit(benchmark::kMillisecond);

void BM_buchungs_zahlungen_monat(benchmark::State& state) {
    // The bounds are worked out once, so the loop times the payment query for last year's July
    // alone.
    const auto [von, bis] = kassenbuch::monat_grenzen(voller_monat());
    for (auto _ : state)
        benchmark::DoNotOptimize(kassenbuch::buchungs_zahlungen(von, bis, std::nullopt));
}
BENCHMARK(BM_buchungs_zahlungen_monat)->Unit(benchmark::kMillisecond);

// Figures, month rows and settings are all prepared before the loop, so only the making of the PDF
// is timed. Set against BM_bericht_jahr, the difference is what the queries and the request
// handling cost.
void BM_bericht_pdf_allein(benchmark::State& state) {
    const int jahr = bestand().heute.y - 1;
    const auto j = kassenbuch::jahr_eintraege(jahr, std::nullopt);
    std::vector<kassenbuch::Monatszeile> monate;
    for (size_t i = 0; i < 12; ++i)
        monate.push_back({kassenbuch::MONATE[i], j.monate[i].summe_ein, j.monate[i].summe_aus,
                          j.monate[i].ergebnis});
    const auto s = kern::get_settings();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kassenbuch::bericht_pdf("Kassenbuch", "Alle Häuser", j.ganz, s, monate));
}
BENCHMARK(BM_bericht_pdf_allein)->Unit(benchmark::kMillisecond);

}  // namespace
