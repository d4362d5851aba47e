// The mail page's other roads: the guest account with its sent-folder copy over IMAP, a
// dovecot that is down, and the draft for the desktop mail client.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/geheimnisse.hpp"
#include "mail/outlook.hpp"
#include "tests/hilfe/imapserver.hpp"
#include "tests/hilfe/variablen.hpp"
#include "tests/housekeeping/mail_hilfe.hpp"

namespace {

using namespace hktest;

// Stores a complete guest account pointing at the given server. An imap_port of 0 leaves the IMAP
// server name empty, for tests that want no copy in a sent folder.
void gast_konto(const testhilfe::SmtpServer& smtp, int imap_port) {
    einstellen("gast_absender", "gaeste@example.org");
    einstellen("gast_benutzer", "gaeste@example.org");
    einstellen("gast_passwort", geheimnisse::passwort_schuetzen("geheim"));
    einstellen("gast_smtp_server", "127.0.0.1");
    einstellen("gast_smtp_port", std::to_string(smtp.port));
    einstellen("gast_imap_server", imap_port ? "127.0.0.1" : "");
    einstellen("gast_imap_port", std::to_string(imap_port));
}

// The login handed to the test SMTP server; it has to match the user and password that
// gast_konto() stores.
const nlohmann::json GAST = {{"user", "gaeste@example.org"}, {"password", "geheim"}};

TEST(MailGast, GastkontoSendetUndLegtKopieAb) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls", GAST);
    testhilfe::ImapServer imap(ca(), {{"Gesendet", true}}, "gaeste@example.org");
    gast_konto(smtp, imap.port);
    // A landlord's user name without a password must not win over the guest account, which is
    // complete.
    einstellen("smtp_benutzer", "vermieter@example.org");  // no password: not complete
    Browser b;
    const Post p = senden(b, "/housekeeping/mail", mailformular("staff@example.org"));
    EXPECT_EQ(p.meldungen,
              "ok: Housekeeping-Liste von gaeste@example.org an staff@example.org gesendet. "
              "Kopie im Ordner „Gesendet“ abgelegt.\n");
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    EXPECT_EQ(lesen(smtp.nachrichten()[0]).anhaenge, "Housekeeping_2025-03-01_2025-03-29.pdf");
    // Asks dovecot itself for the headers in the folder, so the copy is proved apart from what the
    // page's message claims.
    const std::string kopie = imap.doveadm("fetch", "'hdr' mailbox Gesendet all");
    EXPECT_NE(kopie.find("staff@example.org"), std::string::npos) << kopie;
    EXPECT_EQ(einstellung("housekeeping_email"), "staff@example.org");
}

// The mail has already gone out when the copy fails. The message then just leaves out the sentence
// about the copy, and the mail is not sent again.
TEST(MailGast, AbgeschaltetesImapSendetEinmal) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls", GAST);
    {
        // The inner block ends the server while its port number stays in the settings, so the page
        // tries a port where the connection fails.
        testhilfe::ImapServer imap(ca(), {}, "gaeste@example.org");
        gast_konto(smtp, imap.port);
    }  // dovecot stopped: nothing listens there any more
    Browser b;
    const Post p = senden(b, "/housekeeping/mail", mailformular("staff@example.org"));
    EXPECT_EQ(p.meldungen,
              "ok: Housekeeping-Liste von gaeste@example.org an staff@example.org gesendet.\n");
    EXPECT_EQ(smtp.nachrichten().size(), 1u);
    EXPECT_EQ(einstellung("housekeeping_sprache"), "en");
}

// With both accounts complete the landlord's is used, both in the sender shown on the page and for
// the sending itself. Two separate servers make it visible which one got the mail.
TEST(MailGast, VollstaendigesVermieterkontoGehtVor) {
    maerz();
    testhilfe::SmtpServer gast(ca(), "starttls", GAST);
    testhilfe::SmtpServer vermieter(ca(), "starttls");
    gast_konto(gast, 0);
    vermieter_konto(vermieter);
    Browser b;
    EXPECT_TRUE(enthaelt(b.get("/housekeeping/mail").body, "Absender: vermieter@example.org"));
    const Post p = senden(b, "/housekeeping/mail", mailformular("staff@example.org"));
    EXPECT_EQ(p.meldungen,
              "ok: Housekeeping-Liste von vermieter@example.org an staff@example.org gesendet.\n");
    EXPECT_EQ(vermieter.nachrichten().size(), 1u);
    EXPECT_TRUE(gast.nachrichten().empty());
}

