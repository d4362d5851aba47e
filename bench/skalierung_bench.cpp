// Every page and download at 1× and 10× the ten-year data set (10 and 40 houses, about 4,000
// and 40,000 stays, 10,000 and 100,000 guests, blocked periods and a cash book over the whole
// history), each served by the real program on its own file. A third file, "10×J", holds the
// 1× houses with ten times their history (about 90 years), so that a page which shows a window
// can be seen apart from the number of houses it shows. Prints the growth between the sizes
// against the goals, and the 10× program's resident memory after every page. The rows
// "…_nach_schreiben" save through the program's own route before every view, and time the
// view after it.
//
//   bench_skalierung [--benchmark_filter=...] [--benchmark_min_time=...]
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "bench/programmordner.hpp"
#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/platform/process.hpp"
#include "lib/text/date.hpp"
#include "tests/hilfe/port.hpp"

namespace {

namespace fs = std::filesystem;

// What a page must reach at 10×.
enum class Art { Fenster, Einzel_pdf, Bericht, Alle };

struct Seite {
    std::string name;
    std::string pfad;  // with {bid}, {gast}, {jahr}, {monat} filled per size
    Art art;
    // Posted before every load, as a landlord saves and then looks; its form is sent with
    // and without "bezahlt" in turn, so each post changes the stay.
    std::string schreiben = {};
    std::string formular = {};
};

bool lebt(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 200000);
    auto r = c.Get("/__lebt");
    return r && r->body == "tavelund";
}

