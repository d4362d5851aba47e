// The utility statistics on the ten-year database (10 houses, about 4,000 metered stays):
// the rows, the evaluation, the page and the PDF report for one year and for all years, and
// ReportLab laying out the report's list of all stays from the same rows
// (bench/statistik_referenz.py) in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <fstream>
#include <memory>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "layout/schriften.hpp"
#include "statistics/auswahl.hpp"
#include "statistics/bericht.hpp"
#include "statistics/nk_statistik.hpp"

namespace {

// Shared set-up for the benchmarks in this file. `ordner` is declared first, so the data folder
// exists before the constructor body runs and is removed last. `A` only points at the object that
// `initialisieren` returns by reference; nothing here deletes it.
struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    std::string jahr;

    // The filter and the module go into `r` before `initialisieren` takes it, and the rows are
    // filled in after that. `jahr` is the year before today's, so a run in 2025 asks for "2024", a
    // year that is over. Calling `schriften` here keeps the cost of its first call out of the
    // timed loops.
    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(nk_statistik::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(text::today());
        jahr = std::to_string(text::today().y - 1);
        layout::schriften();
    }
};

// Built at the first call and kept until the process ends. Callers call it ahead of their loop, so
// filling ten years of data does not count as measured time.
Bestand& bestand() {
    static Bestand b;
    return b;
}

void BM_statistik_zeilen(benchmark::State& state) {
    bestand();
    size_t n = 0;
    // `n` is overwritten on each pass, so the counter shows the rows of one read and not a sum.
    for (auto _ : state) n = nk_statistik::nk_statistik_daten().size();
    state.counters["zeilen"] = static_cast<double>(n);
}

void BM_statistik_auswerten(benchmark::State& state) {
    bestand();
    // Rows and purchase prices are read once ahead of the loop, which leaves the evaluation alone
    // in the timing.
    nk_statistik::Zeilen zeilen = nk_statistik::nk_statistik_daten();
    const auto preise = nk_statistik::nk_einkauf();
    for (auto _ : state) benchmark::DoNotOptimize(nk_statistik::auswerten(zeilen, 400, preise));
    state.counters["zeilen"] = static_cast<double>(zeilen.size());
}

// Common body of the page and PDF benchmarks. The request is handed straight to `handle`, so no
// network is part of the time. Without `ein_jahr` the argument "jahr" is missing altogether, which
// is the request for all years.
void anfrage(benchmark::State& state, const char* pfad, bool ein_jahr) {
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = pfad;
        if (ein_jahr) r.args.add("jahr", bestand().jahr);
        const web::Response antwort = A.app.handle(r);
        // The time of an error page would say nothing about the statistics, so the run is reported
        // as an error.
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
        benchmark::DoNotOptimize(antwort.body.data());
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

void BM_statistik_seite_alle(benchmark::State& s) {
    anfrage(s, "/statistik/nebenkosten", false);
}
void BM_statistik_seite_jahr(benchmark::State& s) {
    anfrage(s, "/statistik/nebenkosten", true);
}
void BM_statistik_pdf_jahr(benchmark::State& s) {
    anfrage(s, "/statistik/nebenkosten.pdf", true);
}
void BM_statistik_pdf_alle(benchmark::State& s) {
    anfrage(s, "/statistik/nebenkosten.pdf", false);
}

// ReportLab laying out the list of all stays from the same rows, timed by its own script.
void BM_reportlab_liste(benchmark::State& state) {
    nk_statistik::Zeilen zeilen = nk_statistik::nk_statistik_daten();
    nlohmann::json daten = nlohmann::json::array();
    for (const auto& z : zeilen) {
        // `to_json` gives an ordered object while `daten` is a plain `json` array; going through
        // text converts one type into the other.
        nlohmann::ordered_json j = nk_statistik::to_json(z);
        daten.push_back(nlohmann::json::parse(j.dump()));
    }
    const auto datei = bestand().ordner.pfad / "zeilen.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(datei) << daten.dump();
    double ms = 0;
    for (auto _ : state) {
        const std::string cmd = std::string("/usr/bin/python3 ") + TAVELUND_QUELLE +
                                "/bench/statistik_referenz.py " + datei.string() + " 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        char buf[64] = {};
        // `p` is null if the pipe could not be opened, and `fgets` returns null if the script
        // printed nothing, for instance because of a failed import whose message went to
        // /dev/null.
        if (!p || !fgets(buf, sizeof buf, p.get())) {
            state.SkipWithError("python3-reportlab not available");
            return;
        }
        // The script's first line is its own measurement, so "12.5" becomes 12.5 ms. The
        // benchmark's time also holds the start of Python; the counter is the figure to compare.
        ms = std::atof(buf);
    }
    state.counters["reportlab_ms"] = ms;
    state.counters["zeilen"] = static_cast<double>(zeilen.size());
}

BENCHMARK(BM_statistik_zeilen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_statistik_auswerten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_statistik_seite_alle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_statistik_seite_jahr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_statistik_pdf_jahr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_statistik_pdf_alle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reportlab_liste)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
