// The program as the landlord starts it: the real executable in a throw-away program folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "launcher/datenort.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;
using testprogramm::Lauf;
using testprogramm::lesen;
using testprogramm::warten_bis;

bool enthaelt(const std::string& text, const std::string& teil) {
    return text.find(teil) != std::string::npos;
}

void prozess_beenden(const fs::path& pid_datei) {
    if (fs::exists(pid_datei)) platform::send_signal(std::stoi(lesen(pid_datei)), SIGKILL);
}

// Signal 0 delivers nothing and only asks whether the process id exists. That is also true for a
// zombie, so the state in /proc has to decide.
bool prozess_laeuft(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    // a zombie has ended
    const std::string stat = lesen("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself contain blanks or ")", so the last ")"
    // is the reliable anchor. In "123 (sh) Z 1" it is at index 7 and the state letter at index 9.
    // Text without it counts as ended.
    const auto klammer = stat.rfind(')');
    return klammer != std::string::npos && stat.size() > klammer + 2 && stat[klammer + 2] != 'Z';
}

TEST(Start, LaufMitFensterBisBeenden) {
    testprogramm::Ordner o;
    const fs::path browser = testprogramm::attrappe(o.pfad);
    // The uneven blanks in the extra arguments check that they are split into exactly two, with no
    // empty ones between. The final true leaves TAVELUND_KEIN_FENSTER unset, so a window is
    // opened.
    Lauf a(o.starten(
        {{"TAVELUND_BROWSER", browser.string()}, {"TAVELUND_BROWSER_ARGS", "  --eins    --zwei "}},
        true));
    ASSERT_TRUE(testprogramm::warten_solange(a.p, [&] { return o.lebt(); }));
    ASSERT_TRUE(warten_bis([&] { return fs::exists(o.pfad / "browser-pid.txt"); }));

    const std::string url = "http://127.0.0.1:" + std::to_string(o.port);
    const std::string profil = (o.lokal / "TavelundBuchung" / "fenster").string();
    // The script prints one argument per line, so this fixes their number and order, with the
    // configured extras at the end.
    EXPECT_EQ(lesen(o.pfad / "browser-args.txt"),
              "--app=" + url + "\n--user-data-dir=" + profil +
                  "\n--no-first-run\n--no-default-browser-check\n--disable-background-mode\n"
                  "--disable-features=Translate\n--window-size=1280,900\n--eins\n--zwei\n");
    EXPECT_TRUE(fs::is_directory(profil));

    // data in "daten" of the program folder, the marker names this PC
    EXPECT_TRUE(fs::exists(o.daten() / "buchungen.db"));
    const auto marke = nlohmann::json::parse(lesen(o.daten() / datenort::SPERRE));
    EXPECT_EQ(marke["pc"], datenort::rechnername());

    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0);
    // No waiting is needed here: the program has ended, and by then it must have closed its
    // window.
    const pid_t fenster = std::stoi(lesen(o.pfad / "browser-pid.txt"));
    EXPECT_FALSE(prozess_laeuft(fenster)) << "the window closes with the program";
    EXPECT_FALSE(fs::exists(o.daten() / datenort::SPERRE));

    const std::string log = o.log_text();
    const std::string zeilen[] = {
        "INFO ---- Start ----",
        "INFO Server läuft auf " + url + " (Kalender: " + std::to_string(o.ical_port) + ")",
        "INFO Fenster: " + browser.string(),
        "INFO Beende (Beenden im Menü) …",
        "INFO ---- Ende ----",
    };
    // The search for each line begins at the previous hit, so the lines must appear in this order.
    // A missing line leaves the position unchanged and the rest is still checked.
    std::size_t pos = 0;
    for (const std::string& z : zeilen) {
        const auto gefunden = log.find(z, pos);
        EXPECT_NE(gefunden, std::string::npos) << z << "\n" << log;
        if (gefunden != std::string::npos) pos = gefunden;
    }
}

TEST(Start, StilleNachDemLetztenLebenszeichenBeendetDenLauf) {
    testprogramm::Ordner o;
    // a window process that ends at once: from then on only signs of life count
    Lauf a(o.starten({{"TAVELUND_BROWSER", "/bin/true"}, {"TAVELUND_ENDE_NACH", "1"}}, true));
    ASSERT_TRUE(testprogramm::warten_solange(a.p, [&] { return o.lebt(); }));
    // The test never calls beenden(), so status 0 means that the program ended by itself, in an
    // orderly way.
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0);
    const std::string log = o.log_text();
    EXPECT_TRUE(enthaelt(log, "INFO Fensterprozess endete sofort – überwache Lebenszeichen."))
        << log;
    EXPECT_TRUE(enthaelt(log, "INFO Beende (kein Programmfenster mehr offen) …")) << log;
    EXPECT_FALSE(fs::exists(o.daten() / datenort::SPERRE));
}

