// Mailing the housekeeping list through real servers on loopback: the landlord's account,
// the quick send, the address checks, the own PDF, the preview and foreign posts.
#include <gtest/gtest.h>

#include "lib/text/regex.hpp"
#include "tests/housekeeping/mail_hilfe.hpp"

namespace {

using namespace hktest;

// The quick send from the plan page: one post sends the generated list and leads back to the same
// period in the chosen language.
TEST(Schnellversand, SendetUeberDasVermieterkontoUndMerktSich) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls");
    vermieter_konto(smtp);
    // A guest sender is stored as well, to show that it changes nothing here.
    einstellen("gast_absender", "gaeste@example.org");  // the guest account plays no part
    Browser b;
    const Post p = senden(b, "/housekeeping/senden",
                          {{"email", "  staff@example.org "},
                           {"von", "2025-03-01"},
                           {"bis", "2025-03-29"},
                           {"sprache", "nl"},
                           {"haus", ""}});
    // The empty haus is left out of the address instead of being carried along as an empty
    // parameter.
    EXPECT_EQ(testhilfe::Browser::ort(p.antwort),
              "/housekeeping?von=2025-03-01&bis=2025-03-29&sprache=nl");
    EXPECT_EQ(p.meldungen, "ok: Housekeeping-Liste an staff@example.org gesendet.\n");
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    const Gelesen g = lesen(smtp.nachrichten()[0]);
    // The chosen language reaches the subject, its date format, the mail text and the PDF alike.
    EXPECT_EQ(g.betreff, "Housekeeping-lijst 01-03-2025 – 29-03-2025");
    EXPECT_EQ(g.anhaenge, "Housekeeping_2025-03-01_2025-03-29.pdf");
    EXPECT_TRUE(
        enthaelt(g.text, "In de bijlage de housekeeping-lijst voor 01-03-2025 – 29-03-2025."));
    EXPECT_TRUE(enthaelt(pdf_text(g.pdf), "Schoonmaakplanning"));
    // The address was posted with blanks around it and is remembered without them.
    EXPECT_EQ(einstellung("housekeeping_email"), "staff@example.org");
    EXPECT_EQ(einstellung("housekeeping_sprache"), "nl");
}

TEST(Schnellversand, Adresspruefung) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls");
    vermieter_konto(smtp);
    Browser b;
    // The quick send takes exactly one address: two with a comma between them are refused, while a
    // single trailing comma or semicolon is tolerated.
    for (const auto& [an, gut] :
         std::vector<std::pair<std::string, bool>>{{"", false},
                                                   {"staff @example.org", false},
                                                   {"a@example.org, b@example.org", false},
                                                   {"staff@example", false},
                                                   {"staff@example.org;", true},
                                                   {"staff@example.org,", true}}) {
        // Set again in every round, as an accepted address replaces it; only then does a refused
        // one visibly leave the old value in place.
        einstellen("housekeeping_email", "vorher@example.org");
        const Post p = senden(b, "/housekeeping/senden",
                              {{"email", an}, {"von", "2025-03-01"}, {"bis", "2025-03-29"}});
        // Both kinds of message are told apart by three characters, "ok:" against the "err" of
        // "err:".
        EXPECT_EQ(p.meldungen.substr(0, 3), gut ? "ok:" : "err") << an << p.meldungen;
        // An accepted address is remembered as typed, including the trailing separator.
        EXPECT_EQ(einstellung("housekeeping_email"), gut ? an : "vorher@example.org") << an;
    }
    // Two of the six cases are accepted, and each sends one mail.
    EXPECT_EQ(smtp.nachrichten().size(), 2u);
}

