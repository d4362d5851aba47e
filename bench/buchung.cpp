// The booking form and the booking page on a ten-year database (10 houses, 4,000 bookings with
// positions and part payments, 10,000 guests), each request run through the web application.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "bookings/einrichten.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "language/filter.hpp"
#include "lib/text/date.hpp"

namespace {

// The data set shared by both benchmarks, in a temporary folder of its own that goes when the
// process ends.
struct Bestand {
    std::filesystem::path pfad;
    kern::Kern* A = nullptr;
    long long mitte = 0;  // a booking in the middle of the table

    Bestand() {
        std::string m = (std::filesystem::temp_directory_path() / "tavelund-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable buffer of `m`.
        pfad = mkdtemp(m.data());
        ::setenv("TAVELUND_DB", (pfad / "buchungen.db").c_str(), 1);
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(buchungen::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        // Comes after the initialisation because fuellen only inserts and expects the tables to
        // exist.
        fuellen();
    }
    ~Bestand() { std::filesystem::remove_all(pfad); }

    void fuellen() {
        // The fixed seed draws the same numbers in each run, and braced lists evaluate left to
        // right, so timings of different runs compare on like data. Only the dates move along with
        // today.
        std::mt19937 zufall(7);
        auto con = kern::db();
        for (int h = 1; h <= 10; ++h) {
            // House 3, for example, costs 80 + 15 = 95 a night, and 133 in its summer season.
            con.execute("INSERT INTO houses(name, preis_nacht, endreinigung) VALUES(?,?,?)",
                        {"Haus " + std::to_string(h), 80 + 5 * h, 60});
            con.execute(
                "INSERT INTO saisonpreise(house_id, name, von, bis, preis) VALUES(?,?,?,?,?)",
                {h, "Sommer", "06-15", "08-31", 130 + h});
        }
        for (int g = 1; g <= 10000; ++g)
            con.execute("INSERT INTO guests(name, email) VALUES(?,?)",
                        {"Gast " + std::to_string(g), "gast" + std::to_string(g) + "@example.org"});
        const text::Date heute = text::today();
        for (int h = 1; h <= 10; ++h) {
            // A stay takes 3 to 12 nights and the gap after it 0 to 3 days, about 9 days together.
            // 400 stays thus span some 3,600 days: from 3,300 days ago to roughly 300 days ahead,
            // giving past and coming stays.
            text::Date an = heute.plus_days(-3300);
            for (int i = 0; i < 400; ++i) {
                const text::Date ab = an.plus_days(3 + zufall() % 10);
                // Only departed stays get meter readings, such as power from 1000 to 1100–1199;
                // the others keep nulls there.
                const bool gemessen = ab < heute;
                const long long id = con.execute(
                    "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,erwachsene,"
                    "kinder,preis_nacht,endreinigung,anzahlung,strom_start,strom_ende,strom_preis,"
                    "wasser_start,wasser_ende,wasser_preis,preismodell,quelle,erstellt) "
                    "VALUES(?,?,?,?,'bestaetigt',?,?,90,60,400,?,?,0.35,?,?,4.2,1,'manuell',?)",
                    {h, 1 + static_cast<int>(zufall() % 10000), an.iso(), ab.iso(),
                     2 + static_cast<int>(zufall() % 3), static_cast<int>(zufall() % 3),
                     gemessen ? sql::Value(1000.0) : sql::Value(),
                     gemessen ? sql::Value(1100.0 + zufall() % 100) : sql::Value(),
                     gemessen ? sql::Value(50.0) : sql::Value(),
                     gemessen ? sql::Value(54.0 + zufall() % 4) : sql::Value(),
                     an.plus_days(-60).iso() + "T10:00:00"});
                con.execute(
                    "INSERT INTO positionen(booking_id,typ,text,menge,preis,sort) "
                    "VALUES(?,'zuschlag','Haustier',1,30,0)",
                    {id});
                con.execute(
                    "INSERT INTO teilzahlungen(booking_id,art,datum,betrag) "
                    "VALUES(?,'anzahlung',?,400)",
                    {id, an.plus_days(-30).iso()});
                // The 1,801st booking inserted (4 × 400 + 201). At most 200 × 15 + 12 = 3,012 days
                // after the start, it has always departed, so the measured page shows a stay with
                // readings.
                if (h == 5 && i == 200) mitte = id;
                // Starting at the earliest on the day of departure keeps the stays of one house
                // free of overlaps.
                an = ab.plus_days(zufall() % 4);
            }
        }
        // One commit for all 22,020 rows: 10 houses, 10 seasons, 10,000 guests and three rows for
        // each of the 4,000 bookings.
        con.commit();
    }
};

// Built on the first call and reused by the second benchmark.
Bestand& bestand() {
    static Bestand b;
    return b;
}

void abrufen(benchmark::State& state, const std::string& pfad) {
    // Fetched before the loop, so building the database stays out of the measured time.
    const kern::Kern& A = *bestand().A;
    size_t groesse = 0;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = pfad;
        const web::Response antwort = A.app.handle(r);
        // An error page could come back quickly and pass for a good time, so any other status
        // marks the benchmark as failed.
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        groesse = antwort.body.size();
        benchmark::DoNotOptimize(antwort.body.data());
    }
    // Size of the last answer, to set the time against the amount of page produced.
    state.counters["kB"] = static_cast<double>(groesse) / 1024;
}

void BM_neue_buchung(benchmark::State& s) {
    abrufen(s, "/buchung/neu");
}
void BM_buchung_bearbeiten(benchmark::State& s) {
    abrufen(s, "/buchung/" + std::to_string(bestand().mitte) + "/bearbeiten");
}
BENCHMARK(BM_neue_buchung)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_buchung_bearbeiten)->Unit(benchmark::kMillisecond);

}  // namespace
