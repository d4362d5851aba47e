// The document letter: a one-page confirmation with ten positions and a house photo,
// and one that fits only at the text scale 0.76.
#include <benchmark/benchmark.h>

#include "layout/dokument_pdf.hpp"
#include "tests/hilfe/dokumente.hpp"

namespace {

using namespace testhilfe;

void brief(benchmark::State& state, int positionen, double skala) {
    ojson x = schnappschuss(positionen);
    x["_frist"] = "2025-03-15";
    const ojson d = dokument_zeile("rechnung", "R-2025-007");
    const auto s = vermieter();
    const std::string bild = jpeg(1600, 1200);
    if (layout::dokument_pdf_mit_skala(d, x, s, bild).skala != skala) {
        state.SkipWithError("fixture does not fit at the intended scale");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(layout::dokument_pdf(d, x, s, bild));
}

void BM_Bestaetigung(benchmark::State& state) {
    brief(state, 10, 1.0);
}
void BM_BestaetigungBei076(benchmark::State& state) {
    brief(state, 17, 0.76);
}
BENCHMARK(BM_Bestaetigung)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_BestaetigungBei076)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