// The landlord's password is empty while a guest account is filled in. The quick send must report
// the missing account and not fall back to the guest's.
TEST(Schnellversand, FehlschlagNachDemMerken) {
    maerz();
    einstellen("smtp_benutzer", "vermieter@example.org");
    einstellen("smtp_passwort", "");
    einstellen("gast_absender", "gaeste@example.org");
    einstellen("gast_benutzer", "gaeste@example.org");
    einstellen("gast_passwort", "geheim");
    einstellen("gast_smtp_server", "127.0.0.1");
    Browser b;
    const Post p = senden(b, "/housekeeping/senden",
                          {{"email", "staff@example.org"},
                           {"sprache", "de"},
                           {"von", "2025-03-01"},
                           {"haus", "1"},
                           {"angebote", "1"}});
    // The post has no bis, so the end is worked out as 28 days after the start: 1 March gives 29
    // March. The house and the offers switch are kept on the way back even though sending failed.
    EXPECT_EQ(testhilfe::Browser::ort(p.antwort),
              "/housekeeping?von=2025-03-01&bis=2025-03-29&haus=1&angebote=1&sprache=de");
    EXPECT_EQ(p.meldungen,
              "err: Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per "
              "E-Mail).\n");
    // Address and language are stored before the sending is tried, so they survive the failure.
    // The mail page does it the other way round, see OhneKontoNichtsGespeichert.
    EXPECT_EQ(einstellung("housekeeping_email"), "staff@example.org");
    EXPECT_EQ(einstellung("housekeeping_sprache"), "de");
}

// A post whose Origin names another host is answered with 403, before an address is remembered or
// a mail goes out.
TEST(FremdeSeite, DarfNichtsVersenden) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls");
    // A working account is set up, so a missing one cannot be the reason why nothing is sent.
    vermieter_konto(smtp);
    einstellen("housekeeping_email", "vorher@example.org");
    Browser b;
    const httplib::Headers fremd = {{"Origin", "http://evil.example"}};
    for (const std::string pfad : {"/housekeeping/senden", "/housekeeping/mail"}) {
        const Post p =
            senden(b, pfad, mailformular("dieb@evil.example", {{"aktion", "senden"}}), {}, fremd);
        EXPECT_EQ(p.antwort.status, 403) << pfad;
    }
    EXPECT_EQ(einstellung("housekeeping_email"), "vorher@example.org");
    EXPECT_TRUE(smtp.nachrichten().empty());
}

}  // namespace

namespace {

// Opening the page fills the form from the settings, and parameters in the address take precedence
// over them.
TEST(MailSeite, GetFuelltAusDenEinstellungen) {
    maerz();
    einstellen("housekeeping_email", "team@example.org");
    einstellen("housekeeping_sprache", "de");
    Browser b;
    auto r = b.get("/housekeeping/mail");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(enthaelt(r.body, "value=\"team@example.org\""));
    // Without von the page chooses the period itself: from 10 March, 28 days on is 7 April. The
    // dates follow the stored language, here German.
    EXPECT_TRUE(enthaelt(r.body, "value=\"Housekeeping-Liste 10.03.2025 – 07.04.2025\""));
    EXPECT_TRUE(enthaelt(r.body,
                         "anbei die Housekeeping-Liste für 10.03.2025 – 07.04.2025.\n\n"
                         "Viele Grüße\nAnna Vermieterin</textarea>"));
    // All three parameters differ from the defaults: another address, English dates with the month
    // first, and a period that starts early enough to include Greta's stay.
    r = b.get("/housekeeping/mail?email=other@example.org&sprache=en&von=2025-03-01");
    EXPECT_TRUE(enthaelt(r.body, "value=\"other@example.org\""));
    EXPECT_TRUE(enthaelt(r.body, "value=\"Housekeeping list 03/01/2025 – 03/29/2025\""));
    EXPECT_TRUE(enthaelt(r.body, "Greta"));
}

TEST(MailSeite, VermieterkontoSendetBearbeiteteListe) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls");
    vermieter_konto(smtp);
    // maerz() books Greta first, so the lowest id is hers.
    const int64_t greta = kern::q1("SELECT id FROM bookings ORDER BY id")->operator[](0).as_int();
    const std::string g = std::to_string(greta);
    Browser b;
    // With bearbeitet set, the list follows the form: only Greta is ticked, her name is changed,
    // and Piet's booking is not among the dabei fields.
    const Post p = senden(
        b, "/housekeeping/mail",
        mailformular(" staff@example.org, team@example ", {{"aktion", "senden"},
                                                           {"bearbeitet", "1"},
                                                           {"dabei", g},
                                                           {"gast_" + g, "Greta & Co"},
                                                           {"notiz", "Bitte Fenster putzen"}}));
    EXPECT_EQ(testhilfe::Browser::ort(p.antwort), PLAN);
    EXPECT_EQ(p.meldungen,
              "ok: Housekeeping-Liste von vermieter@example.org an staff@example.org, team@example "
              "gesendet.\n");
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    const Gelesen m = lesen(smtp.nachrichten()[0]);
    // The form posts an empty subject, and the generated one takes its place.
    EXPECT_EQ(m.betreff, "Housekeeping list 03/01/2025 – 03/29/2025");
    EXPECT_EQ(m.anhaenge, "Housekeeping_2025-03-01_2025-03-29.pdf");
    const std::string t = pdf_text(m.pdf);
    // The ampersand must appear in the PDF as typed, not as an HTML entity.
    EXPECT_TRUE(enthaelt(t, "Greta & Co")) << t;
    EXPECT_TRUE(enthaelt(t, "Bitte Fenster putzen")) << t;
    // unticked: only named as the next guest of Greta's cleaning
    EXPECT_EQ(t.find("Piet"), t.rfind("Piet")) << t;
    EXPECT_EQ(einstellung("housekeeping_email"), "staff@example.org, team@example");
    EXPECT_EQ(einstellung("housekeeping_sprache"), "en");
}

