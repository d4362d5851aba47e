// The mail route: the account is stored, then the test mail or the reminder mail goes out
// over a real SMTP server, and the outcome comes back as a flash.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"
#include "language/ui_texte.hpp"
#include "tests/payments/mail/umgebung.hpp"

using mailtest::Browser;
using mailtest::einstellung;
using testhilfe::SmtpServer;

namespace {

// The flash as Browser::senden returns it, with its kind in front and a line end behind. Two
// failure cases below share it: a missing login, and a missing login together with a missing
// recipient, so the account is reported before the recipient.
const std::string KONTO_FEHLT =
    "err: Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per E-Mail).\n";

}  // namespace

// The form's fields arrive with blanks and a tab around them. They must be stored trimmed, and the
// same request must already send with the new values.
TEST(MailAktion, TestMailMitGetrimmtenFeldernUndPasswortInGruppen) {
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    // leeren has stored a protected "geheim". Emptying it makes sure that the password found below
    // can only come from the form.
    kern::einstellung_setzen("smtp_passwort", "");
    Browser b;
    // The flash is read out of the page's HTML, so the angle brackets of the recipient appear as
    // entities here, while the stored setting keeps them as typed.
    EXPECT_EQ(b.senden("test", {{"mail_an", "  Chef <chef@example.org> "},
                                {"smtp_server", " 127.0.0.1 "},
                                {"smtp_port", " " + std::to_string(server.port) + "\t"},
                                {"smtp_benutzer", " vermieter@example.org  "},
                                {"smtp_passwort", "  ge he im "}}),
              "ok: E-Mail an Chef &lt;chef@example.org&gt; gesendet\n");
    EXPECT_EQ(einstellung("mail_an"), "Chef <chef@example.org>");
    EXPECT_EQ(einstellung("smtp_server"), "127.0.0.1");
    EXPECT_EQ(einstellung("smtp_port"), std::to_string(server.port));
    EXPECT_EQ(einstellung("smtp_benutzer"), "vermieter@example.org");
    // Only the outer blanks are cut before storing: "  ge he im " is kept as "ge he im", in
    // protected form with the prefix "enc1:". Reading it back gives the groups as they were typed.
    const std::string pw = einstellung("smtp_passwort");
    EXPECT_EQ(pw.rfind("enc1:", 0), 0u) << pw;
    EXPECT_EQ(geheimnisse::passwort_lesen(pw), "ge he im");
    EXPECT_EQ(einstellung("mail_letzter_versand"), "") << "a test mail sets no marker";

    // The inner blanks fall away at login only, so the server sees "geheim" although "ge he im" is
    // stored. Exactly one login is expected for one mail.
    EXPECT_EQ(server.anmeldungen(), std::vector<std::string>{"vermieter@example.org:geheim"});
    const auto n = server.nachrichten();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0]["mail_from"], "vermieter@example.org");
    // The envelope takes the bare address without the display name "Chef".
    EXPECT_EQ(n[0]["rcpt_tos"], nlohmann::json::array({"chef@example.org"}));
    EXPECT_TRUE(n[0]["tls"].get<bool>());
    // mailtest::post puts the subject first and a blank line after it, so everything up to the
    // first line end is the subject.
    const std::string mail = mailtest::post(server)[0];
    EXPECT_EQ(mail.substr(0, mail.find('\n')),
              "Tavelund: Test-Mail – der E-Mail-Versand funktioniert");
    EXPECT_NE(mail.find("\n\nAktuell gibt es keine fälligen Erinnerungen.\n"), std::string::npos);
    // The HTML heading carries the ordinary subject of a reminder mail with no entries, not the
    // test mail's own subject. Its date is the fixed day of the test environment.
    EXPECT_NE(mail.find("🏡 Tavelund: keine fälligen Erinnerungen – 15.06.2025</h2>"),
              std::string::npos);
}

// An empty field, a field of blanks only and a missing field must all keep the stored password.
// Otherwise saving the form without typing the password again would lose it.
TEST(MailAktion, LeeresOderFehlendesPasswortfeldBehaeltDasGespeicherte) {
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    const std::string vorher = einstellung("smtp_passwort");
    Browser b;
    // The address sent here equals the one leeren stored, so the two requests after it, which
    // leave mail_an out, go to the same recipient.
    EXPECT_EQ(b.senden("test", {{"smtp_passwort", ""}, {"mail_an", "chef@example.org"}}),
              "ok: E-Mail an chef@example.org gesendet\n");
    EXPECT_EQ(b.senden("test", {{"smtp_passwort", "   "}}),
              "ok: E-Mail an chef@example.org gesendet\n");
    EXPECT_EQ(b.senden("test"), "ok: E-Mail an chef@example.org gesendet\n");
    // The protected text itself is compared, so it must not even be encrypted anew. The three
    // logins show that the kept password still works.
    EXPECT_EQ(einstellung("smtp_passwort"), vorher);
    EXPECT_EQ(server.anmeldungen().size(), 3u);
}

