// The annual overview on the ten-year database (10 houses, about 400 stays in a year): the
// year records, the PDF, the download for all houses and for one, the records priced stay by
// stay for comparison, and ReportLab building the like layout from the same records
// (bench/jahresuebersicht_referenz.py) in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "annual/download.hpp"
#include "annual/einrichten.hpp"
#include "annual/jahres_daten.hpp"
#include "annual/jahresuebersicht.hpp"
#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "pricing/preise.hpp"

namespace {

// Times the annual overview layer by layer: collecting the year's records, building the PDF from
// them, and the full request through the web application. Two comparisons stand beside these,
// pricing each stay separately and an external Python script. The benchmarks share one Bestand,
// which bestand() builds on first use, and they fetch it before their timed loops so that filling
// the database is not measured. They read the last completed year and leave the database
// unchanged, so their order does not matter.
struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    int jahr = 0;  // the last full year

    // The filter and the module go into the registrations before the application is initialised
    // with them, and the tables are filled only after that. A points to an object that
    // initialisieren hands out by reference; Bestand does not own it.
    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(jahresuebersicht::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(text::today());
        jahr = text::today().y - 1;
    }
};

// The static local is built once, by whichever benchmark asks first, also when a filter selects
// just one of them. It lives until the program ends, so references to it stay valid.
Bestand& bestand() {
    static Bestand b;
    return b;
}

// Counts bookings only; the blocked periods in sperren are left out.
size_t stays(const std::vector<jahresuebersicht::Hausjahr>& hj) {
    size_t n = 0;
    for (const auto& h : hj) n += h.buchungen.size();
    return n;
}

void BM_jahres_daten(benchmark::State& state) {
    const int jahr = bestand().jahr;
    size_t n = 0;
    for (auto _ : state) n = stays(jahresuebersicht::jahres_daten(jahr));
    state.counters["buchungen"] = static_cast<double>(n);
}

// What pricing every stay with its own queries would cost.
void BM_build_lines_einzeln(benchmark::State& state) {
    const int jahr = bestand().jahr;
    // Settings are read once before the loop, so the figure covers the house and booking queries
    // and the pricing.
    const auto s = kern::get_settings();
    for (auto _ : state) {
        double summe = 0;
        // One query lists the houses and one more per house fetches its stays. Cancelled stays are
        // skipped, and the year is compared as text with the start of the arrival date: a stay
        // from 2023-12-29 to 2024-01-05 counts for 2023 only.
        for (const auto& h : kern::q("SELECT * FROM houses"))
            for (const auto& b : kern::q(
                     "SELECT b.*, g.name AS gast FROM bookings b JOIN guests g ON g.id=b.guest_id "
                     "WHERE b.house_id=? AND b.status!='storniert' AND substr(b.anreise,1,4)=?",
                     {h["id"], std::to_string(jahr)}))
                summe += preise::totals(preise::build_lines(b, h, s, "rechnung")).brutto.wert;
        benchmark::DoNotOptimize(summe);
    }
}

void BM_erstellen(benchmark::State& state) {
    const int jahr = bestand().jahr;
    // The records are collected up front, so the loop times the document alone.
    const auto hj = jahresuebersicht::jahres_daten(jahr);
    size_t groesse = 0;
    for (auto _ : state) groesse = jahresuebersicht::erstellen(jahr, hj, "Anna Vermieterin").size();
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

// Hands the request straight to the application, without a socket. Building the request is part of
// each timed pass, and any status other than 200 marks the benchmark as failed instead of
// reporting the speed of an error page.
void download(benchmark::State& state, const std::string& haus) {
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = "/jahresuebersicht.pdf";
        r.args.add("jahr", std::to_string(bestand().jahr));
        // For all houses the parameter is left out altogether, not sent empty.
        if (!haus.empty()) r.args.add("haus", haus);
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}
void BM_download_alle(benchmark::State& state) {
    download(state, "");
}
void BM_download_ein_haus(benchmark::State& state) {
    download(state, "3");
}

// A missing payment date becomes an empty string, so the JSON field is present and a string in
// every record.
std::string iso(const std::optional<text::Date>& d) {
    return d ? d->iso() : "";
}

// ReportLab building the like layout from the same records, timed by its own script.
void BM_reportlab_referenz(benchmark::State& state) {
    const int jahr = bestand().jahr;
    nlohmann::json daten = {{"jahr", jahr},
                            {"vermieter", "Anna Vermieterin"},
                            {"kontakt", ""},
                            {"haeuser", nlohmann::json::array()}};
    for (const auto& h : jahresuebersicht::jahres_daten(jahr)) {
        nlohmann::json j = {{"name", h.name}, {"farbe", h.farbe}};
        // Both lists are created as arrays first, so a house without bookings or blocked periods
        // is written as [] and not left without the key.
        j["buchungen"] = nlohmann::json::array();
        j["sperren"] = nlohmann::json::array();
        for (const auto& b : h.buchungen)
            j["buchungen"].push_back({{"nr", b.nr},
                                      {"gast", b.gast},
                                      {"anreise", b.anreise.iso()},
                                      {"abreise", b.abreise.iso()},
                                      {"tage_jahr", b.tage_jahr},
                                      {"gaeste", b.gaeste},
                                      {"status", b.status},
                                      {"quelle", b.quelle},
                                      {"betrag", b.betrag},
                                      {"mit_anzahlung", b.mit_anzahlung},
                                      {"anz_bez", iso(b.anz_bez)},
                                      {"rest_bez", iso(b.rest_bez)}});
        for (const auto& s : h.sperren)
            j["sperren"].push_back({{"anreise", s.anreise.iso()},
                                    {"abreise", s.abreise.iso()},
                                    {"titel", s.titel},
                                    {"tage_jahr", s.tage_jahr}});
        daten["haeuser"].push_back(std::move(j));
    }
    const auto datei = bestand().ordner.pfad / "jahr.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(datei) << daten.dump();
    double ms = 0, seiten = 0;
    for (auto _ : state) {
        const std::string cmd = std::string("/usr/bin/python3 ") + TAVELUND_QUELLE +
                                "/bench/jahresuebersicht_referenz.py " + datei.string() +
                                " 3 2>/dev/null";
        // pclose is the deleter, so the pipe is closed on the early return as well; unique_ptr
        // does not call it when popen gave null.
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        char buf[64] = {};
        // With stderr discarded, a missing interpreter, a missing package and a failing script all
        // look alike: no line to read. The benchmark is then marked as failed and sets no
        // counters.
        if (!p || !fgets(buf, sizeof buf, p.get())) {
            state.SkipWithError("python3-reportlab not available");
            return;
        }
        std::sscanf(buf, "%lf %lf", &ms, &seiten);
    }
    // The script's own timing is the figure to compare; the time the benchmark library prints also
    // includes starting the interpreter.
    state.counters["reportlab_ms"] = ms;
    state.counters["seiten"] = seiten;
}

BENCHMARK(BM_jahres_daten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_lines_einzeln)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_erstellen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_download_alle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_download_ein_haus)->Unit(benchmark::kMillisecond);
// One pass is enough because the script does its own timing.
BENCHMARK(BM_reportlab_referenz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
