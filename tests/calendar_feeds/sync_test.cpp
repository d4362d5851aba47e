// The sync button against feeds served on loopback over http and https: one message per
// house in house order, a bad house amid good ones, and where the answer leads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <thread>

#include "calendar_feeds/abgleich.hpp"
#include "core/kern.hpp"
#include "language/ui_texte.hpp"
#include "lib/web/app.hpp"
#include "tests/calendar_feeds/hilfe.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"

using kalender_test::haus;

namespace {

// A house that imports this feed reports one new booking and one blocked period: p1 carries a
// guest name after "Booking:", while p2 is titled "Owner" and counts as a blocked period.
const char* const FEED =
    "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:p1\r\nDTSTART:20250701\r\nDTEND:20250705\r\n"
    "SUMMARY:Booking: Jan Smit\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:p2\r\nDTSTART:20250801\r\n"
    "DTEND:20250803\r\nSUMMARY:Owner\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Both servers get the same routes through this one function, since an SSLServer can be passed as
// its base class Server. A difference between the http and https results therefore comes from the
// transport.
void feeds(httplib::Server& s) {
    s.Get("/feed.ics", [](const httplib::Request& r, httplib::Response& res) {
        // Any other User-Agent gets an empty body, so the import counted for this route also
        // proves that the sync sends this exact header.
        res.set_content(r.get_header_value("User-Agent") == "Tavelund-Buchung/1.0" ? FEED : "",
                        "text/calendar");
    });
    s.Get("/stopp.ics", [](const httplib::Request&, httplib::Response& res) {
        std::string f = FEED;
        // The new summary yields the guest name that the trigger on the guests table refuses. The
        // calendar itself stays valid, so this feed fails while it is being stored and not while
        // it is fetched or read.
        f.replace(f.find("Jan Smit"), 8, "Stopp");
        res.set_content(f, "text/calendar");
    });
    s.Get("/seite", [](const httplib::Request&, httplib::Response& res) {
        // The status is 200, so only a look at the content can turn this answer down.
        res.set_content("<html><body>Bitte anmelden</body></html>", "text/html");
    });
    s.Get("/fehlt", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(FEED, "text/calendar");  // a calendar in an error answer is no feed
    });
    s.Get("/umleitung",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/feed.ics"); });
    s.Get("/datei", [](const httplib::Request&, httplib::Response& res) {
        // The redirect leaves http for a local file; the sync has to report it as a failed fetch.
        res.set_redirect("file:///etc/hostname");
    });
}

// Serves one httplib server on a thread of its own for as long as the object lives. Members are
// initialised in declaration order, so port must stay before t: the thread may only start
// listening once the bind is done. The server is held by reference and has to outlive this object.
struct Lauf {
    httplib::Server& s;
    int port;
    std::thread t;
    explicit Lauf(httplib::Server& server)
        // the socket listens from the bind on, so requests wait for the loop
        : s(server), port(s.bind_to_any_port("127.0.0.1")), t([this] { s.listen_after_bind(); }) {}
    ~Lauf() {
        // listen_after_bind returns only after stop, so a join placed first would wait forever.
        // Without the join, destroying the running thread would end the program.
        s.stop();
        t.join();
    }
};

// The messages that the sync leaves, read through a view of the test's own.
std::vector<std::pair<std::string, std::string>> meldungen(testhilfe::Browser& b) {
    // Reading also empties the store: the second call in the test below sees the messages of the
    // second run alone.
    const auto r = b.get("/");
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : nlohmann::json::parse(r.body)) out.emplace_back(m[0], m[1]);
    return out;
}

}  // namespace