// The real program on one data file, ended with the run.
struct Programm {
    bench_hilfe::Programmordner ordner{"skalierung"};
    int port;
    std::optional<platform::Child> kind;
    // Ports the system hands out: a fixed range met other runs of this benchmark, and a
    // program started on a taken port ends the one already there.
    explicit Programm(const fs::path& db) : port(testhilfe::freier_port()) {
        platform::SpawnOptions opt;
        opt.cwd = ordner.pfad;
        opt.null_stdio = true;
        opt.env = {{"LOCALAPPDATA", (ordner.pfad / "lokal").string()},
                   {"TAVELUND_PORT", std::to_string(port)},
                   {"TAVELUND_ICAL_PORT", std::to_string(testhilfe::freier_port())},
                   {"TAVELUND_KEIN_FENSTER", "1"},
                   // no window sends signs of life: without this the program ends itself
                   // 150 s after start, in the middle of a full run
                   {"TAVELUND_ENDE_NACH", "86400"},
                   {"TAVELUND_DB", db.string()},
                   {"DISPLAY", std::nullopt}};
        kind.emplace(platform::spawn({(ordner.pfad / "tavelund").string()}, opt));
        while (!lebt(port)) {
            if (!kind->running())
                throw std::runtime_error("Programm startet nicht: " + db.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Programm() {
        httplib::Client c("127.0.0.1", port);
        c.Post("/__beenden?neustart=1", "", "text/plain");
        kind->wait();
    }
    Programm(const Programm&) = delete;
    Programm& operator=(const Programm&) = delete;

    // Resident and peak resident memory in MB, from the kernel's view of the process.
    std::pair<double, double> speicher() const {
        std::ifstream f("/proc/" + std::to_string(kind->pid()) + "/status");
        double rss = 0, hwm = 0;
        for (std::string z; std::getline(f, z);) {
            if (z.rfind("VmRSS:", 0) == 0) rss = std::stod(z.substr(6)) / 1024;
            if (z.rfind("VmHWM:", 0) == 0) hwm = std::stod(z.substr(6)) / 1024;
        }
        return {rss, hwm};
    }

    // The same once the program has given back what its last answers left: it does so on a
    // thread of its own after the answer went out, so a reading right after the answer would
    // still see it. Read until three readings agree, or after ten seconds.
    std::pair<double, double> gesetzter_speicher() const {
        auto m = speicher();
        for (int gleich = 0, i = 0; gleich < 2 && i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto neu = speicher();
            gleich = neu.first == m.first ? gleich + 1 : 0;
            m = neu;
        }
        return m;
    }
};

// One size: its data file and the values its paths name.
struct Groesse {
    std::string kennung;  // in the benchmark's name
    int faktor;
    int haeuser;
    fs::path db;
    std::map<std::string, std::string> werte;
    std::unique_ptr<Programm> programm;
};

const text::Date HEUTE = text::today();

// The schema written once by the program's own start-up, then one file per size filled in
// a single transaction.
std::vector<Groesse>& groessen() {
    static std::vector<Groesse> g = [] {
        static bench_hilfe::Datenordner ordner;
        ::setenv("LOCALAPPDATA", ordner.pfad.c_str(), 1);
        kern::initialisieren(starter::registrierungen(), TAVELUND_QUELLE);
        const fs::path leer = kern::DB;
        std::vector<Groesse> v;
        const struct {
            const char* kennung;
            int faktor, haeuser;
        } GROESSEN[] = {{"1x", 1, bench_hilfe::haeuser_bei(1)},
                        {"10x", 10, bench_hilfe::haeuser_bei(10)},
                        {"10xj", 10, bench_hilfe::haeuser_bei(1)}};
        for (const auto& [kennung, faktor, haeuser] : GROESSEN) {
            const auto t0 = std::chrono::steady_clock::now();
            Groesse s{kennung, faktor, haeuser, ordner.pfad / kennung / "buchungen.db", {}, {}};
            fs::create_directories(s.db.parent_path());
            fs::copy_file(leer, s.db);
            kern::DB = s.db;
            kern::DATEN_DIR = s.db.parent_path();
            const size_t n = bench_hilfe::zehn_jahre_fuellen(HEUTE, 10000, faktor, haeuser);
            bench_hilfe::sperren_und_kasse_fuellen(HEUTE, faktor, haeuser);
            kern::einstellung_setzen("einrichtung_fertig", "2025-01-01");
            // a stay of this season with an invoice in the middle of the houses, and its guest
            const auto b = kern::q1(
                "SELECT b.id, b.guest_id FROM bookings b JOIN documents d "
                "ON d.booking_id=b.id AND d.art='rechnung' WHERE b.anreise<=? "
                "AND b.house_id=? ORDER BY b.anreise DESC LIMIT 1",
                {HEUTE.iso(), haeuser / 2});
            const text::Date sommer{HEUTE.y - 1, 7, 1};
            s.werte = {{"{bid}", (*b)[0].str()},
                       {"{gast}", (*b)[1].str()},
                       {"{jahr}", std::to_string(HEUTE.y - 1)},
                       {"{monat}", sommer.iso().substr(0, 7)}};
            std::fprintf(
                stderr, "%s: %zu Buchungen, %.1f MB, erzeugt in %.1f s\n", kennung, n,
                static_cast<double>(fs::file_size(s.db)) / 1e6,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            s.programm = std::make_unique<Programm>(s.db);
            v.push_back(std::move(s));
        }
        return v;
    }();
    return g;
}

std::string einsetzen(std::string pfad, const std::map<std::string, std::string>& werte) {
    for (const auto& [k, w] : werte)
        for (size_t i; (i = pfad.find(k)) != std::string::npos;) pfad.replace(i, k.size(), w);
    return pfad;
}

// clang-format off
const std::vector<Seite> SEITEN = {
    {"start", "/", Art::Fenster},
    {"kalender_tag", "/kalender?ansicht=tag", Art::Fenster},
    {"kalender_woche", "/kalender?ansicht=woche", Art::Fenster},
    {"kalender_monat", "/kalender?ansicht=monat", Art::Fenster},
    {"kalender_jahr", "/kalender?ansicht=jahr", Art::Fenster},
    {"buchung", "/buchung/{bid}", Art::Fenster},
    {"buchung_neu", "/buchung/neu", Art::Fenster},
    {"buchung_bearbeiten", "/buchung/{bid}/bearbeiten", Art::Fenster},
    {"buchungen_aktuell", "/buchungen?ordner=aktuell", Art::Fenster},
    // every ended or cancelled stay of the history: these folders show all
    {"buchungen_abgeschlossen", "/buchungen?ordner=abgeschlossen", Art::Alle},
    {"buchungen_storniert", "/buchungen?ordner=storniert", Art::Alle},
    {"buchungen_suche", "/buchungen?ordner=alle&q=Gast%20{gast}", Art::Fenster},
    {"suche_ein_gast", "/suche?q=Gast%20{gast}", Art::Fenster},
    {"gast", "/gast/{gast}", Art::Fenster},
    {"zahlungen", "/zahlungen", Art::Fenster},
    {"nebenkosten", "/nebenkosten", Art::Fenster},
    {"statistik_jahr", "/statistik/nebenkosten?jahr={jahr}", Art::Fenster},
    {"kasse_monat", "/kasse?monat={monat}", Art::Fenster},
    {"kasse_jahr", "/kasse/jahr?jahr={jahr}", Art::Fenster},
    {"housekeeping", "/housekeeping", Art::Fenster},
    {"einstellungen", "/einstellungen", Art::Fenster},
    {"rechnung_pdf", "/buchung/{bid}/rechnung.pdf", Art::Einzel_pdf},
    {"buchungsblatt_pdf", "/buchung/{bid}/uebersicht.pdf", Art::Einzel_pdf},
    {"housekeeping_pdf", "/housekeeping.pdf", Art::Einzel_pdf},
    {"jahresuebersicht_pdf", "/jahresuebersicht.pdf?jahr={jahr}", Art::Bericht},
    {"kasse_jahr_pdf", "/kasse/bericht.pdf?jahr={jahr}", Art::Bericht},
    {"statistik_jahr_pdf", "/statistik/nebenkosten.pdf?jahr={jahr}", Art::Bericht},
    {"zahlungen_alle", "/zahlungen?alle=1", Art::Alle},
    {"nebenkosten_alle", "/nebenkosten?ansicht=alle", Art::Alle},
    {"gaeste", "/gaeste", Art::Alle},
    {"suche_alle", "/suche?q=Gast", Art::Alle},
    {"buchungen_alle", "/buchungen?ordner=alle", Art::Alle},
    {"statistik_alle", "/statistik/nebenkosten", Art::Alle},
    {"statistik_alle_pdf", "/statistik/nebenkosten.pdf", Art::Alle},
    {"buchungen_export", "/buchungen/export", Art::Alle},
    // the first view after a paid mark of one stay is set or taken back
    {"zahlungen_nach_schreiben", "/zahlungen", Art::Fenster,
     "/buchung/{bid}/bezahlt/rest", "kontrollfeld=1&datum={jahr}-07-01"},
    {"kasse_jahr_nach_schreiben", "/kasse/jahr?jahr={jahr}", Art::Fenster,
     "/buchung/{bid}/bezahlt/rest", "kontrollfeld=1&datum={jahr}-07-01"},
    {"housekeeping_nach_schreiben", "/housekeeping", Art::Fenster,
     "/buchung/{bid}/bezahlt/rest", "kontrollfeld=1&datum={jahr}-07-01"},
};
// clang-format on

// Milliseconds per request and bytes of the last answer, by page and size.
struct Messung {
    double ms = 0;
    size_t bytes = 0;
};
std::map<std::pair<std::string, std::string>, Messung> messungen;
std::pair<double, double> speicher_10x;

// Why a request gave no page: the status, or what the connection met, and whether the
// program still runs.
std::string warum(const httplib::Result& r, Programm& p) {
    std::string w = r ? "Status " + std::to_string(r->status) : httplib::to_string(r.error());
    if (!p.kind->running()) w += ", Programm beendet";
    return w;
}

void abrufen(benchmark::State& state, const Seite& seite, size_t groesse) {
    Groesse& g = groessen()[groesse];
    const std::string pfad = einsetzen(seite.pfad, g.werte);
    httplib::Client c("127.0.0.1", g.programm->port);
    c.set_keep_alive(true);
    c.set_read_timeout(600, 0);
    size_t bytes = 0;
    // The first answer pays for reading the file from disk and filling the caches; the table
    // compares the pages as the landlord meets them while working, so that call is not timed.
    if (auto r = c.Get(pfad); !r || r->status != 200) {
        state.SkipWithError(("keine Seite: " + pfad + " (" + warum(r, *g.programm) + ")").c_str());
        return;
    }
    const std::string schreiben = einsetzen(seite.schreiben, g.werte);
    const std::string formular = einsetzen(seite.formular, g.werte);
    bool bezahlt = false;
    for (auto _ : state) {
        if (!schreiben.empty()) {
            // the save itself waits for the disk; only the view after it is timed
            state.PauseTiming();
            bezahlt = !bezahlt;
            auto w = c.Post(schreiben, bezahlt ? formular + "&bezahlt=1" : formular,
                            "application/x-www-form-urlencoded");
            if (!w || w->status != 302) {
                state.SkipWithError(
                    ("nicht gespeichert: " + schreiben + " (" + warum(w, *g.programm) + ")")
                        .c_str());
                return;
            }
            state.ResumeTiming();
        }
        auto r = c.Get(pfad);
        if (!r || r->status != 200) {
            state.SkipWithError(
                ("keine Seite: " + pfad + " (" + warum(r, *g.programm) + ")").c_str());
            return;
        }
        bytes = r->body.size();
    }
    state.counters["KB"] = static_cast<double>(bytes) / 1024;
    // what the program holds after this page, to find the pages that keep memory
    state.counters["MB"] = g.programm->speicher().first;
    messungen[{seite.name, g.kennung}].bytes = bytes;
}

// Keeps the mean time of each run for the closing table; of repetitions the best, as the
// machine's other work only ever adds time.
class Berichter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            // "Seite/<name>/<kennung>/..."
            const size_t a = name.find('/') + 1, b = name.find('/', a), c = name.find('/', b + 1);
            double& ms = messungen[{name.substr(a, b - a), name.substr(b + 1, c - b - 1)}].ms;
            const double t = r.GetAdjustedRealTime();
            ms = ms == 0 ? t : std::min(ms, t);
        }
    }
};

const char* ziel_text(Art a) {
    switch (a) {
        case Art::Fenster:
            return "<50 ms, ≤1.5×";
        case Art::Einzel_pdf:
            return "<100 ms";
        case Art::Bericht:
            return "<500 ms";
        case Art::Alle:
            return "≤12×, 1× <150 ms";
    }
    return "";
}

bool erreicht(Art a, double ms1, double ms10) {
    const double wachstum = ms10 / ms1;
    switch (a) {
        case Art::Fenster:
            return ms10 < 50 && wachstum <= 1.5;
        case Art::Einzel_pdf:
            return ms10 < 100;
        case Art::Bericht:
            return ms10 < 500;
        case Art::Alle:
            return wachstum <= 12 && ms1 < 150;
    }
    return false;
}

void tabelle_drucken() {
    std::printf("\n%-28s %8s %8s %7s %8s %7s %9s %9s  %-18s %-9s %s\n", "Seite", "1× ms", "10× ms",
                "Wachst.", "10×J ms", "Wachst.", "1× KB", "10× KB", "Ziel", "10×", "10×J");
    for (const Seite& s : SEITEN) {
        const auto e = messungen.find({s.name, "1x"}), z = messungen.find({s.name, "10x"});
        if (e == messungen.end() || z == messungen.end() || e->second.ms == 0 || z->second.ms == 0)
            continue;
        const auto j = messungen.find({s.name, "10xj"});
        const double ms_j = j == messungen.end() ? 0 : j->second.ms;
        std::printf("%-28s %8.2f %8.2f %6.2f× ", s.name.c_str(), e->second.ms, z->second.ms,
                    z->second.ms / e->second.ms);
        if (ms_j > 0)
            std::printf("%8.2f %6.2f× ", ms_j, ms_j / e->second.ms);
        else
            std::printf("%8s %7s ", "–", "–");
        std::printf("%9.1f %9.1f  %-18s %-9s %s\n", e->second.bytes / 1024.0,
                    z->second.bytes / 1024.0, ziel_text(s.art),
                    erreicht(s.art, e->second.ms, z->second.ms) ? "erreicht" : "VERFEHLT",
                    ms_j == 0                             ? "–"
                    : erreicht(s.art, e->second.ms, ms_j) ? "erreicht"
                                                          : "VERFEHLT");
    }
    if (speicher_10x.first > 0)
        std::printf(
            "\nSpeicher des 10×-Programms nach allen Seiten: %.0f MB resident (Spitze %.0f MB)"
            ", Ziel <300 MB: %s\n",
            speicher_10x.first, speicher_10x.second,
            speicher_10x.first < 300 ? "erreicht" : "VERFEHLT");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    static const char* const KENNUNGEN[] = {"1x", "10x", "10xj"};
    for (const Seite& s : SEITEN)
        for (size_t g = 0; g < 3; ++g)
            benchmark::RegisterBenchmark(("Seite/" + s.name + "/" + KENNUNGEN[g]).c_str(),
                                         [&s, g](benchmark::State& st) { abrufen(st, s, g); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(0.2);
    Berichter berichter;
    benchmark::RunSpecifiedBenchmarks(&berichter);
    if (!messungen.empty()) speicher_10x = groessen()[1].programm->gesetzter_speicher();
    tabelle_drucken();
    groessen().clear();
    benchmark::Shutdown();
    return 0;
}
