// The text page and the account test over HTTP, on the program's own server.
#include <gtest/gtest.h>

#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "language/texte.hpp"
#include "language/vorlagen.hpp"
#include "mail/einrichten.hpp"
#include "mail/gast_mail.hpp"
#include "mail/textvorlagen.hpp"
#include "tests/hilfe/imapserver.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

// Starts the shared web environment with the registrations that these tests need: the text filters
// and gast_mail::einrichten.
struct Umgebung : testhilfe::WebUmgebung {
    Umgebung()
        : testhilfe::WebUmgebung("mail-seiten", kern::Registrierungen{i18n::einrichten_filter,
                                                                      {gast_mail::einrichten}}) {}
};
// Registered during static initialisation. The port is asked for inside the tests only, through
// the fixture's browser or a local one.
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

const std::string SEITE = "/einstellungen/vorlagen";

// Posts forms to the text page and checks three things: where it redirects, which messages it
// shows and what the table then holds.
struct TextSeite : ::testing::Test {
    testhilfe::Browser b{umgebung->port()};

    void SetUp() override {
        // Emptying the table is not enough, as the texts in force are kept in memory by the same
        // process. Without the reload an override from the test before would still apply.
        kern::ex("DELETE FROM textvorlagen");
        i18n::texte_laden();
    }

    // Posts the fields; the redirect target and the flashes of the page it leads to.
    std::pair<std::string, std::string> senden(const httplib::Params& felder,
                                               const std::string& query = "?sprache=de") {
        // The messages are read from the plain page, whatever address the redirect names. Reading
        // them uses them up, so the next call sees just its own.
        const auto r = b.post(SEITE + query, felder);
        EXPECT_EQ(r.status, 302);
        const std::string ziel = testhilfe::Browser::ort(r);
        return {ziel, testhilfe::meldungen(b.get(SEITE).body)};
    }

    // Asks the table directly, not the texts in memory. "<keiner>" tells a missing row from a
    // stored empty text.
    static std::string gespeichert(const std::string& lang, const std::string& key) {
        const auto z =
            kern::q1("SELECT text FROM textvorlagen WHERE sprache=? AND schluessel=?", {lang, key});
        return z ? (*z)["text"].str() : "<keiner>";
    }
};

// The content of a textarea of the page.
std::string feld(const std::string& seite, const std::string& name) {
    // The quote before the name keeps "t__gruss" from matching inside a longer field name. The
    // text runs from the end of the opening tag to </textarea> and comes back as HTML source, with
    // its entities still escaped.
    const size_t p = seite.find("name=\"" + name + "\"");
    if (p == std::string::npos) return "<fehlt>";
    const size_t a = seite.find('>', p) + 1;
    return seite.substr(a, seite.find("</textarea>", a) - a);
}

}  // namespace

TEST_F(TextSeite, OhneFelderKeineAenderungen) {
    // Even an empty form is answered with a redirect; without a group the address has neither a
    // group parameter nor a fragment.
    const auto [ziel, flash] = senden({});
    EXPECT_EQ(ziel, "/einstellungen/vorlagen?sprache=de");
    EXPECT_EQ(flash, "ok: Keine Änderungen.\n");
}

