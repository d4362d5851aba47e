// A whole request for the meter-readings list (300 stays in four houses) through the web
// application in German, English and Dutch: the foreign languages add the translated
// template (cached per language) and the translation of its printed values. Also the
// rewrite of one finished page alone, as answers not rendered from a template get it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "language/ui_intern.hpp"
#include "language/ui_sprache.hpp"
#include "lib/text/date.hpp"
#include "pricing/einrichten.hpp"
#include "pricing/zaehler.hpp"

namespace {

struct Bestand {
    std::filesystem::path pfad;
    kern::Kern* A = nullptr;

    Bestand() {
        std::string m = (std::filesystem::temp_directory_path() / "tavelund-ui-XXXXXX").string();
        pfad = mkdtemp(m.data());
        ::setenv("TAVELUND_DB", (pfad / "buchungen.db").c_str(), 1);
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(preise::einrichten);
        r.module.push_back(ui_sprache::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        auto con = kern::db();
        for (int h = 1; h <= 4; ++h)
            con.execute("INSERT INTO houses(name) VALUES(?)", {"Haus " + std::to_string(h)});
        const char* namen[] = {"Anna Müller", "Jan de Vries", "Sophie Jansen",
                               "Jürgen Weiß", "Daan Bakker",  "Emma Schröder"};
        for (int g = 1; g <= 300; ++g) {
            con.execute("INSERT INTO guests(name, ort) VALUES(?, ?)",
                        {std::string(namen[g % 6]) + " " + std::to_string(g), "Köln"});
            const int tag = 1 + (g * 7) % 340;
            const text::Date an = text::Date{2024, 1, 1}.plus_days(tag);
            con.execute(
                "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status, strom_start, "
                "strom_ende, wasser_start, wasser_ende, strom_preis, wasser_preis) "
                "VALUES(?,?,?,?,'bestaetigt',?,?,?,?,0.35,4.5)",
                {1 + g % 4, g, an.iso(), an.plus_days(7).iso(), 1000.0 + g, 1100.0 + g, 50.0 + g,
                 55.0 + g});
        }
        con.commit();
    }
    ~Bestand() { std::filesystem::remove_all(pfad); }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

web::Response anfrage() {
    web::Request r;
    r.method = "GET";
    r.path = "/nebenkosten";
    r.query_string = "ansicht=alle";
    r.args.add("ansicht", "alle");
    return kern::app.handle(r);
}

void seite(benchmark::State& state, const char* sprache) {
    bestand();
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache',?)", {sprache});
    size_t bytes = anfrage().body.size();  // loads and caches the template in this language
    for (auto _ : state) benchmark::DoNotOptimize(bytes = anfrage().body.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK_CAPTURE(seite, de, "de")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seite, en, "en")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seite, nl, "nl")->Unit(benchmark::kMillisecond);

// The after-request rewrite of a finished English page on its own, as for an answer put
// together by hand (a rendered template was translated while loading and rendering).
void nachuebersetzen(benchmark::State& state) {
    bestand();
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('ui_sprache','en')");
    const web::Response fertig = anfrage();
    web::Request r;
    r.endpoint = "zaehler_seite";
    for (auto _ : state) benchmark::DoNotOptimize(ui_sprache::nachuebersetzen(r, fertig));
    state.counters["bytes"] = static_cast<double>(fertig.body.size());
}
BENCHMARK(nachuebersetzen)->Unit(benchmark::kMillisecond);

}  // namespace
