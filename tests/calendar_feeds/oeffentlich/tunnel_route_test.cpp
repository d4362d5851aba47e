// The tunnel buttons of the settings page: what they store, what they say, and the calendar
// server reached through the forwarding fake agent.
#include <gtest/gtest.h>

#include <thread>

#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "lib/web/server.hpp"
#include "tests/calendar_feeds/oeffentlich/umgebung.hpp"

using oeffentlich_test::Agentenordner;
using oeffentlich_test::haus;
using M = std::vector<std::pair<std::string, std::string>>;

namespace {

// Used both as the form input and as FAKE_TOKEN for the agent, so the two must stay equal. It
// holds no blanks or quotes, so cleaning leaves it unchanged.
const char* const TOKEN = "2tok_XYZ";

// Reads the row straight from the table, past the module's own readers, so an encrypted token
// shows up as stored. "(fehlt)" tells a missing row from an empty value.
std::string einstellung(const char* k) {
    const auto r = kern::q1("SELECT value FROM settings WHERE key=?", {k});
    return r ? (*r)[0].str() : "(fehlt)";
}

// Presses a tunnel button: posts the form, checks the redirect to the tunnel section and returns
// the messages it left. The same browser does the post and the reading, because flashed messages
// belong to its session.
struct Posten {
    testhilfe::Browser b{oeffentlich_test::umgebung().port()};
    M operator()(const std::string& aktion, const httplib::Params& felder = {}) {
        const auto r = b.post("/tunnel/" + aktion, felder);
        EXPECT_EQ(r.status, 302);
        EXPECT_EQ(testhilfe::Browser::ort(r), "/einstellungen#tunnel");
        return oeffentlich_test::meldungen(b);
    }
};

// The calendar application on a port of its own, as the launcher serves it.
struct KalenderServer {
    // server must be declared before t, since the thread uses it as soon as it starts. Port 0 lets
    // the system pick a free one.
    web::Server server{kern::ical_app, "127.0.0.1", 0};
    std::thread t{[this] { server.serve(); }};
    ~KalenderServer() {
        // Stopping ends serve(), so the join can return; destroying a thread that is still
        // joinable would terminate the program.
        server.stop();
        t.join();
    }
};

TEST(TunnelAktion, WasGespeichertWird) {
    oeffentlich_test::leeren();
    // No agent in the folder, so the "start" case below ends with the message that ngrok.exe was
    // not found.
    Agentenordner a(false);
    Posten post;
    // without the domain field nothing is stored, whatever else comes
    EXPECT_EQ(post("stop", {{"ngrok_token", "x"}}), (M{{"ok", "Tunnel gestoppt."}}));
    EXPECT_EQ(einstellung("ngrok_token"), "(fehlt)");
    EXPECT_EQ(einstellung("ngrok_domain"), "(fehlt)");

    // The cases run in order and build on each other: the token "neu_1" from the fourth is still
    // expected in the last. An empty optional means the field is not sent at all, which differs
    // from sending it empty: an empty domain clears the stored one, an absent one keeps it. An
    // unknown action still stores the fields but gives no message. The domain is stored trimmed
    // but otherwise as typed, "Haus.App/".
    const struct {
        std::string aktion;
        std::optional<std::string> token, domain;
        std::string token_danach, domain_danach;
        M meldungen;
    } faelle[] = {
        {"stop",
         " ngrok config add-authtoken " + std::string(TOKEN) + " ",
         " Haus.App/ ",
         TOKEN,
         "Haus.App/",
         {{"ok", "Tunnel gestoppt."}}},
        // the page never shows the token: an empty or absent field keeps it
        {"gibtsnicht", "", "haus.app", TOKEN, "haus.app", {}},
        {"gibtsnicht", std::nullopt, "", TOKEN, "", {}},
        {"gibtsnicht", "'token: neu_1'", "", "neu_1", "", {}},
        {"start",
         std::nullopt,
         "haus.app",
         "neu_1",
         "haus.app",
         {{"err",
           "ngrok.exe nicht gefunden – bitte in den Programmordner legen (siehe "
           "Anleitung)."}}},
        {"test",
         std::nullopt,
         std::nullopt,
         "neu_1",
         "haus.app",
         {{"err", "Kein Haus vorhanden – nichts zu testen."}}},
    };
    for (const auto& f : faelle) {
        httplib::Params p;
        if (f.token) p.emplace("ngrok_token", *f.token);
        if (f.domain) p.emplace("ngrok_domain", *f.domain);
        EXPECT_EQ(post(f.aktion, p), f.meldungen) << f.aktion;
        // ngrok_token_lesen gives the readable token, while the raw row must start with the
        // "enc1:" prefix; rfind with position 0 tests just that.
        EXPECT_EQ(kalender_feeds::ngrok_token_lesen(), f.token_danach) << f.aktion;
        // never at rest in clear
        EXPECT_EQ(einstellung("ngrok_token").rfind("enc1:", 0), 0u) << f.aktion;
        EXPECT_EQ(einstellung("ngrok_domain"), f.domain_danach) << f.aktion;
    }
    // only POST
    EXPECT_EQ(post.b.get("/tunnel/start").status, 405);
}

TEST(TunnelAktion, InDerOberflaechenSprache) {
    oeffentlich_test::leeren();
    Agentenordner a(false);
    Posten post;
    const struct {
        const char* sprache;
        const char* aktion;
        M meldungen;
    } faelle[] = {
        {"en", "stop", {{"ok", "Tunnel stopped."}}},
        {"nl", "stop", {{"ok", "Tunnel gestopt."}}},
        {"en", "test", {{"err", "No house yet – nothing to test."}}},
        {"nl", "test", {{"err", "Nog geen huis – niets te testen."}}},
        {"en",
         "start",
         {{"err",
           "ngrok.exe not found – please put it into the program folder (see the "
           "instructions)."}}},
        {"nl",
         "start",
         {{"err", "ngrok.exe niet gevonden – zet het in de programmamap (zie de handleiding)."}}},
    };
    for (const auto& f : faelle) {
        // The language has to be set before the post, because the expected messages depend on it.
        // The next test's leeren() puts German back.
        oeffentlich_test::sprache(f.sprache);
        EXPECT_EQ(post(f.aktion, {{"ngrok_token", TOKEN}, {"ngrok_domain", ""}}), f.meldungen);
    }
}

TEST(TunnelAktion, KalenderDurchDenTunnel) {
    oeffentlich_test::leeren();
    KalenderServer kalender;
    oeffentlich_test::TestCa ca;
    Agentenordner a;
    // Tells the tunnel module where the calendar listens, so it must be set before the start.
    // Agentenordner does not restore this value; the last line of the test does.
    tunnel::ICAL_PORT = kalender.server.port();
    ::setenv("NGROK_SZENARIO", "weiterleiten", 1);
    ::setenv("FAKE_TOKEN", TOKEN, 1);
    ::setenv("FAKE_CERT", ca.cert.c_str(), 1);
    ::setenv("FAKE_KEY", ca.key.c_str(), 1);
    const int64_t h = haus("Haus Meer");
    haus("Haus Wald");
    Posten post;

    // the agent's address becomes the domain
    const M gestartet = post("start", {{"ngrok_token", TOKEN}, {"ngrok_domain", ""}});
    // An assertion that ends the test, because gestartet[0] is read below.
    ASSERT_EQ(gestartet.size(), 1u);
    const std::string domain = einstellung("ngrok_domain");
    // The fake agent's address is a loopback address with a port, stored without a scheme. That
    // matches the certificate from TestCa, which is issued for 127.0.0.1.
    EXPECT_EQ(domain.rfind("127.0.0.1:", 0), 0u) << domain;
    EXPECT_EQ(gestartet[0], (std::pair<std::string, std::string>{
                                "ok", "Tunnel läuft: https://" + domain +
                                          " – Domain wurde automatisch eingetragen."}));
    EXPECT_EQ(kalender_feeds::oeffentliche_links().at(h),
              "https://" + domain + "/ical/" + std::to_string(h) + "/" +
                  kern::einstellung(kern::get_settings(), "ical_token") + ".ics");
    const M erreichbar = {
        {"ok", "Der Kalender ist aus dem Internet erreichbar – Micazu kann ihn abrufen."}};
    // No fields are sent, so the domain entered by the start stays stored and is the one tested.
    EXPECT_EQ(post("test"), erreichbar);

    // reached, but not the calendar: the root, an unknown house
    EXPECT_EQ(tunnel::testen(domain, "/"),
              std::make_pair(
                  false, std::string("Antwort ist kein Kalender (evtl. Hinweisseite von ngrok).")));
    EXPECT_EQ(tunnel::testen(domain, "/ical/999999/x.ics"),
              std::make_pair(
                  false, std::string("Nicht erreichbar (The requested URL returned error: 404).")));
    // certificates are checked
    ::unsetenv("TAVELUND_CA_DATEI");
    // Without the CA file the self-signed certificate is rejected, although agent and calendar are
    // still running. The variable is set again for the steps that follow.
    EXPECT_EQ(post("test").at(0).first, "err");
    ::setenv("TAVELUND_CA_DATEI", ca.cert.c_str(), 1);

    // the agent's own domain, as typed in another form: left as typed
    kern::einstellung_setzen("ngrok_domain", " HTTPS://" + domain + "/");
    const auto [ok, text] = kalender_feeds::tunnel_starten();
    EXPECT_TRUE(ok);
    EXPECT_EQ(text.find("Domain wurde"), std::string::npos) << text;
    // Compared in cleaned form the typed domain equals the agent's address, so the start neither
    // rewrites it nor reports an automatic entry.
    EXPECT_EQ(einstellung("ngrok_domain"), " HTTPS://" + domain + "/");
    // One line per launch of the agent: the start by button and the direct one just above.
    EXPECT_EQ(a.aufrufe().size(), 2u);

    // an agent that shows its notice page instead of forwarding
    ::setenv("NGROK_SZENARIO", "hinweisseite", 1);
    // Emptied so that this start enters the new agent's address, which the last check then reads
    // from the settings.
    kern::einstellung_setzen("ngrok_domain", "");
    ASSERT_EQ(post("start").at(0).first, "ok");
    EXPECT_EQ(post("test"),
              (M{{"err", "Antwort ist kein Kalender (evtl. Hinweisseite von ngrok)."}}));
    EXPECT_EQ(post("stop"), (M{{"ok", "Tunnel gestoppt."}}));
    EXPECT_FALSE(tunnel::status().laeuft);
    // After the stop nothing answers at the stored domain. Only the beginning is compared, since
    // the text in brackets depends on the connection error.
    EXPECT_EQ(
        tunnel::testen(einstellung("ngrok_domain"), "/").second.rfind("Nicht erreichbar (", 0), 0u);
    tunnel::ICAL_PORT = 5071;
}

TEST(TunnelAktion, StartFallsAktiv) {
    oeffentlich_test::leeren();
    Agentenordner a;
    ::setenv("NGROK_SZENARIO", "url", 1);
    ::setenv("FAKE_TOKEN", TOKEN, 1);
    kalender_feeds::ngrok_token_speichern(TOKEN);
    // Only the exact value "1" counts as active; " 1" is not trimmed. std::nullopt means no start
    // was tried, which the empty call list confirms.
    for (const char* wert : {"", "0", "ja", " 1"}) {
        kern::einstellung_setzen("tunnel_aktiv", wert);
        EXPECT_EQ(kalender_feeds::tunnel_starten_falls_aktiv(), std::nullopt) << wert;
    }
    EXPECT_TRUE(a.aufrufe().empty());
    kern::einstellung_setzen("tunnel_aktiv", "1");
    EXPECT_EQ(kalender_feeds::tunnel_starten_falls_aktiv(),
              std::make_pair(true, std::string("Tunnel läuft: https://zufall-1234.ngrok-free.app – "
                                               "Domain wurde automatisch eingetragen.")));
    EXPECT_EQ(einstellung("ngrok_domain"), "zufall-1234.ngrok-free.app");
    // a failed start changes nothing
    ::setenv("NGROK_SZENARIO", "ende108", 1);
    // tunnel_starten reports the failure in its first value, and the domain entered by the earlier
    // start must survive it.
    EXPECT_FALSE(kalender_feeds::tunnel_starten().first);
    EXPECT_EQ(einstellung("ngrok_domain"), "zufall-1234.ngrok-free.app");
}

}  // namespace
