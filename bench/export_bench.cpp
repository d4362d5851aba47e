// The export of completed bookings on the ten-year database (10 houses, about 4,000 stays):
// the rows (again unchanged, after one stay's commit, after a setting), the workbook, the whole
// download, and openpyxl building the same workbook from the same rows
// (bench/export_referenz.py) in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "bench/zehn_jahre.hpp"
#include "bookings/einrichten.hpp"
#include "bookings/export_excel.hpp"
#include "bookings/export_zeilen.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/hausfarben.hpp"
#include "language/filter.hpp"

namespace {

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    std::map<int64_t, std::string> farben;

    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(buchungen::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(text::today());
        for (const auto& h : kern::q("SELECT * FROM houses"))
            farben[h["id"].as_int()] = kern::hausfarbe(h);
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void BM_export_zeilen(benchmark::State& state) {
    bestand();
    size_t n = 0;
    for (auto _ : state) n = buchungen::export_zeilen().size();
    state.counters["zeilen"] = static_cast<double>(n);
}

// The rows after each commit of one stay (its rent marked paid, then open again): that
// stay alone is worked out again.
void BM_export_zeilen_nach_buchung(benchmark::State& state) {
    bestand();
    const int64_t bid = std::get<int64_t>(buchungen::export_zeilen().front().nr);
    const std::string vorher =
        (*kern::q1("SELECT rest_bezahlt FROM bookings WHERE id=?", {bid}))[size_t{0}].str();
    bool bezahlt = !vorher.empty();
    for (auto _ : state) {
        state.PauseTiming();
        bezahlt = !bezahlt;
        kern::ex("UPDATE bookings SET rest_bezahlt=? WHERE id=?",
                 {bezahlt ? "2020-01-01" : "", bid});
        state.ResumeTiming();
        benchmark::DoNotOptimize(buchungen::export_zeilen());
    }
    kern::ex("UPDATE bookings SET rest_bezahlt=? WHERE id=?", {vorher, bid});
}

// The rows after each change of a setting every price reads: every stay anew.
void BM_export_zeilen_nach_einstellung(benchmark::State& state) {
    bestand();
    const std::string vorher = kern::einstellung(kern::get_settings(), "steuer_prozent");
    bool anders = false;
    for (auto _ : state) {
        state.PauseTiming();
        anders = !anders;
        kern::einstellung_setzen("steuer_prozent", anders ? "7.5" : vorher);
        state.ResumeTiming();
        benchmark::DoNotOptimize(buchungen::export_zeilen());
    }
    kern::einstellung_setzen("steuer_prozent", vorher);
}

void BM_export_arbeitsmappe(benchmark::State& state) {
    bestand();  // the database first, also when this benchmark runs alone
    const auto zeilen = buchungen::export_zeilen();
    size_t groesse = 0;
    for (auto _ : state)
        groesse =
            export_excel::erstellen(zeilen, "Abgeschlossene Buchungen", bestand().farben).size();
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

// GET /buchungen/export through the web application: rows, workbook, bytes.
void BM_export_download(benchmark::State& state) {
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = "/buchungen/export";
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
    }
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

nlohmann::json als_json(const xlsx::Value& v) {
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, xlsx::DateTime>)
                return x.date.iso();
            else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                               std::is_same_v<T, std::string> || std::is_same_v<T, bool>)
                return x;
            else
                return nullptr;
        },
        v);
}

// openpyxl building the same workbook from the same rows, timed by its own script.
void BM_openpyxl_referenz(benchmark::State& state) {
    nlohmann::json daten = {{"titel", "Abgeschlossene Buchungen"},
                            {"zeilen", nlohmann::json::array()}};
    for (const auto& [id, f] : bestand().farben) daten["hausfarben"][std::to_string(id)] = f;
    for (const auto& z : buchungen::export_zeilen()) {
        nlohmann::json j;
        j["haus_id"] = als_json(z.haus_id);
        for (const auto& s : export_excel::spalten) j[s.key] = als_json(z.*s.wert);
        daten["zeilen"].push_back(std::move(j));
    }
    const auto datei = bestand().ordner.pfad / "zeilen.json";
    std::ofstream(datei) << daten.dump();
    double ms = 0;
    for (auto _ : state) {
        const std::string cmd = std::string("/usr/bin/python3 ") + TAVELUND_QUELLE +
                                "/bench/export_referenz.py " + datei.string() + " 3 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        char buf[64] = {};
        if (!p || !fgets(buf, sizeof buf, p.get())) {
            state.SkipWithError("python3-openpyxl not available");
            return;
        }
        ms = std::atof(buf);
    }
    state.counters["openpyxl_ms"] = ms;
    state.counters["zeilen"] = static_cast<double>(daten["zeilen"].size());
}

BENCHMARK(BM_export_zeilen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_zeilen_nach_buchung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_zeilen_nach_einstellung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_arbeitsmappe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_download)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openpyxl_referenz)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
