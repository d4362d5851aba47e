// The settings page's section buttons save what was typed before they test or act, and a
// stored password or token can be removed with the box beside its field.
#include <gtest/gtest.h>

#include "calendar_feeds/oeffentlich.hpp"
#include "core/datenbank.hpp"
#include "core/geheimnisse.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;

namespace {

bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

}  // namespace

TEST(Knoepfe, SpeichernZuerstDannDieAktion) {
    leeren();
    // Tunnel and stored passwords are emptied, so the actions below work only with what their own
    // form supplies.
    setzen("tunnel_aktiv", "");
    setzen("gast_passwort", "");
    setzen("smtp_passwort", "");
    const int64_t h = haus("Möwe");
    const std::string p = "h" + std::to_string(h) + "_";
    // A local mail server with STARTTLS takes the place of a real one; both mail buttons are
    // pointed at its port.
    testhilfe::SmtpServer smtp(testhilfe::gemeinsame_ca(), "starttls");
    const std::string port = std::to_string(smtp.port);
    struct Fall {
        std::string danach;
        Formular felder;
        std::string ort;
        std::string meldung;  // the action's own, after "Einstellungen gespeichert."
    };
    // `danach` names the action, with further parts after colons, such as the house id and the
    // kind of link. The link and tunnel cases aim at port 1 of the local machine, where a
    // connection is expected to fail, so their messages are errors. The last case names no known
    // action.
    const Fall faelle[] = {
        {"gastmail_test",
         Formular()
             .feld("gast_absender", "vermieter@example.org")
             .feld("gast_benutzer", "vermieter@example.org")
             .feld("gast_passwort", "geheim")
             .feld("gast_smtp_server", "127.0.0.1")
             .feld("gast_smtp_port", port)
             .feld("gast_imap_server", ""),
         "/einstellungen#gastmail", "ok: ✓ "},
        {"mail_aktion:test",
         Formular()
             .feld("mail_an", "chef@example.org")
             .feld("smtp_server", "127.0.0.1")
             .feld("smtp_port", port)
             .feld("smtp_benutzer", "vermieter@example.org")
             .feld("smtp_passwort", "geheim"),
         "/einstellungen#mail", "ok: E-Mail an chef@example.org gesendet"},
        {"kalender_link_testen:" + std::to_string(h) + ":import",
         Formular().feld(p + "name", "Möwe").feld(p + "ical_import_url", "http://127.0.0.1:1/x"),
         "/einstellungen#haus" + std::to_string(h), "err: Möwe – iCal-Link vom Channelmanager: "},
        {"tunnel_aktion:test", Formular().feld("ngrok_domain", "127.0.0.1:1"),
         "/einstellungen#tunnel", "err: Nicht erreichbar ("},
        {"nichts_bekanntes", Formular(), "/einstellungen", ""},
    };
    Sitzung s;
    int n = 0;
    // Taken by value, since the loop adds two more fields to the form and the table is const.
    for (Fall f : faelle) {
        SCOPED_TRACE(f.danach);
        // A new number for each case: if one save were skipped, the setting would still hold the
        // previous number and the check would fail.
        const std::string getippt = "Getippt " + std::to_string(++n);
        f.felder.feld("vermieter_name", getippt).feld("danach", f.danach);
        const auto r = s.senden(f.felder);
        EXPECT_EQ(r.status, 302);
        EXPECT_EQ(testhilfe::Browser::ort(r), f.ort);
        EXPECT_EQ(wert("vermieter_name"), getippt) << "saved before the action";
        const std::string m = s.meldungen();
        // rfind with position 0 is a "starts with" test: the save must report before the action
        // does.
        EXPECT_EQ(m.rfind("ok: Einstellungen gespeichert.\n", 0), 0u) << m;
        if (!f.meldung.empty()) {
            // The leading line break ties the text to the start of a line. Only the beginning is
            // compared, as the rest of an error depends on the connection.
            EXPECT_TRUE(enthaelt(m, "\n" + f.meldung)) << m;
        }
        if (f.ort == "/einstellungen") {
            EXPECT_EQ(m, "ok: Einstellungen gespeichert.\n");
        }
    }
    // Read after all cases: the later forms did not contain these fields, so this also shows that
    // a field absent from a form keeps its value.
    EXPECT_EQ(wert("gast_smtp_port"), port);
    EXPECT_EQ(geheimnisse::passwort_lesen(wert("gast_passwort")), "geheim");
    EXPECT_EQ(wert("ngrok_domain"), "127.0.0.1:1");
    EXPECT_EQ((*kern::q1("SELECT ical_import_url FROM houses WHERE id=?", {h}))[0].str(),
              "http://127.0.0.1:1/x");
    // Both mail buttons reached this server, but just one message may arrive: the guest mail
    // button tests the connection without sending.
    EXPECT_EQ(smtp.nachrichten().size(), 1u) << "the test mail";

    // every button of the page posts the form to the page itself
    const std::string seite = s.b.get("/einstellungen").body;
    // A formaction would send the form to another address, past the save. The formnovalidate below
    // lets a button submit even if the browser finds a field incomplete.
    EXPECT_FALSE(enthaelt(seite, "formaction=")) << "a button that leaves the form unsaved";
    for (const char* knopf :
         {"Verbindung testen", "Test-Mail senden", "Link testen", "Erreichbarkeit testen"})
        EXPECT_TRUE(enthaelt(seite, std::string("formnovalidate>") + knopf + "</button>")) << knopf;
}

