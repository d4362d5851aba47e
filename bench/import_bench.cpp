// Guest import preview: reading a 5,000-row booking list, matching its guests against a
// register of 2,000 and writing the preview file.
#include <benchmark/benchmark.h>

#include "bench/arbeitsmappe.hpp"
#include "core/datenbank.hpp"
#include "core/import_datei.hpp"
#include "core/start_db.hpp"
#include "guests/import_abgleich.hpp"
#include "lib/platform/atomic_file.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace {

// Times the guest import twice, once from workbook bytes to the written preview file and once for
// the matching step alone. The generated list names 1,500 people over 5,000 rows, so each person
// turns up three or four times and the reader has repeats to deal with. The generated register
// shares names or e-mail addresses with part of them. Both benchmarks set up their data before the
// timed loop, and the database must be initialised before the register is filled.
std::string buchungsliste() {
    return bench_hilfe::buchungsliste("bench_import", [](lxw_worksheet* ws, lxw_format* datum) {
        const char* kopf[] = {"Mieter", "E-Mail", "Telefon", "Adresse", "Anreise", "Abreise", "Nr"};
        for (int c = 0; c < 7; ++c) worksheet_write_string(ws, 0, c, kopf[c], nullptr);
        const char* adressen[] = {"Dorpsstraat 12\n1234 AB Amsterdam", "Hauptstr. 5\n12345 Berlin",
                                  "Rue Royale 1\nB-1000 Brussel\nBelgië", ""};
        for (int r = 1; r <= 5000; ++r) {
            // Row 1 and row 1501 both give person 1, with the same name, e-mail, telephone and
            // address but their own dates and number.
            const int person = r % 1500;
            worksheet_write_string(ws, r, 0, ("Gast " + std::to_string(person)).c_str(), nullptr);
            worksheet_write_string(
                ws, r, 1, ("gast" + std::to_string(person) + "@example.nl").c_str(), nullptr);
            worksheet_write_string(ws, r, 2, ("+31 6 " + std::to_string(10000000 + person)).c_str(),
                                   nullptr);
            worksheet_write_string(ws, r, 3, adressen[person % 4], nullptr);
            // Days stay within 1 to 28, so every month has them, February included.
            lxw_datetime an{2020 + r % 5, 1 + r % 12, 1 + r % 28, 0, 0, 0};
            lxw_datetime ab{2020 + r % 5, 1 + r % 12, 1 + (r + 7) % 28, 0, 0, 0};
            // A worksheet stores a date as a plain number; the datum format is what marks the cell
            // as a date.
            worksheet_write_datetime(ws, r, 4, &an, datum);
            worksheet_write_datetime(ws, r, 5, &ab, datum);
            worksheet_write_number(ws, r, 6, r, nullptr);
        }
    });
}

// 2,000 stored guests: a third of the list's people by name, some by e-mail only.
void register_fuellen() {
    auto con = kern::db();
    for (int i = 0; i < 2000; ++i) {
        const std::string name =
            i < 500 ? "GAST " + std::to_string(i) : "Stammgast " + std::to_string(i);
        // Guests 0 to 499 share name (in capitals) and e-mail with the list, 500 to 999 the e-mail
        // only, and 1000 to 1999 neither, so list people 1000 to 1499 have no counterpart here.
        const std::string email = i < 1000 ? "gast" + std::to_string(i) + "@example.nl" : "";
        con.execute("INSERT INTO guests(name,email,ort) VALUES(?,?,?)",
                    {name, email, i % 2 ? "Utrecht" : ""});
    }
    con.commit();
}

void BM_Importvorschau(benchmark::State& state) {
    testhilfe::TempDaten daten;
    kern::init_db();
    register_fuellen();
    const std::string bytes = buchungsliste();
    size_t gaeste = 0, ergaenzen = 0;
    for (auto _ : state) {
        // The list is read afresh in each pass, so the matching starts from unmatched records.
        auto liste = gaeste_import::excel_lesen(bytes);
        gaeste_import::import_abgleich(liste);
        const std::string text = gaeste_import::vorschau_text(liste);
        platform::write_file_atomic(kern::import_datei(), text);
        benchmark::DoNotOptimize(gaeste_import::vorschau_id(text));
        gaeste = liste.size();
        // Reset in each pass, so the counter shows one preview and not the sum over all passes.
        ergaenzen = 0;
        for (const auto& g : liste) ergaenzen += g.aktion == "ergaenzen";
    }
    state.counters["gaeste"] = static_cast<double>(gaeste);
    state.counters["ergaenzen"] = static_cast<double>(ergaenzen);
}
BENCHMARK(BM_Importvorschau)->Unit(benchmark::kMillisecond);

// The matching alone: one query over the register and two hash lookups per record.
void BM_Abgleich(benchmark::State& state) {
    testhilfe::TempDaten daten;
    kern::init_db();
    register_fuellen();
    auto liste = gaeste_import::excel_lesen(buchungsliste());
    // Reading the workbook stays outside the loop; each pass is handed the same list object again.
    for (auto _ : state) benchmark::DoNotOptimize(gaeste_import::import_abgleich(liste));
}
BENCHMARK(BM_Abgleich)->Unit(benchmark::kMillisecond);

}  // namespace