TEST(Sync, JedesHausEineMeldung) {
    testhilfe::Heute heute(2025, 6, 15);
    kalender_test::leeren();
    testhilfe::TempOrdner t;
    const std::string cert = (t.pfad / "cert.pem").string(), key = (t.pfad / "key.pem").string();
    ASSERT_EQ(
        std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                     " -days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 "
                     "2>/dev/null")
                        .c_str()),
        0);
    httplib::Server klar;
    httplib::SSLServer sicher(cert.c_str(), key.c_str());
    feeds(klar);
    feeds(sicher);
    // Declared after the servers, so both threads are stopped and joined before the servers are
    // destroyed. The URLs below need the ports that are chosen here.
    Lauf l1(klar), l2(sicher);
    const std::string http = "http://127.0.0.1:" + std::to_string(l1.port);
    const std::string ort = "127.0.0.1:" + std::to_string(l2.port) + "/feed.ics";
    ::setenv("TAVELUND_CA_DATEI", cert.c_str(), 1);

    kern::app.bind("index", [](web::Request&) {
        nlohmann::json j = nlohmann::json::array();
        for (const auto& [k, m] : web::get_flashed_messages()) j.push_back({k, m});
        return web::json(j);
    });
    // RAISE(ABORT) makes SQLite refuse the insert with this text, which then has to appear in the
    // message of house "Stopp".
    kern::ex(
        "CREATE TRIGGER halt BEFORE INSERT ON guests WHEN NEW.name='Stopp' "
        "BEGIN SELECT RAISE(ABORT, 'Gast abgelehnt'); END");
    haus("Leer");
    const int64_t seite = haus("Seite", http + "/seite");
    // An earlier sync time is planted here so that the check below can tell an untouched stamp
    // from one that was cleared.
    kern::ex("UPDATE houses SET last_sync='01.06.2025 09:00' WHERE id=?", {seite});
    haus("Fehlt", http + "/fehlt");
    const int64_t stopp = haus("Stopp", http + "/stopp.ics");
    const int64_t umleitung = haus("Umleitung", http + "/umleitung");
    haus("Datei", http + "/datei");
    const int64_t sicher_id = haus("Sicher", "  webcal://" + ort + " ");
    haus("Gross", "WEBCAL://" + ort);

    testhilfe::Browser b(kalender_test::umgebung().port());
    // The Referer is a full address, but the redirect keeps only its path and query.
    const std::string referer =
        "http://127.0.0.1:" + std::to_string(kalender_test::umgebung().port()) + "/gaeste?q=a";
    const auto r = b.post("/sync", {}, referer);
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(testhilfe::Browser::ort(r), "/gaeste?q=a");
    using M = std::pair<std::string, std::string>;
    const std::vector<M> erwartet = {
        {"err", "Leer: kein Micazu-iCal-Link hinterlegt"},
        {"err", "Seite: Antwort ist kein iCal-Kalender"},
        {"err", "Fehlt: Abruf fehlgeschlagen: The requested URL returned error: 404"},
        {"err", "Stopp: Micazu-Abgleich fehlgeschlagen: Gast abgelehnt"},
        {"ok", "Umleitung: Micazu-Abgleich – 1 neu übernommen, 1 Sperrzeiten."},
        {"err",
         "Datei: Abruf fehlgeschlagen: Protocol \"file\" not supported or disabled in libcurl"},
        {"ok", "Sicher: Micazu-Abgleich – 1 neu übernommen, 1 Sperrzeiten."},
        {"err",
         "Gross: Abruf fehlgeschlagen: Protocol \"webcal\" not supported or disabled in libcurl"},
    };
    const auto gekommen = meldungen(b);
    // Comparing whole vectors checks the number, order and category of the messages along with
    // their texts.
    EXPECT_EQ(gekommen, erwartet);
    const auto sync_zeit = [](int64_t id) {
        return kern::q1("SELECT last_sync FROM houses WHERE id=?", {id})->operator[](0).str();
    };
    // A failed sync leaves the stamp as it was, whether it held a time or was empty; a successful
    // one writes the time of the fixed test clock.
    EXPECT_EQ(sync_zeit(seite), "01.06.2025 09:00");
    EXPECT_EQ(sync_zeit(stopp), "");
    EXPECT_EQ(sync_zeit(umleitung), "15.06.2025 12:00");
    EXPECT_EQ(sync_zeit(sicher_id), "15.06.2025 12:00");
    // The refused guest must not leave a booking behind.
    EXPECT_EQ(
        kern::q1("SELECT COUNT(*) FROM bookings WHERE house_id=?", {stopp})->operator[](0).as_int(),
        0);

    // the second run only rebuilds the blocked periods; without a Referer the answer leads to the
    // start page
    kern::ex("DELETE FROM houses WHERE id NOT IN (?, ?)", {umleitung, sicher_id});
    const auto r2 = b.post("/sync");
    EXPECT_EQ(testhilfe::Browser::ort(r2), "/");
    EXPECT_EQ(meldungen(b), (std::vector<M>{{"ok", "Umleitung: Micazu-Abgleich – 1 Sperrzeiten."},
                                            {"ok", "Sicher: Micazu-Abgleich – 1 Sperrzeiten."}}));

    // certificates are checked: without the test authority https fails
    ::unsetenv("TAVELUND_CA_DATEI");
    const auto ohne = micazu::sync_house(*kern::q1("SELECT * FROM houses WHERE id=?", {sicher_id}));
    EXPECT_FALSE(ohne.first);
    // Only the prefix is compared, because the rest is the wording of the TLS library and can
    // differ between systems.
    EXPECT_EQ(ohne.second->rfind("Abruf fehlgeschlagen: ", 0), 0u);
    // A trigger belongs to the database schema and would otherwise stay in force after this test.
    kern::ex("DROP TRIGGER halt");
    kern::ex("DELETE FROM houses");
    EXPECT_EQ(testhilfe::Browser::ort(b.post("/sync")), "/");
    // With no houses there is nothing to report, yet the redirect still happens.
    EXPECT_EQ(meldungen(b), std::vector<M>{});

    // every kind of message reads in English and Dutch
    for (const M& m : gekommen)
        for (const char* l : {"en", "nl"})
            EXPECT_NE(ui_sprache::hinweis(m.second, l), m.second) << l << " " << m.second;
    // These two summaries do not occur in the runs above, so they are translated from fixed texts.
    EXPECT_EQ(
        ui_sprache::hinweis(
            "Haus 1: Micazu-Abgleich – 2 aktualisiert, 1 storniert (bei Micazu entfernt).", "en"),
        "Haus 1: Micazu sync – 2 updated, 1 cancelled (removed at Micazu).");
    EXPECT_EQ(ui_sprache::hinweis("Haus 1: Micazu-Abgleich – keine Änderungen.", "nl"),
              "Haus 1: Micazu-synchronisatie – geen wijzigingen.");
}

TEST(Sync, Zusammenfassung) {
    // The five counters stand for new, updated, linked, cancelled and blocked, in that order.
    // Counters at zero are left out, so {1, 0, 0, 0, 3} gives two parts, and only when all are
    // zero does the fixed text appear.
    const struct {
        micazu::Statistik s;
        const char* text;
    } faelle[] = {
        {{}, "keine Änderungen"},
        {{1, 0, 0, 0, 3}, "1 neu übernommen, 3 Sperrzeiten"},
        {{0, 0, 0, 1, 0}, "1 storniert (bei Micazu entfernt)"},
        {{2, 3, 4, 5, 6},
         "2 neu übernommen, 3 aktualisiert, 4 mit vorhandenen Buchungen verknüpft, 5 storniert "
         "(bei Micazu entfernt), 6 Sperrzeiten"},
    };
    for (const auto& f : faelle) EXPECT_EQ(micazu::sync_text(f.s), f.text);
}