TEST(Knoepfe, GespeicherteZugangsdatenEntfernen) {
    leeren();
    setzen("tunnel_aktiv", "");
    for (const char* k : {"smtp_passwort", "gast_passwort", "ngrok_token"}) setzen(k, "");
    Sitzung s;
    // Fetches the page anew on each call, so it tells whether the box is offered in the state
    // stored at that moment.
    const auto kaestchen = [&](const std::string& k) {
        return enthaelt(s.b.get("/einstellungen").body, "name=\"" + k + "_entfernen\" value=\"1\"");
    };
    struct Fall {
        const char* key;
        const char* wert;
        // A plain function pointer, so only functions and lambdas without captures fit.
        std::string (*lesen)(std::string_view);
    };
    // Adapts the token reader to the passwords' signature; the argument is ignored because that
    // reader takes none.
    const auto token = [](std::string_view) { return kalender_feeds::ngrok_token_lesen(); };
    const Fall faelle[] = {{"smtp_passwort", "Geheim-1", geheimnisse::passwort_lesen},
                           {"gast_passwort", "Gast-2", geheimnisse::passwort_lesen},
                           {"ngrok_token", "2tok_XYZ", token}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.key);
        const std::string k = f.key;
        // Reads the setting at each call and decodes it, so the comparisons hold whatever form the
        // value is stored in.
        const auto gelesen = [&] { return f.lesen(wert(k)); };
        EXPECT_FALSE(kaestchen(k)) << "nothing stored, nothing to remove";
        s.senden(Formular().feld(k, f.wert));
        EXPECT_EQ(gelesen(), f.wert);
        EXPECT_TRUE(kaestchen(k));
        // an empty field alone keeps it; a value typed anew wins over the box
        s.senden(Formular().feld(k, ""));
        EXPECT_EQ(gelesen(), f.wert);
        s.senden(Formular().feld(k, "neu").feld(k + "_entfernen", "1"));
        EXPECT_EQ(gelesen(), "neu");
        // the box with an empty field removes it
        s.senden(Formular().feld(k, "").feld(k + "_entfernen", "1"));
        // Checked on the raw setting, not through the reader: after removal nothing may be left,
        // not even an encoded empty value.
        EXPECT_EQ(wert(k), "");
        EXPECT_FALSE(kaestchen(k));
    }
}
