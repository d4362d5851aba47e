// Start-up work on an existing database and the cost of one single-row read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "core/start_db.hpp"

namespace {

// Times init_db on a database that already exists and a read by primary key, both in a temporary
// folder that is deleted at exit. Each benchmark calls ordner() before its loop, so the folder and
// the first init_db stay out of the measured time.
struct Ordner {
    std::filesystem::path pfad;
    Ordner() {
        // mkdtemp replaces the XXXXXX in place, hence a writable string and m.data().
        std::string m = (std::filesystem::temp_directory_path() / "tavelund-bench-XXXXXX").string();
        pfad = mkdtemp(m.data());
        kern::DB = pfad / "buchungen.db";
        kern::DATEN_DIR = pfad;
        kern::init_db();
    }
    ~Ordner() { std::filesystem::remove_all(pfad); }
};

Ordner& ordner() {
    static Ordner o;
    return o;
}

void BM_init_db_bestehend(benchmark::State& state) {
    ordner();
    for (auto _ : state) kern::init_db();
}
BENCHMARK(BM_init_db_bestehend)->Unit(benchmark::kMillisecond);

void BM_q1_nach_primaerschluessel(benchmark::State& state) {
    ordner();
    for (auto _ : state) {
        auto r = kern::q1("SELECT * FROM houses WHERE id=?", {1});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_q1_nach_primaerschluessel)->Unit(benchmark::kMicrosecond);

}  // namespace