TEST(MailSeite, AdresseUndUploadWerdenGeprueft) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls");
    vermieter_konto(smtp);
    einstellen("housekeeping_email", "vorher@example.org");
    Browser b;
    // an empty recipient falls back to the remembered one
    for (const std::string an : {"a@example.org;b@example.org", "staff@example",
                                 "staff @example.org", " ,staff@example.org"}) {
        // The subject is one the page would not generate, so finding it in the answer proves that
        // the typed input was kept.
        const Post p =
            senden(b, "/housekeeping/mail", mailformular(an, {{"betreff", "Mein Betreff"}}));
        EXPECT_EQ(p.antwort.status, 200) << an;
        EXPECT_EQ(p.meldungen,
                  "err: Bitte eine gültige E-Mail-Adresse für das Housekeeping eingeben.\n")
            << an;
        EXPECT_TRUE(enthaelt(p.antwort.body, "value=\"Mein Betreff\""));  // input kept
    }
    // File name and type claim a PDF, but the content decides: "%PDF" without the hyphen is not
    // enough, while "%PDF-" at the start is accepted below.
    const Post kein_pdf = senden(b, "/housekeeping/mail", mailformular("staff@example.org"),
                                 {{"eigene_pdf", "%PDF", "plan.pdf", "application/pdf"}});
    EXPECT_EQ(kein_pdf.meldungen, "err: Die hochgeladene Datei ist kein PDF.\n");
    EXPECT_TRUE(smtp.nachrichten().empty());
    // Neither the refused addresses nor the refused upload may change the remembered recipient.
    EXPECT_EQ(einstellung("housekeeping_email"), "vorher@example.org");

    const std::string eigen = "%PDF-1.4 eigene Liste";
    // The name comes with a Windows path and a tab inside. Only the part after the last backslash
    // is kept and the tab is dropped, which leaves "plan.pdf".
    const Post mit = senden(b, "/housekeeping/mail", mailformular("staff@example.org"),
                            {{"eigene_pdf", eigen, "C:\\fakepath\\plan\t.pdf", "application/pdf"}});
    EXPECT_EQ(mit.meldungen,
              "ok: Housekeeping-Liste von vermieter@example.org an staff@example.org gesendet "
              "(eigenes PDF).\n");
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    const Gelesen m = lesen(smtp.nachrichten()[0]);
    EXPECT_EQ(m.anhaenge, "plan.pdf");
    // The uploaded file replaces the generated list and arrives byte for byte.
    EXPECT_EQ(m.pdf, eigen);
}

