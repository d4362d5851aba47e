// The housekeeping plan on the ten-year database with flights, blocks after stays and offers:
// the plan page for four weeks and the list PDF of a five-week period, each request run
// through the web application in full, beside ReportLab building the same list
// (bench/housekeeping_referenz.py) from the same plan data.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "housekeeping/daten.hpp"
#include "housekeeping/einrichten.hpp"
#include "language/filter.hpp"

namespace {

// Times the housekeeping page and its list PDF on a database enriched with flights, contact data
// and short blocks. Bestand prepares the data once and also holds the period, from which query()
// builds the request for either benchmark. abrufen passes that request straight to the
// application. After its timed loop the PDF benchmark has an external Python script build the list
// from the same plan data and reports the ratio of the two times.
struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    text::Date von, bis;

    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module = {housekeeping::einrichten};
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        const text::Date heute = text::today();
        bench_hilfe::zehn_jahre_fuellen(heute);
        von = heute;
        // Today plus 34 days makes 35 days with both ends counted, that is five weeks: from 1
        // March to 4 April.
        bis = heute.plus_days(34);
        auto con = kern::db();
        // Every third stay gets flights: id 3 becomes 'KL 1003' and 'HV 2003'. The brackets are
        // needed because || binds tighter than + in SQLite. The blocks are inserted later and so
        // carry no flights.
        con.execute(
            "UPDATE bookings SET flug_an='KL ' || (1000 + id), zeit_an='09:30', "
            "flug_ab='HV ' || (2000 + id), zeit_ab='18:45' WHERE id % 3 = 0");
        con.execute(
            "UPDATE guests SET telefon='+31 6 1234 5678', email='gast' || id || "
            "'@example.org', land='Nederland' WHERE id % 2 = 0");
        // a block straight after every seventh stay
        const int64_t block = con.execute("INSERT INTO guests(name) VALUES('Eigen gebruik')");
        // Each block starts on the day the stay ends and lasts one night: a departure on
        // 2025-07-12 gives a block from the 12th to the 13th. SQLite reads the selected rows in
        // full before inserting into the same table, so new blocks do not produce further ones.
        con.execute(
            "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status) "
            "SELECT house_id, ?, abreise, date(abreise, '+1 day'), 'bestaetigt' FROM bookings "
            "WHERE id % 7 = 0 AND status = 'bestaetigt'",
            {block});
        con.commit();
        kern::einstellung_setzen("vermieter_kontakt", "+49 171 1234567\nanna@example.org");
    }

    // true asks for the five weeks of the PDF, false for the 28 days of the page; both begin
    // today.
    std::string query(bool pdf_periode) const {
        const text::Date b = pdf_periode ? bis : von.plus_days(28);
        return "von=" + von.iso() + "&bis=" + b.iso() + "&angebote=1&sprache=de";
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

web::Response abrufen(const std::string& pfad, const std::string& query) {
    web::Request r;
    r.method = "GET";
    r.path = pfad;
    r.query_string = query;
    // No server parses the request here, so the raw query and the parsed arguments are both filled
    // in by hand.
    r.args = web::MultiDict(web::parse_query(query));
    return bestand().A->app.handle(r);
}

void BM_plan_seite_4_wochen(benchmark::State& state) {
    const std::string q = bestand().query(false);
    for (auto _ : state) {
        const web::Response a = abrufen("/housekeeping", q);
        if (a.status != 200) state.SkipWithError("Antwort nicht 200");
        benchmark::DoNotOptimize(a.body.data());
    }
}
BENCHMARK(BM_plan_seite_4_wochen)->Unit(benchmark::kMillisecond)->MinTime(1);

// The same list through ReportLab, from the plan data as JSON; mean milliseconds per build.
double reportlab_ms(const Bestand& b) {
    const nlohmann::ordered_json daten = {
        {"von", b.von.iso()},
        {"bis", b.bis.iso()},
        {"heute", text::today().iso()},
        {"haeuser",
         housekeeping::to_json(housekeeping::housekeeping_daten(b.von, b.bis, "", true))}};
    const std::string datei = (b.ordner.pfad / "plan.json").string();
    // The temporary stream closes with this statement, so the script started below finds a
    // complete file.
    std::ofstream(datei) << daten.dump();
    const std::string cmd = std::string("/usr/bin/python3 ") + TAVELUND_QUELLE +
                            "/bench/housekeeping_referenz.py " + datei + " 20 2>/dev/null";
    // pclose runs on every way out of the function. If the script prints nothing the result is -1,
    // and text that is not a number gives 0 from atof; the caller treats both as not available.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[64] = {};
    if (!p || !fgets(buf, sizeof buf, p.get())) return -1;
    return std::atof(buf);
}

void BM_liste_pdf_5_wochen(benchmark::State& state) {
    const Bestand& b = bestand();
    const std::string q = b.query(true);
    size_t aufenthalte = 0, reinigungen = 0;
    // Same period and arguments as in reportlab_ms, so the counters describe the list that both
    // sides build.
    for (const auto& h : housekeeping::housekeeping_daten(b.von, b.bis, "", true)) {
        aufenthalte += h.aufenthalte.size();
        reinigungen += h.reinigung.size();
    }
    double gesamt = 0;
    for (auto _ : state) {
        // Timed by hand as well, because the mean is needed below for the ratio; the checks on the
        // answer lie outside this span.
        const auto t0 = std::chrono::steady_clock::now();
        const web::Response a = abrufen("/housekeeping.pdf", q);
        gesamt += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        // rfind with position 0 compares just the start of the body, so it is a prefix test and
        // does not search the whole PDF.
        if (a.status != 200 || a.body.rfind("%PDF-", 0) != 0) state.SkipWithError("kein PDF");
        benchmark::DoNotOptimize(a.body.data());
    }
    state.counters["aufenthalte"] = static_cast<double>(aufenthalte);
    state.counters["reinigungen"] = static_cast<double>(reinigungen);
    const double rl = reportlab_ms(b);
    if (rl <= 0) {
        state.SkipWithError("python3-reportlab not available");
        return;
    }
    const double eigen = gesamt / static_cast<double>(state.iterations());
    state.counters["reportlab_ms"] = rl;
    // Above 1 means the request is faster than ReportLab: 12 ms against 3 ms gives 4.
    state.counters["faktor"] = rl / eigen;
}
BENCHMARK(BM_liste_pdf_5_wochen)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