// A marker from another PC blocks the start while it is fresh: at 10 seconds the program gives up,
// both on "nein" and without an answer. At 200 seconds it counts as left behind, and the program
// takes it over without asking.
TEST(Start, SperreEinesAnderenPCs) {
    struct Fall {
        const char* name;
        double alter;
        // With nullptr the variable TAVELUND_ANTWORT stays unset, as umgebung() leaves it.
        const char* antwort;
        bool laeuft;
    };
    const Fall faelle[] = {
        {"frisch, nein", 10, "nein", false},
        {"frisch, ohne antwort", 10, nullptr, false},
        {"veraltet", 200, nullptr, true},
    };
    for (const Fall& f : faelle) {
        testprogramm::Ordner o;
        // The marker holds wall-clock seconds since the epoch, so the age is subtracted from
        // system_clock; a steady clock has no common zero point between PCs.
        const double jetzt =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const std::string marke =
            nlohmann::json{{"pc", "anderer-pc"}, {"zeit", jetzt - f.alter}}.dump();
        testprogramm::schreiben(o.daten() / datenort::SPERRE, marke);
        std::map<std::string, std::optional<std::string>> env;
        if (f.antwort) env["TAVELUND_ANTWORT"] = f.antwort;
        Lauf a(o.starten(env));
        if (!f.laeuft) {
            EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0) << f.name;
            // A refused start must leave the other PC's marker unchanged to the last character,
            // and it does not even create a log.
            EXPECT_EQ(lesen(o.daten() / datenort::SPERRE), marke) << f.name;
            EXPECT_FALSE(fs::exists(o.log())) << f.name;
            continue;
        }
        ASSERT_TRUE(testprogramm::warten_solange(a.p, [&] { return o.lebt(); })) << f.name;
        // The stale marker has been replaced by one that names this PC.
        const auto j = nlohmann::json::parse(lesen(o.daten() / datenort::SPERRE));
        EXPECT_EQ(j["pc"], datenort::rechnername()) << f.name;
        o.beenden();
        EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0) << f.name;
    }
}

TEST(Start, ZweiterStartOeffnetNurEinFenster) {
    testprogramm::Ordner o;
    Lauf a(o.starten());
    ASSERT_TRUE(testprogramm::warten_solange(a.p, [&] { return o.lebt(); }));
    const double start_a = o.startzeit();

    const fs::path browser = testprogramm::attrappe(o.pfad);
    // The second start uses the same folder and ports, so it finds the first instance. Only this
    // one may open a window; the first was started without.
    Lauf b(o.starten({{"TAVELUND_BROWSER", browser.string()}}, true));
    EXPECT_EQ(testprogramm::ende_abwarten(b.p), 0);
    ASSERT_TRUE(warten_bis([&] { return fs::exists(o.pfad / "browser-pid.txt"); }));
    prozess_beenden(o.pfad / "browser-pid.txt");
    EXPECT_TRUE(enthaelt(lesen(o.pfad / "browser-args.txt"),
                         "--app=http://127.0.0.1:" + std::to_string(o.port) + "\n"));
    EXPECT_TRUE(
        enthaelt(o.log_text(), "INFO Programm läuft bereits – öffne nur ein weiteres Fenster."));
    EXPECT_TRUE(o.lebt());
    // An equal start time shows that the first process is still the one answering; a replacement
    // on the same port would also pass o.lebt().
    EXPECT_EQ(o.startzeit(), start_a) << "the running instance stays";
    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0);
}

