// Calendar feeds on the ten-year database: a house's calendar built and served, a file run
// without changes, a 1,000-event portal feed read and imported.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "bench/zehn_jahre.hpp"
#include "calendar_feeds/einrichten.hpp"
#include "calendar_feeds/ical_export.hpp"
#include "calendar_feeds/ical_lesen.hpp"
#include "calendar_feeds/import.hpp"
#include "calendar_feeds/kalender_dateien.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "lib/platform/clock.hpp"
#include "lib/web/server.hpp"

namespace {

// Times calendar export and import, from building one house's calendar text to serving it over a
// local HTTP connection and reading a generated portal feed back into bookings. A shared Bestand
// holds the database, the running server and the feed text. Export works on house 1, whose stays
// are all made exportable, while import uses this separate house, so clearing its bookings leaves
// the exported ones alone. The export benchmarks that need old stays also move the clock back
// while they run.
constexpr int64_t PORTALHAUS = 11;

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    std::unique_ptr<web::Server> server;
    std::thread faden;
    std::string feed_pfad;
    std::string portal_feed;

    // The settings and house data are in place before the server thread starts. The calendar
    // folder lies inside the benchmark's own data directory.
    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(kalender_feeds::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        bench_hilfe::zehn_jahre_fuellen(text::today());
        // house 1: every stay of its ten years exported (see ZehnJahreZurueck)
        kern::ex(
            "UPDATE bookings SET status='bestaetigt', quelle='manuell', micazu_uid=NULL "
            "WHERE house_id=1");
        kern::ex("INSERT INTO houses(id, name, preis_nacht) VALUES(?, 'Portal', 90)", {PORTALHAUS});
        kern::einstellung_setzen("kalender_dienst", "ordner");
        kern::einstellung_setzen("kalender_ordner", (ordner.pfad / "kalender").string());
        // Port 0 lets the system pick a free port; clients ask server->port() for it.
        server = std::make_unique<web::Server>(A->app, "127.0.0.1", 0);
        // The thread keeps using this object, so it must not be copied or moved; bestand()
        // therefore returns a reference to one static instance.
        faden = std::thread([this] { server->serve(); });
        // The feed address contains the token from the settings, so it can only be put together
        // after initialisation.
        feed_pfad = "/ical/1/" + kern::einstellung(kern::get_settings(), "ical_token") + ".ics";
        portal_feed = feed_bauen();
    }
    // stop() has to come first: join() waits for serve() to return. Without the join, destroying a
    // running std::thread would end the program.
    ~Bestand() {
        server->stop();
        faden.join();
    }