// Unlike the quick send, the mail page stores nothing when there is no account to send with.
TEST(MailSeite, OhneKontoNichtsGespeichert) {
    maerz();
    einstellen("housekeeping_email", "vorher@example.org");
    Browser b;
    const Post p = senden(b, "/housekeeping/mail", mailformular("staff@example.org"));
    EXPECT_EQ(p.meldungen,
              "err: Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per "
              "E-Mail).\n");
    EXPECT_EQ(einstellung("housekeeping_email"), "vorher@example.org");
}

TEST(MailSeite, ZeilenumbruchImBetreffMachtKeinenKopf) {
    maerz();
    testhilfe::SmtpServer smtp(ca(), "starttls");
    vermieter_konto(smtp);
    Browser b;
    // The subject contains a line break followed by what would be a header of its own if the break
    // reached the message unchanged.
    const Post p =
        senden(b, "/housekeeping/mail",
               mailformular("staff@example.org", {{"betreff", "Liste\r\nBcc: dieb@evil.example"}}));
    EXPECT_EQ(p.meldungen.substr(0, 3), "ok:");
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    const nlohmann::json n = smtp.nachrichten()[0];
    // The recipients given to the server in the envelope decide who gets the mail, so the address
    // in the subject must not be among them.
    EXPECT_EQ(n["rcpt_tos"], nlohmann::json::array({"staff@example.org"}));
    // With MULTILINE the caret matches at the start of every line. The words may stay inside the
    // subject, but no line may begin with them.
    static const text::Regex kopf("^Bcc:", text::IGNORECASE | text::MULTILINE);
    // Searches the raw message, because lesen() returns only parsed fields and would not show an
    // additional header.
    const std::string nachricht = roh(n);
    EXPECT_FALSE(kopf.search(nachricht)) << nachricht;
}

// The preview answers with the PDF itself. It needs neither a recipient nor a mail account, so the
// form is posted with an empty address.
TEST(Vorschau, ZeigtDieBearbeiteteListe) {
    maerz();
    // Piet is booked last in maerz(), so the highest id is his.
    const int64_t piet =
        kern::q1("SELECT id FROM bookings ORDER BY id DESC")->operator[](0).as_int();
    Browser b;
    // a chosen text file is passed over: the generated list with the edits
    const Post p = senden(b, "/housekeeping/mail/vorschau?download=0",
                          mailformular("", {{"bearbeitet", "1"},
                                            {"dabei", std::to_string(piet)},
                                            {"extra_" + std::to_string(piet), "Babybett"}}),
                          {{"eigene_pdf", "kein pdf", "notiz.txt", "text/plain"}});
    ASSERT_EQ(p.antwort.status, 200);
    // With download=0 the browser is to show the PDF in place. The generated name has "bis"
    // between the dates, unlike the attachment name in the mail.
    EXPECT_EQ(p.antwort.get_header_value("Content-Disposition"),
              "inline; filename=\"Housekeeping_2025-03-01_bis_2025-03-29.pdf\"");
    const std::string t = pdf_text(p.antwort.body);
    EXPECT_TRUE(enthaelt(t, "Babybett"));
    // Only Piet is ticked, so Greta must not have an entry of her own.
    EXPECT_FALSE(enthaelt(t, "Greta ("));
    // An upload that does start like a PDF is returned unchanged in place of the generated list.
    // With download=1 it is offered for saving, under its name without the folders.
    const Post eigen =
        senden(b, "/housekeeping/mail/vorschau?download=1", mailformular(""),
               {{"eigene_pdf", "%PDF-eigen", "/tmp/x/eigen.pdf", "application/pdf"}});
    EXPECT_EQ(eigen.antwort.body, "%PDF-eigen");
    EXPECT_EQ(eigen.antwort.get_header_value("Content-Disposition"),
              "attachment; filename=\"eigen.pdf\"");
}

}  // namespace
