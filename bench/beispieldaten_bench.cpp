// Sample data in full mode on a fresh disk-backed file (with the single-statement commits it
// consists of, measured on their own), and the two drawn house pictures.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "documents/wasserzeichen.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/image/image.hpp"
#include "setup/beispieldaten.hpp"
#include "setup/bilder.hpp"

namespace {

namespace fs = std::filesystem;

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    Bestand() {
        ::setenv("LOCALAPPDATA", ordner.pfad.c_str(), 1);
        A = &kern::initialisieren(starter::registrierungen(), TAVELUND_QUELLE);
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

// An installation as the first start leaves it: no houses, guests, stays or documents.
void leeren() {
    for (const char* t :
         {"documents", "positionen", "bookings", "guests", "houses", "sqlite_sequence"})
        kern::ex(std::string("DELETE FROM ") + t);
    kern::ex("VACUUM");
    fs::remove_all(dokumente::wz_dir());
}

void BM_BeispieldatenVoll(benchmark::State& state) {
    Bestand& b = bestand();
    for (auto _ : state) {
        state.PauseTiming();
        leeren();
        state.ResumeTiming();
        if (!beispieldaten::anlegen(*b.A)) state.SkipWithError("nicht angelegt");
    }
}
BENCHMARK(BM_BeispieldatenVoll)->Unit(benchmark::kMillisecond);

// What 140 committed single statements cost on the same file: the share of the run above
// that the commits take.
void BM_140Commits(benchmark::State& state) {
    bestand();
    for (auto _ : state)
        for (int i = 0; i < 140; ++i)
            kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('bench', ?)", {i});
}
BENCHMARK(BM_140Commits)->Unit(benchmark::kMillisecond);

void BM_ZweiBilder(benchmark::State& state) {
    Bestand& b = bestand();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dokumente::wz_dir());
        state.ResumeTiming();
        beispieldaten::wasserzeichen_bilder(*b.A, {1, 2});
    }
}
BENCHMARK(BM_ZweiBilder)->Unit(benchmark::kMillisecond);

// Of the above: drawing alone, and drawing with encoding but without the file.
void BM_ZweiBilderZeichnen(benchmark::State& state) {
    for (auto _ : state)
        for (int p = 0; p < 2; ++p) benchmark::DoNotOptimize(beispieldaten::strandbild(p));
}
BENCHMARK(BM_ZweiBilderZeichnen)->Unit(benchmark::kMillisecond);

void BM_ZweiBilderKodieren(benchmark::State& state) {
    for (auto _ : state)
        for (int p = 0; p < 2; ++p)
            benchmark::DoNotOptimize(image::rgb_jpeg(beispieldaten::strandbild(p),
                                                     beispieldaten::BILD_BREITE,
                                                     beispieldaten::BILD_HOEHE, {82, false}));
}
BENCHMARK(BM_ZweiBilderKodieren)->Unit(benchmark::kMillisecond);

}  // namespace