// The actions "jetzt" and "senden" both send the reminder mail and set mail_letzter_versand to the
// fixed day, even when there is nothing to remind of.
TEST(MailAktion, ErinnerungsmailSofortSetztDieMarke) {
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    Browser b;
    EXPECT_EQ(b.senden("jetzt"), "ok: E-Mail an chef@example.org gesendet (0 Erinnerungen).\n");
    EXPECT_EQ(einstellung("mail_letzter_versand"), "2025-06-15");
    // The marker goes back one day, because the first mail already set it to 2025-06-15 and the
    // check after the second mail would otherwise pass without a new write.
    kern::einstellung_setzen("mail_letzter_versand", "2025-06-14");
    mailtest::faellige_buchung();
    EXPECT_EQ(b.senden("senden"), "ok: E-Mail an chef@example.org gesendet (1 Erinnerungen).\n");
    EXPECT_EQ(einstellung("mail_letzter_versand"), "2025-06-15");
    const auto post = mailtest::post(server);
    ASSERT_EQ(post.size(), 2u);
    EXPECT_EQ(post[0].substr(0, post[0].find('\n')),
              "Tavelund: keine fälligen Erinnerungen – 15.06.2025");
    // The cut before "Erledigen" leaves subject, intro and entries. The balance is due on the
    // fixed day itself, hence "heute" and not an overdue text.
    EXPECT_EQ(post[1].substr(0, post[1].find("\n\nErledigen")),
              "Tavelund: 1 Erinnerung – 15.06.2025\n\nFällige Erinnerungen aus Merinta:\n\n"
              "💶 Restzahlung 450,00 € – Jansen (Buchung #1, Möwe, Anreise 01.07.2025)\n"
              "   fällig So 15.06.2025 – heute");
}

// Each case runs through the test mail and the reminder mail. Both must give the same kind of
// message, leave the marker empty and keep the password out of the text.
TEST(MailAktion, FehlschlaegeAlsMeldungOhneMarke) {
    // This server would take the mail. The cases that use it must therefore fail on the settings
    // alone, before any login.
    SmtpServer gut(mailtest::ca(), "starttls");
    SmtpServer abweisend(mailtest::ca(), "starttls", {{"refuse_login", true}});
    SmtpServer ohne_tls(mailtest::ca(), "plain");
    // The environment calls vertrauen only on the CA from mailtest::ca(), so a certificate issued
    // by this second one has to be turned down.
    const testhilfe::TestCa fremde_ca;
    SmtpServer fremd(fremde_ca, "starttls");
    struct Fall {
        const char* name;
        // Null means that no server belongs to the case. leeren then gets the port of gut, and the
        // case's own smtp_port replaces it.
        const SmtpServer* server;
        httplib::Params felder;
        std::string meldung;  // a whole line, or its beginning when it ends without "\n"
    };
    const std::vector<Fall> faelle = {
        {"port abc",
         &gut,
         {{"smtp_port", "abc"}},
         "err: Ungültiger SMTP-Port „abc“ – bitte eine ganze Zahl eintragen.\n"},
        {"port with a fraction",
         &gut,
         {{"smtp_port", "587.5"}},
         "err: Ungültiger SMTP-Port „587.5“ – bitte eine ganze Zahl eintragen.\n"},
        {"no recipient", &gut, {{"mail_an", " "}}, "err: Kein Empfänger eingetragen.\n"},
        {"no login", &gut, {{"smtp_benutzer", ""}}, KONTO_FEHLT},
        {"no login, no recipient", &gut, {{"smtp_benutzer", ""}, {"mail_an", ""}}, KONTO_FEHLT},
        {"login refused",
         &abweisend,
         {},
         "err: Anmeldung beim Mail-Server abgelehnt. Bei Gmail bitte ein App-Passwort "
         "verwenden (nicht das normale Passwort) – siehe „Gmail einrichten“.\n"},
        {"no STARTTLS", &ohne_tls, {}, "err: E-Mail konnte nicht gesendet werden: "},
        {"untrusted certificate", &fremd, {}, "err: E-Mail konnte nicht gesendet werden: "},
        {"nobody listens",
         nullptr,
         {{"smtp_port", "1"}},
         "err: E-Mail konnte nicht gesendet werden: "},
    };
    Browser b;
    for (const Fall& f : faelle) {
        // Posted fields are stored, so without a reset an "abc" port or an empty login would carry
        // over into the next case.
        mailtest::leeren(f.server ? *f.server : gut);
        // With a reminder due, "senden" has a real entry to deliver, so the empty marker cannot be
        // explained by an empty list.
        mailtest::faellige_buchung();
        for (const char* aktion : {"test", "senden"}) {
            const std::string m = b.senden(aktion, f.felder);
            // A text ending in a line end is compared whole. Otherwise the cause after the prefix
            // depends on the system, so it only has to be there: at least one character beyond
            // prefix and line end, and no second line.
            if (f.meldung.ends_with("\n"))
                EXPECT_EQ(m, f.meldung) << f.name;
            else
                EXPECT_TRUE(m.starts_with(f.meldung) && m.size() > f.meldung.size() + 1 &&
                            m.find('\n') == m.size() - 1)
                    << f.name << ": " << m;
            EXPECT_EQ(einstellung("mail_letzter_versand"), "") << f.name;
            EXPECT_EQ(m.find("geheim"), std::string::npos) << f.name;
        }
    }
    // abweisend is left out of this loop because the login does get as far as that server. It is
    // only checked for mails.
    for (const SmtpServer* s : {&gut, &ohne_tls, &fremd}) {
        EXPECT_TRUE(s->nachrichten().empty());
        EXPECT_TRUE(s->anmeldungen().empty()) << "no login without a verified TLS connection";
    }
    EXPECT_TRUE(abweisend.nachrichten().empty());
}