TEST_F(TextSeite, SpeichernPruefenZuruecksetzen) {
    // two stored, one refused; CR LF becomes LF, the blanks around stay
    auto [ziel, flash] = senden({{"t__gruss", "  Herzliche Grüße\r\nIhre Anna \n"},
                                 {"t__dank_gesamt", "Danke für {haus}!"},
                                 {"t__mail_text_angebot", "Hallo {foo}"},
                                 {"gruppe", "mails"}});
    // A known group is carried twice: as a parameter for the page and as a fragment for the
    // browser to jump to.
    EXPECT_EQ(ziel, "/einstellungen/vorlagen?sprache=de&gruppe=mails#mails");
    // Each text is judged on its own: the refused one does not hold back the other two and is not
    // counted.
    EXPECT_EQ(flash,
              "ok: 2 Texte gespeichert (Deutsch).\n"
              "err: „Angebot – Text“: unbekannter Platzhalter: {foo} – nicht gespeichert\n");
    EXPECT_EQ(gespeichert("de", "gruss"), "  Herzliche Grüße\nIhre Anna \n");
    EXPECT_EQ(gespeichert("de", "mail_text_angebot"), "<keiner>");
    EXPECT_EQ(i18n::t("de", "dank_gesamt", {{"haus", "Möwe"}}), "Danke für Möwe!")
        << "reloaded at once";

    // the text in force again: no write, nothing checked
    EXPECT_EQ(senden({{"t__dank_gesamt", "Danke für {haus}!"}}).second, "ok: Keine Änderungen.\n");
    // only refused texts: no "ok" message
    EXPECT_EQ(senden({{"t__angebot", "{zz} {aa}"}}).second,
              "err: „Titel Angebot“: unbekannter Platzhalter: {aa}, {zz} – nicht gespeichert\n");
    // An unclosed brace is reported as a brace error, not as an unknown placeholder.
    EXPECT_EQ(senden({{"t__angebot", "Hallo {name"}}).second,
              "err: „Titel Angebot“: geschweifte Klammern { } nicht korrekt – Platzhalter immer "
              "als {name} schreiben – nicht gespeichert\n");

    // the reset wins over a changed text, which is not even checked
    EXPECT_EQ(senden({{"t__dank_gesamt", "{kaputt"}, {"reset__dank_gesamt", "1"}}).second,
              "ok: 1 Text gespeichert (Deutsch).\n");
    // The row stored by the first post is gone, and the broken text sent along with the reset gave
    // no error message.
    EXPECT_EQ(gespeichert("de", "dank_gesamt"), "<keiner>");
    // a reset without its text field does nothing
    EXPECT_EQ(senden({{"reset__gruss", "1"}}).second, "ok: Keine Änderungen.\n");
    // the built-in text with blanks and line breaks around it removes the override
    EXPECT_EQ(senden({{"t__gruss", "\n  " + i18n::standard("de", "gruss") + " \r\n"}}).second,
              "ok: 1 Text gespeichert (Deutsch).\n");
    // The comparison with the built-in text ignores the white space around it, so the row is
    // deleted instead of holding a copy. The message counts that deletion as a saved text.
    EXPECT_EQ(gespeichert("de", "gruss"), "<keiner>");
    // ... and without one, nothing happens
    EXPECT_EQ(senden({{"t__gruss", " " + i18n::standard("de", "gruss")}}).second,
              "ok: Keine Änderungen.\n");
    // a blank text never stores an empty one
    EXPECT_EQ(senden({{"t__gruss", "  \n "}}).second, "ok: Keine Änderungen.\n");
    EXPECT_EQ(gespeichert("de", "gruss"), "<keiner>");
}

// A group that the page does not have goes the way of an empty one, however long it is.
TEST_F(TextSeite, UnbekannteGruppe) {
    // Oversized, with a line break that would start a new response header, in the wrong case, and
    // with markup. None of them equals a group's id, so none reaches the address.
    for (const std::string& gruppe : {std::string(100000, 'g'), std::string("mails\r\nX: 1"),
                                      std::string("Mails"), std::string("<b>")}) {
        const auto [ziel, flash] = senden({{"gruppe", gruppe}});
        // Twenty characters of the name are enough to tell the cases apart; the long one would
        // flood the output.
        EXPECT_EQ(ziel, "/einstellungen/vorlagen?sprache=de") << gruppe.substr(0, 20);
        EXPECT_EQ(flash, "ok: Keine Änderungen.\n");
    }
    // The counterpart: each id in the catalogue is accepted and comes back in the address.
    for (const auto& g : textvorlagen::GRUPPEN)
        EXPECT_EQ(senden({{"gruppe", g.id}}).first,
                  "/einstellungen/vorlagen?sprache=de&gruppe=" + g.id + "#" + g.id);
}

TEST_F(TextSeite, Seitensprache) {
    // An unknown language falls back to German for the redirect and, as the next check shows, for
    // storing too.
    EXPECT_EQ(senden({{"t__gruss", "Groetjes"}}, "?sprache=fr").first,
              "/einstellungen/vorlagen?sprache=de");
    EXPECT_EQ(gespeichert("de", "gruss"), "Groetjes");
    // Query and form disagree here and the query wins: the text is stored as Dutch, not as
    // English.
    const auto [ziel, flash] =
        senden({{"t__gruss", "Hartelijke groet"}, {"sprache", "en"}}, "?sprache=nl");
    EXPECT_EQ(ziel, "/einstellungen/vorlagen?sprache=nl");
    EXPECT_EQ(flash, "ok: 1 Text gespeichert (Nederlands).\n");
    EXPECT_EQ(gespeichert("nl", "gruss"), "Hartelijke groet");
    // without a query, the form's language counts
    senden({{"t__gruss", "Kind regards, Anna"}, {"sprache", "en"}}, "");
    EXPECT_EQ(gespeichert("en", "gruss"), "Kind regards, Anna");
}