// Through either account: sent only when an address of the form was taken, the refused ones
// named; the guest account's bcc copy alone is no send.
TEST(MailGast, AbgelehnteEmpfaenger) {
    // The field gastkonto picks the account, and nachrichten is the number of messages the server
    // must have recorded, which is 0 when the only address of the form is refused.
    struct Fall {
        const char* name;
        bool gastkonto;
        const char* an;
        std::string meldung;
        size_t nachrichten;
    };
    const Fall faelle[] = {
        {"guest account, only the bcc taken", true, "staff@example.org",
         "err: Empfängeradresse abgelehnt: staff@example.org\n", 0},
        {"guest account, one of two refused", true, "staff@example.org, zwei@example.org",
         "ok: Housekeeping-Liste von gaeste@example.org an zwei@example.org gesendet. Vom "
         "Mail-Server nicht angenommen: staff@example.org.\n",
         1},
        {"landlord account, one of two refused", false, "staff@example.org, zwei@example.org",
         "ok: Housekeeping-Liste von vermieter@example.org an zwei@example.org gesendet. Vom "
         "Mail-Server nicht angenommen: staff@example.org.\n",
         1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        maerz();
        // The server refuses this one address and takes the others. For the guest account update()
        // adds the login and keeps refuse_rcpt, since the two objects share no key.
        nlohmann::json optionen = {{"refuse_rcpt", {"staff@example.org"}}};
        if (f.gastkonto) optionen.update(GAST);
        testhilfe::SmtpServer smtp(ca(), "starttls", optionen);
        if (f.gastkonto) {
            gast_konto(smtp, 0);
            // The server accepts this address, so in the first case one recipient would be left.
            // The mail must still not go out, because nobody from the form would get it.
            einstellen("gast_bcc", "chef@example.org");
        } else {
            vermieter_konto(smtp);
        }
        Browser b;
        const Post p = senden(b, "/housekeeping/mail", mailformular(f.an));
        EXPECT_EQ(p.meldungen, f.meldung);
        EXPECT_EQ(smtp.nachrichten().size(), f.nachrichten);
    }
}

// Everything is filled in but the port is not a number. The account then counts as not set up, and
// both pages must still answer 200 with the notice instead of failing.
TEST(MailGast, UngueltigerPortLaesstSeitenStehen) {
    maerz();
    einstellen("gast_absender", "gaeste@example.org");
    einstellen("gast_benutzer", "gaeste@example.org");
    einstellen("gast_passwort", "geheim");
    einstellen("gast_smtp_server", "127.0.0.1");
    einstellen("gast_smtp_port", "465a");
    Browser b;
    for (const char* pfad : {"/housekeeping", "/housekeeping/mail"}) {
        const auto r = b.get(pfad);
        EXPECT_EQ(r.status, 200) << pfad;
        EXPECT_TRUE(enthaelt(r.body, "Kein Mail-Konto eingerichtet")) << pfad;
    }
}

// A small script takes the place of xdg-open and copies the file it is given, so the test can read
// the draft that a mail program would have opened.
TEST(MailGast, OutlookEntwurf) {
    maerz();
    const auto ordner = testhilfe::temp_ordner("xdg");
    const auto opener = ordner / "xdg-open";
    // The temporary stream is closed at the end of this statement. The script is then complete on
    // disk, and no longer open for writing, before anything runs it.
    std::ofstream(opener) << "#!/bin/sh\ncp \"$1\" '" << (ordner / "entwurf.eml").string() << "'\n";
    // Without the execute bit the search through PATH would pass over the script.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    testhilfe::Variablen v;
    // The folder goes in front, so the script is found before an installed xdg-open; the old PATH
    // stays behind it because the script needs cp.
    v.setzen("PATH", ordner.string() + ":" + std::string(::getenv("PATH")));
    outlook::OEFFNER_WARTEN_SEK = 600;  // the stand-in always ends: wait for it
    // The blanks are deliberate, and there is no password: a draft needs only the sender's
    // address, not a working account.
    einstellen("smtp_benutzer", " vermieter@example.org ");
    Browser b;
    const Post p =
        senden(b, "/housekeeping/mail", mailformular("staff@example.org", {{"aktion", "outlook"}}));
    // The draft is answered with the page itself rather than a redirect, so the message is read
    // from this answer.
    EXPECT_EQ(p.antwort.status, 200);
    EXPECT_TRUE(enthaelt(p.meldungen, "ok: Die E-Mail ist in Outlook geöffnet")) << p.meldungen;
    EXPECT_FALSE(enthaelt(p.antwort.body, "Kein Mail-Konto eingerichtet"));  // mail_ok
    std::ifstream in(ordner / "entwurf.eml", std::ios::binary);
    const std::string eml((std::istreambuf_iterator<char>(in)), {});
    // Outlook opens a message with this header as an unsent draft that can still be edited.
    EXPECT_TRUE(enthaelt(eml, "X-Unsent: 1"));
    EXPECT_TRUE(enthaelt(eml, "staff@example.org"));
    EXPECT_TRUE(enthaelt(eml, "vermieter@example.org"));
    EXPECT_TRUE(enthaelt(eml, "Housekeeping_2025-03-01_2025-03-29.pdf"));
    // Opening a draft remembers the recipient just as a sent mail does.
    EXPECT_EQ(einstellung("housekeeping_email"), "staff@example.org");
    std::filesystem::remove_all(ordner);
}

}  // namespace
