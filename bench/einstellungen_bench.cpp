// The settings page on the ten-year database: 10 houses with 4 seasons each, a picture per
// house and the three terms PDFs, no tunnel agent. And one HTML page with and without the
// landlord's portal name in its texts.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fstream>
#include <thread>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/web/server.hpp"

namespace {

namespace fs = std::filesystem;

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    std::unique_ptr<web::Server> server;
    std::thread faden;

    Bestand() {
        ::setenv("LOCALAPPDATA", ordner.pfad.c_str(), 1);
        A = &kern::initialisieren(starter::registrierungen(), TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(text::today());
        kern::einstellung_setzen("einrichtung_fertig", "2025-01-01");
        fs::create_directories(ordner.pfad / "wasserzeichen");
        fs::create_directories(ordner.pfad / "agb");
        for (int h = 1; h <= 10; ++h) {
            kern::ex("INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,?,?,?,?)",
                     {h, "Herbst", "10-01", "10-31", 95.0});
            std::ofstream(ordner.pfad / "wasserzeichen" / ("haus_" + std::to_string(h) + ".jpg"))
                << std::string(200000, 'j');
        }
        for (const char* l : {"de", "nl", "en"})
            std::ofstream(ordner.pfad / "agb" / (std::string("AGB_") + l + ".pdf"))
                << "%PDF-1.4" << std::string(300000, ' ');
        server = std::make_unique<web::Server>(A->app, "127.0.0.1", 0);
        faden = std::thread([this] { server->serve(); });
    }
    ~Bestand() {
        server->stop();
        faden.join();
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void holen(benchmark::State& state, const std::string& pfad) {
    httplib::Client c("127.0.0.1", bestand().server->port());
    c.set_keep_alive(true);
    for (auto _ : state) {
        auto r = c.Get(pfad);
        if (!r || r->status != 200) state.SkipWithError("keine Seite");
        benchmark::DoNotOptimize(r->body.size());
    }
}

void BM_Einstellungsseite(benchmark::State& state) {
    bestand();
    kern::einstellung_setzen("portal_name", "Micazu");
    holen(state, "/einstellungen");
}
BENCHMARK(BM_Einstellungsseite)->Unit(benchmark::kMillisecond);

// The start page (its source names the portal) while the program's own portal name stays,
// and with another one.
void BM_SeiteOhnePortalname(benchmark::State& state) {
    bestand();
    kern::einstellung_setzen("portal_name", "Micazu");
    holen(state, "/");
}
BENCHMARK(BM_SeiteOhnePortalname)->Unit(benchmark::kMillisecond);

void BM_SeiteMitPortalname(benchmark::State& state) {
    bestand();
    kern::einstellung_setzen("portal_name", "Natuurhuisje");
    holen(state, "/");
}
BENCHMARK(BM_SeiteMitPortalname)->Unit(benchmark::kMillisecond);

}  // namespace