    // 1,000 events, every third a blocked period; titles and descriptions as a portal
    // writes them, long lines folded at 75 octets.
    static std::string feed_bauen() {
        std::string f = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Portal//NL\r\n";
        text::Date d{2020, 1, 4};
        for (int i = 0; i < 1000; ++i) {
            // Stays last 3 to 9 nights and follow each other without a gap or overlap: event 0
            // runs from 2020-01-04 to 2020-01-07, event 1 from there to 2020-01-11.
            const text::Date ab = d.plus_days(3 + i % 7);
            // Dates lose their hyphens, 2020-01-04 becoming 20200104. The doubled backslashes put
            // the two characters \n, and escaped commas and semicolons, into the text as iCalendar
            // requires.
            std::string zeilen[] = {
                "BEGIN:VEVENT",
                "UID:micazu-" + std::to_string(100000 + i) + "@portal.example",
                "DTSTAMP:20250101T120000Z",
                "DTSTART;VALUE=DATE:" + d.iso().substr(0, 4) + d.iso().substr(5, 2) +
                    d.iso().substr(8, 2),
                "DTEND;VALUE=DATE:" + ab.iso().substr(0, 4) + ab.iso().substr(5, 2) +
                    ab.iso().substr(8, 2),
                i % 3 == 2 ? std::string("SUMMARY:Eigen gebruik")
                           : "SUMMARY:Boeking " + std::to_string(4000 + i) +
                                 " door Familie de Vries-Müller",
                "DESCRIPTION:Aankomst 15:00\\nGast: Jan de Vries\\, "
                "jan.devries" +
                    std::to_string(i) + "@example.nl\\nTelefoon: +31 6 " +
                    std::to_string(10000000 + i) +
                    "\\nOpmerking: "
                    "hond\\; kinderbed.",
                "STATUS:CONFIRMED",
                "END:VEVENT",
            };
            for (const std::string& z : zeilen) {
                // Pieces of 74 bytes leave room for the space that opens each continuation line,
                // which makes 75. A line of 150 bytes becomes pieces of 74, 74 and 2.
                for (size_t a = 0; a < z.size(); a += 74)
                    f += (a ? " " : "") + z.substr(a, 74) + "\r\n";
            }
            d = ab;
        }
        return f + "END:VCALENDAR\r\n";
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

// Today ten years back, so the cut-off 60 days before today lets every stay through.
struct ZehnJahreZurueck {
    ZehnJahreZurueck() {
        // 3,700 days are ten years and about seven weeks. The clock stands still at that moment
        // until the destructor releases it, so the object must live as long as the loop.
        platform::set_fixed_now(std::chrono::system_clock::now() - std::chrono::hours(24 * 3700));
    }
    ~ZehnJahreZurueck() { platform::set_fixed_now(std::nullopt); }
};

void BM_build_ical(benchmark::State& state) {
    // Called before the clock is moved, so that a first call fills the database under the real
    // date.
    bestand();
    ZehnJahreZurueck z;
    size_t n = 0;
    for (auto _ : state) {
        const std::string t = ical::build_ical(1);
        n = t.size();
        benchmark::DoNotOptimize(t);
    }
    state.counters["bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_build_ical)->Unit(benchmark::kMicrosecond);

void BM_feed_served(benchmark::State& state) {
    Bestand& b = bestand();
    ZehnJahreZurueck z;
    httplib::Client c("127.0.0.1", b.server->port());
    // One connection serves all requests; otherwise each pass would also time a new connect.
    c.set_keep_alive(true);
    for (auto _ : state) {
        const auto r = c.Get(b.feed_pfad);
        // An empty result means the connection failed, so it is tested before the status is read.
        if (!r || r->status != 200) state.SkipWithError("feed failed");
    }
}
BENCHMARK(BM_feed_served)->Unit(benchmark::kMicrosecond);

void BM_file_run_unchanged(benchmark::State& state) {
    bestand();
    // This untimed run writes the files. After it the data stays the same, so each timed run must
    // report no file written.
    ical::kalender_dateien_schreiben();
    for (auto _ : state) {
        if (!ical::kalender_dateien_schreiben().empty()) state.SkipWithError("files written");
    }
}
BENCHMARK(BM_file_run_unchanged)->Unit(benchmark::kMicrosecond);

void BM_parse_ical(benchmark::State& state) {
    const std::string& f = bestand().portal_feed;
    for (auto _ : state) benchmark::DoNotOptimize(ical::parse_ical(f));
    state.counters["bytes"] = static_cast<double>(f.size());
}
BENCHMARK(BM_parse_ical)->Unit(benchmark::kMicrosecond);

void BM_import_first(benchmark::State& state) {
    // Parsing is done once here, and bestand() has to run before the query below, since it inserts
    // the house that is dereferenced there.
    const auto events = ical::parse_ical(bestand().portal_feed);
    const auto h = *kern::q1("SELECT * FROM houses WHERE id=?", {PORTALHAUS});
    for (auto _ : state) {
        // Clearing the house is kept out of the timing. Without it the second pass would meet the
        // bookings of the first.
        state.PauseTiming();
        kern::ex("DELETE FROM bookings WHERE house_id=?", {PORTALHAUS});
        state.ResumeTiming();
        const auto st = micazu::import_events(h, events);
        // Of events 0 to 999, those with i % 3 == 2 are blocked periods: 2, 5 and so on to 998,
        // which is 333 and leaves 667 bookings.
        if (st.neu != 667 || st.sperrzeiten != 333) state.SkipWithError("unexpected counts");
    }
}
BENCHMARK(BM_import_first)->Unit(benchmark::kMillisecond);

void BM_import_unchanged(benchmark::State& state) {
    const auto events = ical::parse_ical(bestand().portal_feed);
    const auto h = *kern::q1("SELECT * FROM houses WHERE id=?", {PORTALHAUS});
    // Brings the house up to date first, whether or not BM_import_first ran before, so the timed
    // imports find nothing to change.
    micazu::import_events(h, events);
    for (auto _ : state) {
        const auto st = micazu::import_events(h, events);
        if (st.neu + st.aktualisiert + st.verknuepft + st.storniert) state.SkipWithError("changes");
    }
}
BENCHMARK(BM_import_unchanged)->Unit(benchmark::kMillisecond);

}  // namespace