TEST(Start, VeraltetesProgrammZeigtWarteseiteUndWirdErsetzt) {
    testprogramm::Ordner o;
    Lauf a(o.starten());
    ASSERT_TRUE(testprogramm::warten_solange(a.p, [&] { return o.lebt(); }));
    const double start_a = o.startzeit();
    auto c = o.client();

    // an update copies a newer template over the installation (before the first page
    // request, which walks the program folder at once)
    const fs::path vorlage = o.base / "templates" / "datenordner.html";
    // A time 60 seconds ahead is newer than the start of the running instance, however fast the
    // test gets here. The templates are copied into the program folder, not linked, so the source
    // tree keeps its own times.
    fs::last_write_time(vorlage, fs::file_time_type::clock::now() + std::chrono::seconds(60));

    struct Fall {
        const char* methode;
        const char* pfad;
        int status;
        const char* ziel;  // target in the waiting page, nullptr: served normally
    };
    const Fall faelle[] = {
        {"GET", "/datenordner?x=1&y=2", 503, "location.href=\"/datenordner?x=1\\u0026y=2\""},
        {"POST", "/datenordner", 503, "location.href=\"/\""},
        {"GET", "/</script>", 503, "\\u003c/script\\u003e"},
        {"GET", "/__lebt", 200, nullptr},
        {"GET", "/static/lebenszeichen.js", 200, nullptr},
    };
    for (const Fall& f : faelle) {
        auto r = std::string(f.methode) == "GET" ? c.Get(f.pfad) : c.Post(f.pfad, "", "text/plain");
        ASSERT_TRUE(r) << f.pfad;
        EXPECT_EQ(r->status, f.status) << f.pfad;
        if (!f.ziel) continue;
        EXPECT_TRUE(enthaelt(r->body, "Neue Programmversion wird geladen …")) << f.pfad;
        EXPECT_TRUE(enthaelt(r->body, f.ziel)) << r->body;
        EXPECT_EQ(r->get_header_value("Retry-After"), "5");
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
        // First and last hit are the same, so the page has a single closing tag and a requested
        // path containing one cannot end the script early.
        EXPECT_EQ(r->body.find("</script>"), r->body.rfind("</script>")) << r->body;
    }

    Lauf b(o.starten());
    // The end of the old instance is awaited first, because until then o.lebt() could be answered
    // by it instead of the new one.
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0) << "the old instance ends";
    ASSERT_TRUE(testprogramm::warten_solange(b.p, [&] { return o.lebt(); }));
    EXPECT_GT(o.startzeit(), start_a);
    EXPECT_TRUE(
        enthaelt(o.log_text(),
                 "INFO Programm läuft noch mit älterer Version – wird neu gestartet (Update)."));
    o.beenden();
    EXPECT_EQ(testprogramm::ende_abwarten(b.p), 0);
}

TEST(Start, BelegterPortWirdGemeldet) {
    testprogramm::Ordner o;
    // The test itself occupies the port. It listens but never accepts or answers, so a connection
    // succeeds while the question whether the program is already running gets no reply.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = htons(static_cast<uint16_t>(o.port));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0);
    ::listen(s, 4);
    Lauf a(o.starten());
    // An occupied port is reported in the log but still ends with status 0, unlike the failed
    // start in the next test, which ends with 1.
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0);
    ::close(s);
    const std::string log = o.log_text();
    EXPECT_TRUE(
        enthaelt(log, "ERROR Port " + std::to_string(o.port) +
                          " ist belegt – läuft das Programm schon in einem anderen Fenster?"))
        << log;
    EXPECT_FALSE(enthaelt(log, "Server läuft auf"));
    EXPECT_FALSE(fs::exists(o.daten() / datenort::SPERRE));
}

TEST(Start, StartfehlerWirdGemeldetUndGibtDieSperreFrei) {
    testprogramm::Ordner o;
    // 4096 times "x" lacks the header of an SQLite file, so the program fails at its database,
    // after the point where the marker could already be set.
    testprogramm::schreiben(o.daten() / "buchungen.db", std::string(4096, 'x'));
    Lauf a(o.starten());
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 1);
    EXPECT_TRUE(enthaelt(o.log_text(), "ERROR Das Programm konnte nicht gestartet werden:\n\n"))
        << o.log_text();
    EXPECT_FALSE(fs::exists(o.daten() / datenort::SPERRE));
    EXPECT_FALSE(o.lebt());
}

