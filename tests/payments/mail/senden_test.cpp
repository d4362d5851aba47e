// Sending through the landlord account: which connection the settings choose, implicit TLS,
// a stalled server, envelope recipients.
#include <gtest/gtest.h>

#include "core/fehler.hpp"
#include "core/geheimnisse.hpp"
#include "mail/versand.hpp"
#include "payments/erinnerung_mail.hpp"
#include "tests/payments/mail/umgebung.hpp"

using testhilfe::SmtpServer;

namespace {

// A message without entries and house names is enough here, as these tests look at the connection
// and the envelope, not at the text.
mailer::Message nachricht(const std::string& an = "chef@example.org") {
    return erinnerung_mail::nachricht_bauen({}, {}, {2025, 6, 15}, "vermieter@example.org", an);
}

// Turns the outcome into a string: the text of a Fehler, or "sent" if nothing was thrown. Other
// exception types are not caught and fail the test.
std::string fehler(const std::function<void()>& f) {
    try {
        f();
    } catch (const Fehler& e) {
        return e.what();
    }
    return "sent";
}

}  // namespace

TEST(Senden, KontoAusDenEinstellungen) {
    struct Fall {
        kern::Einstellungen s;
        std::string host;
        int port;
        bool implicit;
        std::string user, password;
    };
    // Blanks and a tab are protected along with the password; smtp_konto has to remove all of them
    // and deliver "abcdef".
    const std::string geschuetzt = geheimnisse::passwort_schuetzen(" ab cd\tef ");
    // Port 465 alone selects implicit TLS; 587 and 25 do not. Missing or blank values fall back to
    // smtp.gmail.com and 587. A password without the prefix "enc1:" is taken as plain text, and
    // one that cannot be decrypted becomes empty instead of throwing.
    const std::vector<Fall> faelle = {
        {{{"smtp_server", " mail.example.org "}, {"smtp_port", "465"}},
         "mail.example.org",
         465,
         true,
         "",
         ""},
        {{{"smtp_port", "587"}}, "smtp.gmail.com", 587, false, "", ""},
        {{{"smtp_server", "  "}, {"smtp_port", ""}}, "smtp.gmail.com", 587, false, "", ""},
        {{{"smtp_port", " 25 "}, {"smtp_benutzer", " ich@example.org "}},
         "smtp.gmail.com",
         25,
         false,
         "ich@example.org",
         ""},
        {{{"smtp_passwort", geschuetzt}}, "smtp.gmail.com", 587, false, "", "abcdef"},
        {{{"smtp_passwort", "alt klar"}}, "smtp.gmail.com", 587, false, "", "altklar"},
        {{{"smtp_passwort", "enc1:AAAA"}}, "smtp.gmail.com", 587, false, "", ""},
    };
    for (const Fall& f : faelle) {
        const auto k = versand::smtp_konto(f.s);
        EXPECT_EQ(k.host, f.host);
        EXPECT_EQ(k.port, f.port) << f.host;
        EXPECT_EQ(k.implicit_tls, f.implicit) << f.port;
        EXPECT_EQ(k.user, f.user);
        EXPECT_EQ(k.password, f.password);
        EXPECT_EQ(k.timeout_s, 30);
    }
    EXPECT_EQ(fehler([] {
                  versand::smtp_konto({{"smtp_port", "5x"}});
              }),
              "Ungültiger SMTP-Port „5x“ – bitte eine ganze Zahl eintragen.");
    // a password of blanks only is no password
    EXPECT_EQ(fehler([] {
                  // The login name is filled in, so only the password can cause the error.
                  versand::senden({{"smtp_benutzer", "a"}, {"smtp_passwort", "   "}}, nachricht());
              }),
              "Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per E-Mail).");
}

TEST(Senden, ImpliziteVerschluesselungUndEmpfaengerAusTo) {
    SmtpServer server(mailtest::ca(), "implicit");
    // The settings need port 465, because that is what switches implicit TLS on. The account is
    // then changed to the server's real port, and the choice made earlier stays in force.
    auto k = versand::smtp_konto({{"smtp_server", "127.0.0.1"},
                                  {"smtp_port", "465"},
                                  {"smtp_benutzer", "vermieter@example.org"},
                                  {"smtp_passwort", "geheim"}});
    ASSERT_TRUE(k.implicit_tls);
    k.port = server.port;  // 465 itself is not ours to open
    // zustellen takes a ready account instead of settings. The envelope recipients come from the
    // To header, split at the semicolon and stripped of the display name.
    versand::zustellen(k, nachricht("Chef <chef@example.org>; b@example.org"));
    const auto n = server.nachrichten();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0]["rcpt_tos"], nlohmann::json::array({"chef@example.org", "b@example.org"}));
    EXPECT_EQ(n[0]["mail_from"], "vermieter@example.org");
    EXPECT_EQ(server.anmeldungen(), std::vector<std::string>{"vermieter@example.org:geheim"});
}

// The server accepts the connection but stalls in the data phase. Sending must end with an error
// instead of waiting without limit.
TEST(Senden, StillstandImDatenteilGibtAuf) {
    SmtpServer server(mailtest::ca(), "starttls", {{"stall_data", true}});
    const kern::Einstellungen s = {{"smtp_server", "127.0.0.1"},
                                   {"smtp_port", std::to_string(server.port)},
                                   {"smtp_benutzer", "vermieter@example.org"},
                                   {"smtp_passwort", "geheim"}};
    // The two seconds replace the 30 that smtp_konto sets by default, which keeps the test short.
    const std::string m = fehler([&] { versand::senden(s, nachricht(), {.zeitlimit_s = 2}); });
    EXPECT_TRUE(m.starts_with("E-Mail konnte nicht gesendet werden: ")) << m;
    EXPECT_TRUE(server.nachrichten().empty());
}
