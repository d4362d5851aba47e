// The global search and the guest list over 10,000 guests, 20,000 bookings and 5,000
// documents, each request run through the web application in full (query, matching,
// template).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <random>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "guests/einrichten.hpp"
#include "guests/seiten.hpp"
#include "guests/suchbestand.hpp"
#include "guests/suche.hpp"
#include "language/filter.hpp"
#include "payments/einrichten.hpp"
#include "payments/geburtstage.hpp"

namespace {

// A database of its own in a fresh temporary folder, shared by all benchmarks here and deleted
// with the folder when the static object is destroyed at process end.
struct Bestand {
    std::filesystem::path pfad;
    kern::Kern* A = nullptr;

    Bestand() {
        std::string m = (std::filesystem::temp_directory_path() / "tavelund-bench-XXXXXX").string();
        // `mkdtemp` replaces the six X in place, so it needs the writable buffer of `m` and not a
        // literal. TAVELUND_DB is set right after it, ahead of `initialisieren`, so that the
        // program finds this folder's database and not a real one.
        pfad = mkdtemp(m.data());
        ::setenv("TAVELUND_DB", (pfad / "buchungen.db").c_str(), 1);
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(gaeste::einrichten);
        r.module.push_back(zahlungen::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        fuellen();
    }
    ~Bestand() { std::filesystem::remove_all(pfad); }

    // Fills the tables from the referenced to the referring: houses, guests, bookings, documents.
    // Bookings draw house ids 1 to 4 and guest ids 1 to 10000, documents draw booking ids 1 to
    // 20000. Whoever changes a loop count must change the matching modulus too.
    static void fuellen() {
        const char* vornamen[] = {"Anna", "Jan",  "Peter",  "Sophie", "Lukas", "Marie", "Jürgen",
                                  "Daan", "Emma", "Thomas", "Sanne",  "Björn", "Chloé", "Ole"};
        const char* nachnamen[] = {
            "Müller", "Schmidt", "de Vries", "Jansen",   "Schröder", "Bakker", "Meier",  "Visser",
            "Weiß",   "Smit",    "Hoffmann", "van Dijk", "Krüger",   "Peters", "Mulder", "Becker"};
        const char* orte[] = {"Berlin",  "Köln",      "Utrecht",    "Amsterdam", "Hamburg",
                              "München", "Groningen", "Düsseldorf", "Leiden",    "Bremen"};
        // The fixed seed makes the same build produce the same data on each run, so times can be
        // compared. One more or one fewer draw anywhere shifts all values after it.
        std::mt19937 zufall(7);
        // The list comes in as a reference to an array; as a pointer, `sizeof` would no longer
        // give the number of elements. For the 14 first names the index is 0 to 13.
        auto wahl = [&](auto& liste) {
            return liste[zufall() % (sizeof(liste) / sizeof(liste[0]))];
        };
        auto con = kern::db();
        for (int h = 1; h <= 4; ++h)
            con.execute("INSERT INTO houses(name) VALUES(?)", {"Haus " + std::to_string(h)});
        for (int g = 1; g <= 10000; ++g) {
            // Guest 4711 alone carries "Zwanenburg", and none of the surnames above contains it.
            // The searches for this word are selective because of that.
            const std::string name = std::string(wahl(vornamen)) + " " + wahl(nachnamen) +
                                     (g == 4711 ? " Zwanenburg" : "");
            // Gives "+49 ", a prefix from 100 to 999 and a number of seven digits, such as "+49
            // 512 3456789".
            const std::string telefon = "+49 " + std::to_string(100 + zufall() % 900) + " " +
                                        std::to_string(1000000 + zufall() % 9000000);
            // Every third guest is Dutch in country and language, and every fifth has a note; the
            // others store an empty text. Guest 10 is German with a note, guest 15 Dutch with one.
            con.execute(
                "INSERT INTO guests(name,email,telefon,strasse,plz,ort,land,notizen,sprache) "
                "VALUES(?,?,?,?,?,?,?,?,?)",
                {name, "gast" + std::to_string(g) + "@example.org", telefon,
                 "Hauptstraße " + std::to_string(1 + zufall() % 120),
                 std::to_string(10000 + zufall() % 89999), wahl(orte),
                 g % 3 ? "Deutschland" : "Niederlande",
                 g % 5 ? "" : "Kommt gern im Frühjahr, Hund erlaubt", g % 3 ? "de" : "nl"});
        }
        const text::Date start{2019, 1, 1};
        // "bestaetigt" stands twice, so about half of the bookings get it and a quarter each of
        // the other two.
        const char* status[] = {"angebot", "bestaetigt", "bestaetigt", "storniert"};
        for (int b = 1; b <= 20000; ++b) {
            // The offset is 0 to 2499 days, so arrivals run from 2019-01-01 to 2025-11-04. The
            // month search for May 2021 falls inside this span. Stays last 3 to 16 nights.
            const text::Date an = start.plus_days(zufall() % 2500);
            con.execute(
                "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,notizen,flug_an,"
                "quelle) VALUES(?,?,?,?,?,?,?,?)",
                {1 + static_cast<int>(zufall() % 4), 1 + static_cast<int>(zufall() % 10000),
                 an.iso(), an.plus_days(3 + zufall() % 14).iso(), wahl(status),
                 b % 4 ? "" : "Anreise spät, Schlüssel im Kasten", b % 7 ? "" : "KL1775",
                 b % 9 ? "manuell" : "excel"});
        }
        for (int d = 1; d <= 5000; ++d)
            con.execute(
                "INSERT INTO documents(booking_id,art,nummer,datum,daten) VALUES(?,?,?,?,?)",
                {1 + static_cast<int>(zufall() % 20000), "rechnung", "R-2024-" + std::to_string(d),
                 "2024-05-01", "{\"sprache\": \"de\"}"});
        // A single commit follows the 35,004 inserts instead of one per row, which keeps the
        // filling short.
        con.commit();
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

// `aendern` (with a running number) changes the database before each request.
void anfrage(benchmark::State& state, const std::string& pfad, const std::string& query,
             const std::function<void(int)>& aendern = {}) {
    // The first use builds the whole database, so it has to happen ahead of the loop.
    const kern::Kern& A = *bestand().A;
    int n = 0;
    for (auto _ : state) {
        if (aendern) {
            // The change itself is not timed, but the request after it is, including any refresh
            // the change makes necessary. The rising number makes the text differ from pass to
            // pass ("Stand 1", "Stand 2"), so each update within a call really alters the row.
            state.PauseTiming();
            aendern(++n);
            state.ResumeTiming();
        }
        web::Request r;
        r.method = "GET";
        r.path = pfad;
        r.args.add("q", query);
        const web::Response antwort = A.app.handle(r);
        // A failed request is reported as an error and not passed off as a search time.
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        benchmark::DoNotOptimize(antwort.body.data());
    }
}

void BM_suche_seltenes_wort(benchmark::State& s) {
    anfrage(s, "/suche", "zwanenburg");
}
// The query has an umlaut where the stored name has a plain "a", so the spelling differs from the
// data.
void BM_suche_umlaut(benchmark::State& s) {
    anfrage(s, "/suche", "Zwänenburg");
}
// Written with a leading 0 and a hyphen, while the stored numbers begin with "+49" and are split
// by spaces.
void BM_suche_telefon(benchmark::State& s) {
    anfrage(s, "/suche", "0171-2345678");
}
void BM_suche_monat(benchmark::State& s) {
    anfrage(s, "/suche", "Mai 2021");
}
void BM_gaesteliste_filter(benchmark::State& s) {
    anfrage(s, "/gaeste", "zwanenburg");
}
// The first search after a change of the database by the program: only the changed guest
// or booking (and what shows its texts) is read and prepared again.
void BM_suche_nach_aenderung(benchmark::State& s) {
    anfrage(s, "/suche", "zwanenburg", [](int n) {
        kern::ex("UPDATE guests SET notizen=? WHERE id=1", {"Stand " + std::to_string(n)});
    });
}
// Changes a booking where the benchmark above changes a guest, so the two can be compared.
void BM_suche_nach_buchungsaenderung(benchmark::State& s) {
    anfrage(s, "/suche", "zwanenburg", [](int n) {
        kern::ex("UPDATE bookings SET notizen=? WHERE id=1", {"Stand " + std::to_string(n)});
    });
}
// The same after a change by another program: every row is read again, only the changed
// ones are prepared again.
void BM_suche_nach_fremder_aenderung(benchmark::State& s) {
    anfrage(s, "/suche", "zwanenburg", [](int n) {
        // A connection opened directly on the database file, past `kern::ex`, takes the part of
        // the other program. The commit must come before the lambda ends, or the request would not
        // see the new text.
        auto con = sql::Connection::open(kern::DB);
        con.execute("UPDATE guests SET notizen=? WHERE id=1", {"Fremd " + std::to_string(n)});
        con.commit();
    });
}
BENCHMARK(BM_suche_nach_aenderung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_nach_buchungsaenderung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_nach_fremder_aenderung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_seltenes_wort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_umlaut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_telefon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_suche_monat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gaesteliste_filter)->Unit(benchmark::kMillisecond);

// Bringing the prepared texts up to date after one changed guest, without the page.
void BM_suchbestand_nach_aenderung(benchmark::State& state) {
    // Called only to have the database filled; the result is not needed.
    bestand();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        kern::ex("UPDATE guests SET notizen=? WHERE id=1", {"Stand " + std::to_string(++n)});
        state.ResumeTiming();
        // Calls the refresh directly, so neither matching nor template is in this time. `get`
        // hands the compiler barrier a plain pointer.
        benchmark::DoNotOptimize(gaeste::suchbestand().get());
    }
}
BENCHMARK(BM_suchbestand_nach_aenderung)->Unit(benchmark::kMillisecond);

// All of them prepared from nothing, as for the first search of the process.
void BM_suchbestand_neu(benchmark::State& state) {
    bestand();
    for (auto _ : state) benchmark::DoNotOptimize(gaeste::suchbestand_lesen(nullptr));
}
BENCHMARK(BM_suchbestand_neu)->Unit(benchmark::kMillisecond);

// The matching alone: one selective word against the eight fields of every guest.
void BM_treffer_gaeste(benchmark::State& state) {
    bestand();
    const kern::Rows gaeste =
        kern::q("SELECT id, name, email, telefon, strasse, plz, ort, land, notizen FROM guests");
    // The query is split into words and prepared once, outside the loop, as it is the same for all
    // guests.
    const gaeste::Suchanfrage anfrage(gaeste::such_woerter("zwanenburg"));
    // One buffer per field, reused from guest to guest. `f` holds views only, and a view may lie
    // in its buffer, so a buffer shared by two fields could be overwritten before `treffer` has
    // read all eight.
    std::array<std::string, 8> puffer;
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& g : gaeste) {
            std::array<std::string_view, 8> f;
            // Column 0 is the id, hence `i + 1`: field 0 is the name and field 7 the notes.
            for (size_t i = 0; i < 8; ++i) f[i] = gaeste::feld_text(g[i + 1], puffer[i]);
            n += anfrage.treffer(f);
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_treffer_gaeste)->Unit(benchmark::kMillisecond);

}  // namespace
