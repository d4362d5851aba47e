// Reading a 5,000-row booking list and building its guest records.
#include <benchmark/benchmark.h>

#include "bench/arbeitsmappe.hpp"
#include "guests/import_gaeste.hpp"

namespace {

// The workbook is built once, on the first call, and kept for the rest of the run. Both benchmarks
// therefore read the same bytes, and since they fetch them before their timed loop, writing the
// 5,000 rows is not part of the measured time.
const std::string& buchungsliste() {
    static const std::string bytes =
        bench_hilfe::buchungsliste("bench_liste", [](lxw_worksheet* ws, lxw_format* datum) {
            const char* kopf[] = {"Mieter",  "E-Mail", "Telefon", "Adresse",   "Anreise",
                                  "Abreise", "Status", "Portal",  "Bemerkung", "Nr"};
            for (int c = 0; c < 10; ++c) worksheet_write_string(ws, 0, c, kopf[c], nullptr);
            const char* adressen[] = {
                "Dorpsstraat 12\n1234 AB Amsterdam", "Hauptstr. 5\n12345 Berlin",
                "Rue Royale 1\nB-1000 Brussel\nBelgië", "123 Main Street\nSpringfield, IL 62701"};
            for (int r = 1; r <= 5000; ++r) {
                // Rows 1, 1501, 3001 and 4501 all belong to person 1; persons 1 to 500 get four
                // rows, the others three.
                const int person = r % 1500;  // about three stays per guest
                // 1500 is even, so the spelling depends on the person and not on the row: rows 1
                // and 1501 both give "GAST 1".
                const std::string name = (r % 2 ? "GAST " : "Gast ") + std::to_string(person);
                worksheet_write_string(ws, r, 0, name.c_str(), nullptr);
                worksheet_write_string(
                    ws, r, 1, ("gast" + std::to_string(person) + "@example.nl").c_str(), nullptr);
                worksheet_write_string(
                    ws, r, 2, ("+31 6 " + std::to_string(10000000 + person)).c_str(), nullptr);
                // The address is chosen by person, not by row, so a returning guest keeps the same
                // one.
                worksheet_write_string(ws, r, 3, adressen[person % 4], nullptr);
                // The day runs from 1 to 28, which exists in every month, February included.
                lxw_datetime an{2020 + r % 5, 1 + r % 12, 1 + r % 28, 0, 0, 0};
                lxw_datetime ab{2020 + r % 5, 1 + r % 12, 1 + (r + 7) % 28, 0, 0, 0};
                worksheet_write_datetime(ws, r, 4, &an, datum);
                worksheet_write_datetime(ws, r, 5, &ab, datum);
                worksheet_write_string(ws, r, 6, "bestaetigt", nullptr);
                worksheet_write_string(ws, r, 7, r % 3 ? "Micazu" : "direkt", nullptr);
                worksheet_write_string(ws, r, 8, r % 7 ? "" : "Hund", nullptr);
                worksheet_write_number(ws, r, 9, r, nullptr);
            }
        });
    return bytes;
}

void BM_Buchungsliste_lesen(benchmark::State& state) {
    const std::string& bytes = buchungsliste();
    for (auto _ : state) {
        const auto wb = xlsx::Workbook::from_memory(bytes);
        // The workbook is opened anew in each pass, so the time covers unpacking the bytes as well
        // as reading the rows.
        benchmark::DoNotOptimize(gaeste_import::zeilen_lesen(wb));
    }
}
BENCHMARK(BM_Buchungsliste_lesen)->Unit(benchmark::kMillisecond);

void BM_Gaeste_aus_Buchungsliste(benchmark::State& state) {
    const std::string& bytes = buchungsliste();
    // Lives outside the loop because the counter is set after it; every pass overwrites it with
    // the number of guests built.
    size_t gaeste = 0;
    for (auto _ : state) {
        const auto g = gaeste_import::excel_lesen(bytes);
        gaeste = g.size();
        benchmark::DoNotOptimize(g);
    }
    state.counters["gaeste"] = static_cast<double>(gaeste);
}
BENCHMARK(BM_Gaeste_aus_Buchungsliste)->Unit(benchmark::kMillisecond);

}  // namespace
