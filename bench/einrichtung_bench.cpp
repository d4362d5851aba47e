// The setup assistant on a fresh data folder on disk, served on loopback: its page with ten
// houses, its save of ten houses without sample data, and for comparison the single-statement
// commits that save makes (about 90).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <thread>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/web/server.hpp"
#include "setup/einrichtung.hpp"

namespace {

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    std::unique_ptr<web::Server> server;
    std::thread faden;

    Bestand() {
        ::setenv("LOCALAPPDATA", ordner.pfad.c_str(), 1);
        ::setenv("HOME", ordner.pfad.c_str(), 1);
        A = &kern::initialisieren(starter::registrierungen(), TAVELUND_QUELLE);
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

// The form as a landlord fills it: the rules as seeded, ten houses with prices.
httplib::Params formular() {
    httplib::Params f = {{"vermieter_name", "Ada Beispiel"},
                         {"strasse", "Dorfstraße 3"},
                         {"ort", "12345 Heide"},
                         {"telefon", "0521 778"},
                         {"email", "ada@example.org"},
                         {"iban", "DE00 1234 5678"},
                         {"bic", "GENODEF1XXX"},
                         {"bank", "Volksbank"},
                         {"anzahl_haeuser", "10"},
                         {"backup_ordner", ""},
                         {"mwst_ausweisen", "1"}};
    // every other text field as the page shows it, as a browser sends the form
    const kern::Einstellungen s = kern::get_settings();
    for (const std::string& k : einrichtung::TEXT_FELDER)
        if (!f.count(k)) f.emplace(k, kern::einstellung(s, k));
    for (int i = 0; i < 10; ++i) {
        const std::string p = "neu" + std::to_string(i) + "_";
        f.emplace(p + "name", "Haus " + std::to_string(i + 1));
        f.emplace(p + "preis_nacht", "95");
        f.emplace(p + "endreinigung", "60");
        f.emplace(p + "strom_preis", "0,35");
        f.emplace(p + "wasser_preis", "4,5");
        f.emplace(p + "langzeit_art", "monat");
        f.emplace(p + "langzeit_wert", "1.800");
        f.emplace(p + "ical_import_url", "");
        f.emplace(p + "strom_einkauf", "0,28");
    }
    return f;
}

httplib::Client client() {
    httplib::Client c("127.0.0.1", bestand().server->port());
    c.set_keep_alive(true);
    return c;
}

void BM_AssistentSpeichern(benchmark::State& state) {
    bestand();
    auto c = client();
    const httplib::Params f = formular();
    for (auto _ : state) {
        auto r = c.Post("/einrichtung", f);
        if (!r || r->status != 302 || r->get_header_value("Location") != "/")
            state.SkipWithError("nicht gespeichert");
    }
    state.counters["Haeuser"] = static_cast<double>(kern::q("SELECT id FROM houses").size());
}
BENCHMARK(BM_AssistentSpeichern)->Unit(benchmark::kMillisecond);

void BM_AssistentSeite(benchmark::State& state) {
    bestand();
    auto c = client();
    if (kern::q("SELECT id FROM houses").size() != 10) c.Post("/einrichtung", formular());
    for (auto _ : state) {
        auto r = c.Get("/einrichtung");
        if (!r || r->status != 200 ||
            r->body.find("neu9_name\" value=\"Haus 10\"") == std::string::npos)
            state.SkipWithError("keine Seite");
        benchmark::DoNotOptimize(r->body.size());
    }
}
BENCHMARK(BM_AssistentSeite)->Unit(benchmark::kMillisecond);

// What the save's single-statement commits cost by themselves.
void BM_NeunzigEinzelneCommits(benchmark::State& state) {
    bestand();
    for (auto _ : state)
        for (int i = 0; i < 90; ++i)
            kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('bench_commit',?)", {i});
}
BENCHMARK(BM_NeunzigEinzelneCommits)->Unit(benchmark::kMillisecond);

}  // namespace