TEST(Start, DatenordnerWechselnUndNeuStarten) {
    testprogramm::Ordner o;
    Lauf a(o.starten());
    ASSERT_TRUE(testprogramm::warten_solange(a.p, [&] { return o.lebt(); }));
    auto c = o.client();
    // Sends the form of the data folder page and gives back the answer, which shows either a
    // message or the restart offer.
    auto seite = [&](const std::string& aktion, const std::string& ziel) {
        return c.Post("/datenordner", httplib::Params{{"aktion", aktion}, {"ziel", ziel}});
    };

    const fs::path leer = o.pfad / "leer";
    fs::create_directories(leer);
    const fs::path belegt = o.pfad / "belegt";
    testprogramm::schreiben(belegt / "buchungen.db", "");
    struct Fall {
        const char* aktion;
        std::string ziel;
        const char* meldung;
    };
    // Each row is refused with an ordinary page, status 200, and a message. Blanks alone count as
    // no folder. Quotes, outer blanks and a trailing slash do not hide that the path is the
    // current folder. For "verschieben" an existing buchungen.db is enough to refuse, even an
    // empty one.
    const Fall abgelehnt[] = {
        {"verwenden", "  ", "Bitte einen Ordner angeben"},
        {"verwenden", " \"" + o.daten().string() + "/\" ",
         "Das ist bereits der aktuelle Datenordner"},
        {"verschieben", o.daten().string(), "Das ist bereits der aktuelle Datenordner"},
        {"verwenden", leer.string(), "Dort liegt noch keine Merinta-Datenbank."},
        {"verschieben", belegt.string(), "Dort liegen bereits Merinta-Daten."},
    };
    for (const Fall& f : abgelehnt) {
        auto r = seite(f.aktion, f.ziel);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << f.ziel;
        EXPECT_TRUE(enthaelt(r->body, f.meldung)) << f.ziel;
        EXPECT_FALSE(enthaelt(r->body, "Jetzt neu starten")) << f.ziel;
        // This file names the data folder for the next start, so a refused choice must not create
        // it.
        EXPECT_FALSE(fs::exists(o.lokal / "Merinta" / "datenordner.txt")) << f.ziel;
    }

    // the first PC copies its data into a folder that does not exist yet
    const fs::path neu = o.pfad / "wolke" / "Merinta-Daten";
    // Neither "wolke" nor the folder below it exists yet, so the move has to create both. The
    // quotes and blanks must be gone from the path that is stored.
    auto r = seite("verschieben", " \"" + neu.string() + "\" ");
    ASSERT_TRUE(r);
    EXPECT_TRUE(enthaelt(r->body, "Jetzt neu starten")) << r->body;
    EXPECT_TRUE(enthaelt(r->body, "value=\"" + neu.string() + "\"")) << "the cleaned target";
    EXPECT_TRUE(enthaelt(r->body, o.daten().string())) << "still the old folder until restart";
    EXPECT_EQ(lesen(o.lokal / "Merinta" / "datenordner.txt"), neu.string());
    EXPECT_TRUE(fs::exists(neu / "buchungen.db"));
    // The marker is not copied along, since this instance still works on the old folder until it
    // ends.
    EXPECT_FALSE(fs::exists(neu / datenort::SPERRE));

    // nothing more is written to the folder being left; the page and the lifecycle stay open
    auto aenderung = c.Post("/gaeste", httplib::Params{{"name", "Anna"}});
    ASSERT_TRUE(aenderung);
    // Changes are refused with 409 from here on; written to the old folder, they would be missing
    // from the copy made before.
    EXPECT_EQ(aenderung->status, 409);
    EXPECT_TRUE(enthaelt(aenderung->body, "Der Datenordner wurde gewechselt"));
    auto nochmal = seite("verwenden", "");
    ASSERT_TRUE(nochmal);
    EXPECT_EQ(nochmal->status, 200);

    // the restart request ends this instance; the program comes back on the new folder
    const double alt = o.startzeit();
    c.Post("/__beenden?neustart=1", "", "text/plain");
    EXPECT_EQ(testprogramm::ende_abwarten(a.p), 0);
    EXPECT_FALSE(fs::exists(o.daten() / datenort::SPERRE));
    // The ending program starts its successor itself, so the test has no process handle and can
    // only ask over HTTP. The later start time rules out an answer from the old instance.
    ASSERT_TRUE(warten_bis([&] { return o.lebt() && o.startzeit() > alt; }));
    EXPECT_TRUE(fs::exists(neu / datenort::SPERRE)) << "the new instance works on the new folder";
    auto danach = c.Get("/datenordner");
    ASSERT_TRUE(danach);
    EXPECT_TRUE(enthaelt(danach->body, neu.string()));
    EXPECT_FALSE(enthaelt(danach->body, "Jetzt neu starten"));
    o.beenden();
    // Without a handle ende_abwarten cannot be used. The marker may go a moment after the server
    // falls silent, so both are awaited in turn.
    EXPECT_TRUE(warten_bis([&] { return !o.lebt(); }));
    EXPECT_TRUE(warten_bis([&] { return !fs::exists(neu / datenort::SPERRE); }));
}

}  // namespace
