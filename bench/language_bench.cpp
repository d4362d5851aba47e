// Formatting runs for every cell of every list: money and dates must stay cheap.
#include <benchmark/benchmark.h>

#include "language/format.hpp"
#include "language/texte.hpp"

namespace {

// Times single calls of the money, date and text functions, each benchmark with its own kind of
// input and one of three languages. Results go through DoNotOptimize, since unused ones could be
// dropped along with the work. Here the amount grows by a cent per pass, so the digits keep
// changing.
void fmt_eur_zahl(benchmark::State& s) {
    double x = 1234567.891;
    for (auto _ : s) {
        benchmark::DoNotOptimize(i18n::fmt_eur(x, "de"));
        x += 0.01;
    }
}
BENCHMARK(fmt_eur_zahl);

// Starts below zero to cover the minus sign; after about 9,877 passes the amount turns positive.
void fmt_eur_englisch(benchmark::State& s) {
    double x = -98.765;
    for (auto _ : s) {
        benchmark::DoNotOptimize(i18n::fmt_eur(x, "en"));
        x += 0.01;
    }
}
BENCHMARK(fmt_eur_englisch);

// 0.125 is exact in binary and lies midway between 0.12 and 0.13. It stays constant because adding
// a cent would lose the tie.
void fmt_eur_tie(benchmark::State& s) {
    // Exact halves take the slow path of the rounding.
    for (auto _ : s) benchmark::DoNotOptimize(i18n::fmt_eur(0.125, "nl"));
}
BENCHMARK(fmt_eur_tie);

void fmt_date_iso_text(benchmark::State& s) {
    const std::string iso = "2025-07-14";
    for (auto _ : s) benchmark::DoNotOptimize(i18n::fmt_date(i18n::Wert(iso), "de"));
}
BENCHMARK(fmt_date_iso_text);

void fmt_date_datum(benchmark::State& s) {
    const text::Date d{2025, 7, 14};
    for (auto _ : s) benchmark::DoNotOptimize(i18n::fmt_date(d, "en"));
}
BENCHMARK(fmt_date_datum);

void t_mit_werten(benchmark::State& s) {
    // The values are built once, so the loop times only the lookup and the filling in.
    const nlohmann::ordered_json w = {
        {"haus", "Seeblick"}, {"von", "01.07.2025"}, {"bis", "08.07.2025"}};
    for (auto _ : s) benchmark::DoNotOptimize(i18n::t("nl", "l_uebernachtung", w));
}
BENCHMARK(t_mit_werten);

}  // namespace
