// Price lines and totals of one booking from values in memory, and of every booking of the
// ten-year bench database read from the file.
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/start_db.hpp"
#include "pricing/preise.hpp"

namespace {

using namespace preise;

// Ten years up to the start of 2025.
struct Daten {
    bench_hilfe::Datenordner ordner;
    size_t buchungen = 0;
    Daten() {
        kern::init_db();
        buchungen = bench_hilfe::zehn_jahre_fuellen(text::Date{2025, 1, 1});
    }
};

Daten& daten() {
    static Daten d;
    return d;
}

kern::Einstellungen einstellungen() {
    kern::Einstellungen s;
    for (const auto& [k, v] : kern::DEFAULT_SETTINGS) s[k] = v;
    s["anzahlung_modus"] = "anzahlung";
    return s;
}

// A week across the season start, 4 adults, a person surcharge and a percentage discount.
Buchungswerte eine_buchung() {
    Buchungswerte b;
    b.id = 1;
    b.anreise = "2024-06-27";
    b.abreise = "2024-07-04";
    b.erwachsene = Zahl(4);
    b.kinder = Zahl(1);
    b.preis_nacht = Zahl(90.0);
    b.endreinigung = Zahl(60.0);
    b.preismodell = true;
    b.strom = {Zahl(1000.0), Zahl(1080.0), Zahl(0.35), Zahl(0)};
    b.wasser = {Zahl(10.0), Zahl(13.0), Zahl(4.5), Zahl(0)};
    return b;
}

void BM_zeilen_und_summen_im_speicher(benchmark::State& state) {
    const auto s = einstellungen();
    const Buchungswerte b = eine_buchung();
    const std::vector<Position> pos = {{"zuschlag", "1 Zusatzperson", Zahl(7.0), Zahl(15.0)},
                                       {"rabatt_prozent", "Stammgast", Zahl(1.0), Zahl(5.0)}};
    const Saisons sa = {{1, "Hauptsaison", "07-01", "08-31", Zahl(120.0)},
                        {2, "Weihnachten", "12-20", "01-06", Zahl(110.0)}};
    for (auto _ : state) {
        const Preiszeilen l = zeilen_berechnen(b, "Haus Möwe", s, pos, sa, "rechnung", "de");
        const Summen t = totals(l, Zahl(200.0));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_zeilen_und_summen_im_speicher)->Unit(benchmark::kMicrosecond);

// Rows already read (booking, positions, season rows): what build_lines does besides querying.
void BM_zeilen_aus_vorgelesenen_zeilen(benchmark::State& state) {
    Daten& d = daten();
    (void)d;
    const auto s = einstellungen();
    const auto b = *kern::q1("SELECT * FROM bookings WHERE house_id=1 AND preismodell=1 LIMIT 1");
    const auto h = *kern::q1("SELECT * FROM houses WHERE id=1");
    const auto pos_rows = positionen_von(b["id"].as_int());
    const auto saison_rows = saisons(1);
    for (auto _ : state) {
        const Buchungswerte w = buchungswerte(b);
        std::vector<Position> pos;
        for (const auto& r : pos_rows) pos.push_back(position_aus(r));
        const Preiszeilen l = zeilen_berechnen(w, h["name"].str(), s, pos, saisons_aus(saison_rows),
                                               "rechnung", "de");
        const Summen t = totals(l, anz_abzug(b, s));
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_zeilen_aus_vorgelesenen_zeilen)->Unit(benchmark::kMicrosecond);

// Every booking through build_lines (each reads its positions and seasons from the file).
void BM_alle_buchungen_build_lines(benchmark::State& state) {
    Daten& d = daten();
    for (auto _ : state) {
        const auto s = kern::get_settings();
        const auto haeuser = kern::q("SELECT * FROM houses");
        double summe = 0;
        for (const auto& b : kern::q("SELECT * FROM bookings")) {
            const sql::Row& h = haeuser.at(static_cast<size_t>(b["house_id"].as_int() - 1));
            summe += totals(build_lines(b, h, s, "rechnung"), anz_abzug(b, s)).brutto;
        }
        benchmark::DoNotOptimize(summe);
    }
    state.counters["buchungen"] = static_cast<double>(d.buchungen);
}
BENCHMARK(BM_alle_buchungen_build_lines)->Unit(benchmark::kMillisecond);

// The same with positions and seasons read once (two queries) instead of per booking.
void BM_alle_buchungen_mit_vorrat(benchmark::State& state) {
    Daten& d = daten();
    for (auto _ : state) {
        const auto s = kern::get_settings();
        const auto haeuser = kern::q("SELECT * FROM houses");
        const Preisvorrat vorrat = preisvorrat_laden();
        double summe = 0;
        for (const auto& b : kern::q("SELECT * FROM bookings")) {
            const sql::Row& h = haeuser.at(static_cast<size_t>(b["house_id"].as_int() - 1));
            summe += totals(build_lines(b, h, s, "rechnung", "de", vorrat), anz_abzug(b, s)).brutto;
        }
        benchmark::DoNotOptimize(summe);
    }
    state.counters["buchungen"] = static_cast<double>(d.buchungen);
}
BENCHMARK(BM_alle_buchungen_mit_vorrat)->Unit(benchmark::kMillisecond);

}  // namespace