// A recipient the server refuses is named; the mail counts as sent to the others, and only
// when none is taken nothing is sent and no marker set.
TEST(MailAktion, AbgelehnteEmpfaengerGenannt) {
    SmtpServer server(mailtest::ca(), "starttls", {{"refuse_rcpt", {"alt@example.org"}}});
    mailtest::leeren(server);
    Browser b;
    // The semicolon separates two recipients, and one accepted address is enough for "ok". The
    // refused one is named by its address after the success text.
    EXPECT_EQ(b.senden("test", {{"mail_an", "Chef <chef@example.org>; alt@example.org"}}),
              "ok: E-Mail an Chef &lt;chef@example.org&gt; gesendet. Vom Mail-Server nicht "
              "angenommen: alt@example.org.\n");
    // No recipient is posted here: the request uses the pair that the test mail before it stored.
    EXPECT_EQ(b.senden("jetzt"),
              "ok: E-Mail an Chef &lt;chef@example.org&gt; gesendet (0 Erinnerungen). Vom "
              "Mail-Server nicht angenommen: alt@example.org.\n");
    EXPECT_EQ(einstellung("mail_letzter_versand"), "2025-06-15");
    ASSERT_EQ(server.nachrichten().size(), 2u);
    // The server's record of the envelope holds the accepted recipient only.
    EXPECT_EQ(server.nachrichten()[0]["rcpt_tos"], nlohmann::json::array({"chef@example.org"}));

    // The marker was set by the partly delivered mail, so it is emptied first. Only then does an
    // empty value at the end show that the failed mail did not set it.
    kern::einstellung_setzen("mail_letzter_versand", "");
    const std::string m = b.senden("jetzt", {{"mail_an", "alt@example.org"}});
    EXPECT_TRUE(m.starts_with("err: E-Mail konnte nicht gesendet werden: ")) << m;
    EXPECT_EQ(einstellung("mail_letzter_versand"), "");
    EXPECT_EQ(server.nachrichten().size(), 2u);

    // The longest form of the flash has three variable parts: recipient, count and refused
    // addresses. Each must come through the translation unchanged and in its own place.
    for (const auto& [l, erwartet] : std::vector<std::pair<const char*, std::string>>{
             {"en",
              "E-mail sent to a@b.nl (3 reminders). Not accepted by the mail server: "
              "c@d.nl, e@f.nl."},
             {"nl",
              "E-mail verzonden aan a@b.nl (3 herinneringen). Niet aangenomen door de "
              "mailserver: c@d.nl, e@f.nl."}})
        EXPECT_EQ(ui_sprache::hinweis("E-Mail an a@b.nl gesendet (3 Erinnerungen). Vom "
                                      "Mail-Server nicht angenommen: c@d.nl, e@f.nl.",
                                      l),
                  erwartet);
}

// Each message listed here needs a translation in both languages, also where an address, a count
// or a system's error text sits inside it.
TEST(MailAktion, MeldungenAufEnglischUndNiederlaendisch) {
    for (const std::string m : {
             "Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per E-Mail).",
             "Kein Empfänger eingetragen.",
             "Anmeldung beim Mail-Server abgelehnt. Bei Gmail bitte ein App-Passwort verwenden "
             "(nicht das normale Passwort) – siehe „Gmail einrichten“.",
             "E-Mail konnte nicht gesendet werden: Connection refused",
             "E-Mail an chef@example.org gesendet",
             "E-Mail an chef@example.org gesendet (3 Erinnerungen).",
             "Ungültiger SMTP-Port „abc“ – bitte eine ganze Zahl eintragen.",
         }) {
        for (const char* l : {"en", "nl"}) {
            const std::string u = ui_sprache::hinweis(m, l);
            // A result equal to the German text would mean that no translation applied. The next
            // check also catches a sentence of which only the end was translated.
            EXPECT_NE(u, m) << l;
            EXPECT_EQ(u.find("E-Mail an"), std::string::npos) << u;
        }
    }
    EXPECT_EQ(ui_sprache::hinweis("E-Mail an a@b.nl gesendet (3 Erinnerungen).", "en"),
              "E-mail sent to a@b.nl (3 reminders).");
}
