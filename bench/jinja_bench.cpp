// Renders a page that extends a layout and lists 1,000 rows of 8 fields with filters and
// autoescaping. bench/jinja.sh compares the figure with python3-jinja2 on the same page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "lib/jinja/jinja.hpp"

namespace {

using jinja::Json;

// Builds one fixed data set and renders the same page from it over and over. The values mix plain
// text with characters that need escaping, empty strings, numbers and booleans, so filters,
// conditions and autoescaping all have work to do. BM_RenderPage creates the data and the
// environment, renders once outside the timing, and then repeats that render in the loop.
Json bench_data() {
    const char* cities[] = {"Berlin", "Köln", "", "Emden & Leer", "<Norden>"};
    Json rows = Json::array();
    for (int i = 0; i < 1000; ++i) {
        // Row 20, for example, has city Berlin, price 40 + 3 * 2.5 = 47.5, 7 nights, active true
        // and an empty note, since 20 is not divisible by 3.
        rows.push_back(Json{
            {"id", i},
            {"name", "gast nummer " + std::to_string(i) + " & co"},
            {"email", "Gast" + std::to_string(i) + "@Example.org"},
            {"city", cities[i % 5]},
            {"price", 40 + (i % 17) * 2.5},
            {"nights", 1 + i % 14},
            {"active", i % 7 != 0},
            {"note", i % 3 == 0 ? "Bemerkung " + std::to_string(i) +
                                      ": \"Früh\" <anreisen> und spät abreisen"
                                : ""},
        });
    }
    return Json{
        {"title", "Buchungen & Gäste"},
        {"headers", {"Nr", "Name", "E-Mail", "Ort", "Preis", "Nächte", "Summe", "Notiz"}},
        {"nav",
         {Json{{"url", "/"}, {"label", "Start"}, {"active", false}},
          Json{{"url", "/buchungen"}, {"label", "Buchungen"}, {"active", true}},
          Json{{"url", "/gaeste"}, {"label", "Gäste"}, {"active", false}}}},
        {"rows", rows},
    };
}

void BM_RenderPage(benchmark::State& state) {
    jinja::Environment env;
    env.set_loader(
        std::make_shared<jinja::FileSystemLoader>(std::string(TAVELUND_QUELLE) + "/bench/jinja"));
    const Json data = bench_data();
    std::string html = env.render("page.html", data);
    // With JINJA_BENCH_DUMP set, the page goes to the path it names, before any timing starts.
    if (const char* dump = std::getenv("JINJA_BENCH_DUMP")) std::ofstream(dump) << html;
    for (auto _ : state) {
        html = env.render("page.html", data);
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["bytes"] = static_cast<double>(html.size());
}
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMillisecond);

}  // namespace
