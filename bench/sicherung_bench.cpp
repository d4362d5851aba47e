// Backup runs on a 50 MB database with the checkout as program folder: unchanged, database
// changed, first run into an empty folder; arming the deferred backup; peak memory.
// bench/sicherung_referenz.py does the first run's steps in Python for comparison:
//   SICHERUNG_DB=/tmp/s.db build/bench_sicherung; bench/sicherung_referenz.py /tmp/s.db .
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <random>
#include <string>

#include "backup/sichern.hpp"
#include "backup/zeitgeber.hpp"
#include "lib/db/sqlite.hpp"

namespace {

namespace fs = std::filesystem;

// Times backup runs of one generated SQLite database into temporary folders, and the arming of a
// deferred backup. The database is made on first use in a folder shared by the whole process, and
// later benchmarks find it there. Each backup benchmark brings its own target folder and its own
// Merken object, which it hands to every sichern call. What is in those two before the timed call
// decides which case is measured.
struct Ordner {
    fs::path pfad;
    Ordner() {
        // mkdtemp writes the final name over the X characters, so it needs a writable string of
        // its own.
        std::string muster = (fs::temp_directory_path() / "tavelund-sicherung-XXXXXX").string();
        pfad = ::mkdtemp(muster.data());
    }
    ~Ordner() {
        // With an error code remove_all reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(pfad, ec);
    }
};

// About 50 MB (SICHERUNG_MB) of booking-like rows: words, numbers and dates. SICHERUNG_DB
// names a file to keep, for the Python comparison.
fs::path datenbank(const fs::path& ordner) {
    const char* behalten = getenv("SICHERUNG_DB");
    const fs::path db = behalten ? fs::path(behalten) : ordner / "daten" / "buchungen.db";
    // An existing file is taken as it is. This lets the benchmarks share one database, and it
    // means SICHERUNG_MB has no effect on a file that is already there.
    if (fs::exists(db)) return db;
    fs::create_directories(db.parent_path());
    sql::Connection c = sql::Connection::open(db);
    c.script(
        "CREATE TABLE bookings(id INTEGER PRIMARY KEY, name TEXT, anreise TEXT, abreise TEXT, "
        "preis REAL, notizen TEXT)");
    // The fixed seed makes repeated runs work on the same rows.
    std::mt19937 zufall(7);
    const char* const woerter[] = {"Ferienhaus", "Anreise", "Familie", "Hund",    "Kinder",
                                   "Strom",      "Wasser",  "bezahlt", "Kaution", "Excel",
                                   "Micazu",     "Gast",    "Zimmer",  "Garten",  "Sauna"};
    const char* const mehr = getenv("SICHERUNG_MB");
    // Megabytes to bytes: 50 << 20 is 52,428,800.
    const size_t ziel = static_cast<size_t>(mehr ? std::atoi(mehr) : 50) << 20;
    size_t geschrieben = 0;
    for (int i = 0; geschrieben < ziel; ++i) {
        std::string notiz;
        for (int w = 0; w < 60; ++w) {
            notiz += woerter[zufall() % 15];
            notiz += ' ';
            notiz += std::to_string(zufall() % 100000);
            notiz += ' ';
        }
        // Months 10 to 12 and days 10 to 27 have two digits and exist in each of these months, so
        // no padding or check is needed.
        const std::string tag =
            "2024-" + std::to_string(10 + zufall() % 3) + "-" + std::to_string(10 + zufall() % 18);
        c.execute("INSERT INTO bookings(name, anreise, abreise, preis, notizen) VALUES(?,?,?,?,?)",
                  {"Gast " + std::to_string(i), tag, tag, 12.5 * (zufall() % 400), notiz});
        // An estimate, with 60 bytes for the other columns; the file on disk will differ somewhat
        // from the target.
        geschrieben += notiz.size() + 60;
        if (i % 5000 == 0) c.commit();
    }
    // Stores the rows added since the last multiple of 5,000.
    c.commit();
    return db;
}

const fs::path BASE = TAVELUND_QUELLE;

Ordner& vorrat() {
    static Ordner o;
    return o;
}

void BM_Unveraendert(benchmark::State& state) {
    const fs::path db = datenbank(vorrat().pfad);
    Ordner ziel;
    sicherung::Merken m;
    // The untimed first run fills the target and m, so the timed calls find nothing changed.
    sicherung::sichern(ziel.pfad, db, BASE, "x", &m);
    for (auto _ : state) benchmark::DoNotOptimize(sicherung::sichern(ziel.pfad, db, BASE, "x", &m));
    state.counters["db_MB"] = static_cast<double>(fs::file_size(db)) / (1 << 20);
}

void BM_DatenbankGeaendert(benchmark::State& state) {
    const fs::path db = datenbank(vorrat().pfad);
    Ordner ziel;
    sicherung::Merken m;
    sicherung::sichern(ziel.pfad, db, BASE, "x", &m);
    sql::Connection c = sql::Connection::open(db);
    for (auto _ : state) {
        state.PauseTiming();
        // Adding 1 to a price gives each iteration a real change. It is committed before the clock
        // resumes, as other connections cannot see uncommitted rows.
        c.execute("UPDATE bookings SET preis=preis+1 WHERE id=1");
        c.commit();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sicherung::sichern(ziel.pfad, db, BASE, "x", &m));
    }
}

void BM_ErsterLauf(benchmark::State& state) {
    const fs::path db = datenbank(vorrat().pfad);
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block ends while the clock is paused, so neither creating nor deleting the
            // target folder is counted, and each iteration starts with an empty one.
            Ordner ziel;
            sicherung::Merken m;
            state.ResumeTiming();
            benchmark::DoNotOptimize(sicherung::sichern(ziel.pfad, db, BASE, "x", &m));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    // Linux gives ru_maxrss in KB. It is the peak of the whole process so far, including the
    // making of the database.
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024;
    state.counters["db_MB"] = static_cast<double>(fs::file_size(db)) / (1 << 20);
}

void BM_Planen(benchmark::State& state) {
    const sicherung::Funktion nichts = [](std::string_view) { return std::vector<std::string>{}; };
    for (auto _ : state) sicherung::spaeter_sichern(nichts, 3600);
    sicherung::ausstehende_sofort(nichts);
}

// First the full run, so its peak memory is not the leftovers of the others.
BENCHMARK(BM_ErsterLauf)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Unveraendert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatenbankGeaendert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Planen)->Unit(benchmark::kMicrosecond);

}  // namespace