TEST_F(TextSeite, AnzeigeMitEigenenTexten) {
    // Written past the page, so neither its checks nor its reload take place; texte_laden() below
    // makes the rows count. The second key is not in the catalogue.
    kern::ex("INSERT INTO textvorlagen VALUES('nl', 'gruss', 'Groet <b>&</b>')");
    kern::ex("INSERT INTO textvorlagen VALUES('nl', 'alter_schluessel', 'weg')");
    i18n::texte_laden();
    const std::string nl = b.get(SEITE + "?sprache=nl").body;
    // The stored markup must come out escaped, or it would become part of the page itself.
    EXPECT_EQ(feld(nl, "t__gruss"), "Groet &lt;b&gt;&amp;&lt;/b&gt;");
    // Without an override the field shows the built-in text. feld returns HTML source, so this
    // comparison holds only while that text has no characters that get escaped.
    EXPECT_EQ(feld(nl, "t__angebot"), i18n::standard("nl", "angebot"));
    // The reset box is offered only where there is an override to remove.
    EXPECT_NE(nl.find("name=\"reset__gruss\""), std::string::npos);
    EXPECT_EQ(nl.find("name=\"reset__angebot\""), std::string::npos);
    // counts: every override of the language, in the groups only those of the catalogue
    EXPECT_NE(nl.find("Nederlands <span class=\"zahl\">2</span>"), std::string::npos);
    // Both rows count for the language, but the one with the unknown key belongs to no group,
    // hence 1 here and not 2.
    EXPECT_NE(nl.find("1 geändert"), std::string::npos);
    EXPECT_EQ(nl.find("2 geändert"), std::string::npos);
    EXPECT_NE(nl.find("<code>{haus}</code>"), std::string::npos);
    // long or multi-line built-in texts get a large field
    const std::string de = b.get(SEITE).body;
    EXPECT_NE(de.find("name=\"t__vorlage:anfrage:text\" rows=\"6\""), std::string::npos);
    EXPECT_NE(de.find("name=\"t__angebot\" rows=\"1\""), std::string::npos);
}

TEST(GastmailTest, ErgebnisseAlsMeldungen) {
    // Both test servers get their certificates from the same authority. Their ports are known only
    // once they run, so the settings below are written after them.
    const auto& ca = testhilfe::gemeinsame_ca();
    testhilfe::SmtpServer smtp(ca, "starttls");
    testhilfe::ImapServer imap(ca, {{"Gesendet", false}}, "vermieter@example.org");
    // The account starts with a wrong password; the rest of the settings stay as they are until
    // the last step.
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"gast_benutzer", "vermieter@example.org"},
             {"gast_passwort", "falsch"},
             {"gast_smtp_server", "127.0.0.1"},
             {"gast_smtp_port", std::to_string(smtp.port)},
             {"gast_imap_server", "127.0.0.1"},
             {"gast_imap_port", std::to_string(imap.port)}})
        kern::einstellung_setzen(k, v);
    testhilfe::Browser b(umgebung->port());
    auto r = b.post("/einstellungen/gastmail-test");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(testhilfe::Browser::ort(r), "/einstellungen#gastmail");
    // The redirect leads to the settings, yet the messages are read from the text page: they wait
    // until a page shows them.
    std::string m = testhilfe::meldungen(b.get(SEITE).body);
    // Only the start is compared, which leaves the wording of the reason after "Fehler: " open.
    EXPECT_TRUE(m.starts_with("err: ✗ Postausgang (SMTP) 127.0.0.1:" + std::to_string(smtp.port) +
                              " – Fehler: "))
        << m;
    // The failure of the outgoing server does not end the test: the incoming one is tried and
    // reported as well. The leading line break shows that it is a message of its own.
    EXPECT_NE(m.find("\nerr: ✗ Posteingang (IMAP) 127.0.0.1:"), std::string::npos) << m;

    // Only the password changes, so the same two servers now accept the login, and both messages
    // can be compared in full.
    kern::einstellung_setzen("gast_passwort", "geheim");
    b.post("/einstellungen/gastmail-test");
    EXPECT_EQ(testhilfe::meldungen(b.get(SEITE).body),
              "ok: ✓ Postausgang (SMTP) 127.0.0.1:" + std::to_string(smtp.port) +
                  " – Anmeldung erfolgreich.\n"
                  "ok: ✓ Posteingang (IMAP) 127.0.0.1:" +
                  std::to_string(imap.port) +
                  " – Anmeldung erfolgreich, Ordner für gesendete Mails: Gesendet.\n");

    // A port that is not a number ends the test before either server is reported, leaving a single
    // message. The quotes appear as entities because the text is taken from the page's HTML.
    kern::einstellung_setzen("gast_imap_port", "abc");
    b.post("/einstellungen/gastmail-test");
    EXPECT_EQ(testhilfe::meldungen(b.get(SEITE).body), "err: ✗ keine ganze Zahl: &#39;abc&#39;\n");
}
