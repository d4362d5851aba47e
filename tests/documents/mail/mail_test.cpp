// The mail form of a document against aiosmtpd and dovecot: proposal, checks, sending, the
// sent-folder copy and the three records; the shortcut from the booking.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/einstellungen.hpp"
#include "documents/agb.hpp"
#include "tests/documents/mail/umgebung.hpp"
#include "tests/hilfe/antwort.hpp"
#include "tests/hilfe/imapserver.hpp"

namespace {

using namespace mailtest;

// The servers started below all take their certificates from this one shared CA, which gast_konto
// also requests before it writes the account.
const testhilfe::TestCa& ca() {
    return testhilfe::gemeinsame_ca();
}

// Each test calls anlegen first; until then did is 0 and pfad is empty. The table tests call it
// again for every case, so each case starts from emptied tables and a newly issued document, while
// the browser b lives for the whole test.
struct DokumentMail : ::testing::Test {
    Daten daten;
    Browser b;
    int64_t did = 0;
    std::string pfad;
    // The guest has no address by default, so a test can tell whether a mail fills it in. The
    // order matters: neu empties the tables and returns the booking, ausstellen needs that
    // booking's id, and the form's path needs the document's id.
    void anlegen(const std::string& sprache = "de", const std::string& email = "",
                 const std::string& art = "rechnung") {
        daten = neu(sprache, email);
        did = ausstellen(b, daten.bid, art, sprache);
        pfad = "/dokument/" + std::to_string(did) + "/mail";
    }
    // Reads the row anew on each call, so the same helper shows the record before and after a
    // mailing. It holds one line per mailing, with time and recipients.
    std::string versendet() const { return dokument(did)["versendet"].str(); }
    std::string notizen() const {
        return wert("SELECT notizen FROM bookings WHERE id=?", {daten.bid});
    }
    std::string email() const { return wert("SELECT email FROM guests WHERE id=?", {daten.gid}); }
};

// Call it after anlegen, because neu removes the whole terms folder; that is also why the folder
// is created here. The stream is a temporary, so the file is closed and complete when the
// statement ends, before the next request looks for it.
void agb_ablegen(const std::string& lang) {
    std::filesystem::create_directories(dokumente::agb_dir());
    std::ofstream(dokumente::agb_dir() / ("AGB_" + lang + ".pdf")) << "%PDF-1.4 AGB " << lang;
}

TEST_F(DokumentMail, VorschlagInDerSpracheDesDokuments) {
    // The stored address has a blank on either side; the form has to propose it trimmed.
    anlegen("de", " tom@example.nl ");
    auto r = b.get(pfad);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(enthaelt(r.body, "value=\"tom@example.nl\""));
    EXPECT_TRUE(enthaelt(
        r.body,
        "value=\"Ihre Buchungsbestätigung R-2025-001 – Haus Düne, 01.07.2025 – 08.07.2025\""));
    EXPECT_TRUE(enthaelt(r.body, "Guten Tag Tom Jansen,\n\nvielen Dank für Ihre Buchung!"));
    EXPECT_TRUE(enthaelt(r.body, "Mit freundlichen Grüßen\n"));
    // neu only restores the default settings and no gast_konto follows, so the page must say that
    // the account is incomplete while still showing the proposal.
    EXPECT_TRUE(enthaelt(r.body, "nicht vollständig eingerichtet"));

    // a Dutch offer: Dutch texts; the terms are not ticked for offers by default
    const int64_t nl = ausstellen(b, daten.bid, "angebot", "nl");
    // Only the German terms exist, so the Dutch offer must propose that file and name its
    // language. Without this file the checkbox lines below would have nothing to offer.
    agb_ablegen("de");
    r = b.get("/dokument/" + std::to_string(nl) + "/mail");
    EXPECT_TRUE(enthaelt(r.body, "Uw offerte A-2025-001 – Haus Düne, 01-07-2025 – 08-07-2025"));
    EXPECT_TRUE(enthaelt(r.body, "Beste Tom Jansen,"));
    // The bracket directly after the value is the test: a ticked box would read value="1"
    // checked>, as the confirmation's form does two checks further down.
    EXPECT_TRUE(enthaelt(r.body, "name=\"agb\" value=\"1\">"));
    EXPECT_TRUE(enthaelt(r.body, "AGB_und_Datenschutz.pdf, Deutsch"));
    EXPECT_TRUE(enthaelt(b.get(pfad).body, "name=\"agb\" value=\"1\" checked>"));

    EXPECT_EQ(b.get("/dokument/999/mail").status, 404);
    EXPECT_EQ(b.post("/dokument/999/mail", {{"an", "a@b.de"}}).status, 404);
}

TEST_F(DokumentMail, GesendetMitKopieUndAllenVermerken) {
    anlegen();
    // Both servers have to run before gast_konto, which writes their ports into the settings.
    testhilfe::SmtpServer smtp(ca(), "starttls", anmeldung());
    // The mailbox has its sent folder under a name other than "Sent", so the test can tell a
    // folder that was found from one that was newly made.
    testhilfe::ImapServer imap(ca(), {{"Sent Items", false}}, "gaeste@example.org");
    gast_konto(smtp.port, imap.port);
    kern::einstellung_setzen("gast_bcc", "archiv@example.org");

    // Empty fields stand for the proposal: subject and text arrive as "", yet the mail below
    // carries the proposed ones. The blanks around the address are cut off before it is used and
    // recorded.
    const Post p = mailen(b, did, {{"an", " tom@example.nl "}, {"betreff", ""}, {"text", ""}});
    EXPECT_EQ(p.antwort.status, 302);
    EXPECT_EQ(Browser::ort(p.antwort), "/buchung/" + std::to_string(daten.bid) + "#dokumente");
    EXPECT_EQ(p.meldungen,
              "ok: Buchungsbestätigung R-2025-001 an tom@example.nl gesendet. Kopie im Ordner "
              "„Sent Items“ abgelegt.\n");

    // Has to be an ASSERT, since the next line reads element 0.
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    const nlohmann::json roh = smtp.nachrichten()[0];
    // The envelope lists the visible recipient and then the copy recipient, whereas the header
    // check below finds no Bcc.
    EXPECT_EQ(roh["rcpt_tos"], nlohmann::json({"tom@example.nl", "archiv@example.org"}));
    const Gelesen m = lesen(roh);
    EXPECT_EQ(m.betreff,
              "Ihre Buchungsbestätigung R-2025-001 – Haus Düne, 01.07.2025 – 08.07.2025");
    EXPECT_EQ(m.an, "tom@example.nl");
    EXPECT_EQ(m.bcc, "") << "the copy recipient stays in the envelope";
    EXPECT_TRUE(enthaelt(m.text, "Guten Tag Tom Jansen,")) << m.text;
    ASSERT_EQ(m.anhaenge.size(), 1u);
    EXPECT_EQ(m.anhaenge[0], "Buchungsbestätigung_R-2025-001_Tom_Jansen.pdf");
    // rfind with start 0 can match only at the beginning, so 0 means that the attachment starts
    // with the PDF signature.
    EXPECT_EQ(m.erstes_pdf.rfind("%PDF", 0), 0u);

    // the copy went into the existing folder; no "Sent" was made
    EXPECT_TRUE(
        enthaelt(imap.doveadm("fetch", "'hdr' mailbox 'Sent Items' all"), "tom@example.nl"));
    // The line end is part of the search: "Sent Items\n" does not contain "Sent\n", so only a
    // folder whose name ends in "Sent" would match.
    EXPECT_FALSE(enthaelt(imap.doveadm("mailbox", "list"), "Sent\n"))
        << imap.doveadm("mailbox", "list");

    EXPECT_EQ(versendet(), "15.06.2025 12:00 an tom@example.nl");
    EXPECT_EQ(notizen(),
              "15.06.2025: Buchungsbestätigung R-2025-001 per E-Mail an tom@example.nl "
              "gesendet.");
    // The guest was created without an address, so the one mailed to is stored. The second mail
    // further down shows that a stored address is not replaced.
    EXPECT_EQ(email(), "tom@example.nl");

    // a second mail: a second line below the first
    mailen(b, did, {{"an", "anna@example.de"}});
    EXPECT_EQ(versendet(),
              "15.06.2025 12:00 an tom@example.nl\n15.06.2025 12:00 an anna@example.de");
    EXPECT_EQ(email(), "tom@example.nl") << "an address the guest has stays";
}

TEST_F(DokumentMail, OhneImapGesendetOhneKopie) {
    anlegen();
    // A note that is already there must survive: the mailing adds its line below it instead of
    // overwriting the field.
    kern::ex("UPDATE bookings SET notizen='Schlüssel bei Nachbarn' WHERE id=?", {daten.bid});
    testhilfe::SmtpServer smtp(ca(), "starttls", anmeldung());
    // Without a second argument the IMAP server is left empty. The mail still counts as sent, with
    // status "ok", and the message merely adds that no copy was filed.
    gast_konto(smtp.port);
    // Blanks differ from empty fields here: "  " is taken as the subject and " " as the text,
    // while "" would bring back the proposal.
    const Post p = mailen(b, did, {{"an", "tom@example.nl"}, {"betreff", "  "}, {"text", " "}});
    EXPECT_EQ(p.meldungen,
              "ok: Buchungsbestätigung R-2025-001 an tom@example.nl gesendet. (Kopie im "
              "Gesendet-Ordner konnte nicht abgelegt werden.)\n");
    ASSERT_EQ(smtp.nachrichten().size(), 1u);
    // blanks count as given
    const Gelesen m = lesen(smtp.nachrichten()[0]);
    EXPECT_FALSE(enthaelt(m.betreff, "Buchungsbestätigung")) << m.betreff;
    EXPECT_FALSE(enthaelt(m.text, "Guten Tag")) << m.text;
    EXPECT_EQ(notizen(),
              "Schlüssel bei Nachbarn\n15.06.2025: Buchungsbestätigung R-2025-001 per "
              "E-Mail an tom@example.nl gesendet.");
}

TEST_F(DokumentMail, AgbAnhang) {
    struct Fall {
        const char* name;
        std::vector<std::string> dateien;
        const char* agb;
        std::vector<std::string> anhaenge;
        // Whether the success message says "mit AGB". It follows the terms actually attached, not
        // the tick: the third case ticks the box but has no file, so it expects false.
        bool mit_agb;
    };
    // A file in the document's own language wins over the German one, which serves as the
    // fallback. Both "1" and "on" count as ticked, an empty value does not.
    const Fall faelle[] = {
        {"Dutch document, only the German file",
         {"de"},
         "1",
         {"Boekingsbevestiging_R-2025-001_Tom_Jansen.pdf", "AGB_und_Datenschutz.pdf"},
         true},
        {"its own language",
         {"de", "nl"},
         "on",
         {"Boekingsbevestiging_R-2025-001_Tom_Jansen.pdf", "Algemene_voorwaarden_en_privacy.pdf"},
         true},
        {"no terms file", {}, "1", {"Boekingsbevestiging_R-2025-001_Tom_Jansen.pdf"}, false},
        {"not ticked", {"nl"}, "", {"Boekingsbevestiging_R-2025-001_Tom_Jansen.pdf"}, false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Clears the terms folder as well, so the files of one case cannot reach the next. The
        // documents start again too, which the fixed number R-2025-001 in the expected names
        // relies on.
        anlegen("nl");
        for (const auto& l : f.dateien) agb_ablegen(l);
        testhilfe::SmtpServer smtp(ca(), "starttls", anmeldung());
        gast_konto(smtp.port);
        const Post p = mailen(b, did, {{"an", "tom@example.nl"}, {"agb", f.agb}});
        // Compares the search result with the flag, so the one line checks both that the words
        // appear and that they are absent.
        EXPECT_EQ(enthaelt(p.meldungen, "R-2025-001 mit AGB an tom@example.nl"), f.mit_agb)
            << p.meldungen;
        ASSERT_EQ(smtp.nachrichten().size(), 1u);
        const Gelesen m = lesen(smtp.nachrichten()[0]);
        EXPECT_EQ(m.anhaenge, f.anhaenge);
        EXPECT_EQ(m.betreff,
                  "Uw boekingsbevestiging R-2025-001 – Haus Düne, 01-07-2025 – 08-07-2025");
    }
}

TEST_F(DokumentMail, Empfaenger) {
    struct Fall {
        std::string an;
        bool geht;
        std::string email_danach;  // the guest had none
    };
    const Fall faelle[] = {
        {"tom@example", false, ""},
        {"tom @example.nl", false, ""},
        {"tom@example.nl;anna@example.de", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {"tom@example.nl, anna@example.de", true, ""},
        {"tom@example.nl,kaputt", true, ""},  // only the first piece is checked
        {"tom@example.nl", true, "tom@example.nl"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE("'" + f.an + "'");
        anlegen();
        testhilfe::SmtpServer smtp(ca(), "starttls", anmeldung());
        gast_konto(smtp.port);
        const Post p = mailen(b, did, {{"an", f.an}, {"betreff", "Meine Bestätigung"}});
        // A refusal answers 200 with the form itself, a success redirects with 302.
        EXPECT_EQ(p.antwort.status, f.geht ? 302 : 200);
        if (!f.geht) {
            EXPECT_EQ(p.meldungen, "err: Bitte eine gültige Empfänger-Adresse eingeben.\n");
            // The subject typed in must come back with the refused form, so that the user need not
            // enter it again.
            EXPECT_TRUE(enthaelt(p.antwort.body, "value=\"Meine Bestätigung\""));
            EXPECT_TRUE(smtp.protokoll().empty());
            EXPECT_EQ(versendet(), "");
        } else {
            EXPECT_EQ(smtp.nachrichten().size(), 1u);
            EXPECT_EQ(versendet(), "15.06.2025 12:00 an " + f.an);
        }
        EXPECT_EQ(email(), f.email_danach);
    }
}

// Sent only when a visible recipient was taken; the message names every refused address, the
// send record and the booking note only the accepted ones; a copy to the bcc alone is nothing.
TEST_F(DokumentMail, ServerLehntEmpfaengerAb) {
    struct Fall {
        const char* name;
        const char* an;
        std::vector<std::string> abgelehnt;
        std::string meldung;
        std::string vermerkt_an;  // empty: nothing recorded
        json umschlag;            // null: nothing transmitted
    };
    // In the second case the server would take the bcc address, yet nothing may be transmitted
    // because the guest's was refused. In the last case it is the other way round: the guest gets
    // the mail, and the refused bcc address is only named in the message.
    const Fall faelle[] = {
        {"all refused",
         "tom@example.nl, anna@example.de",
         {"tom@example.nl", "anna@example.de"},
         "err: Empfängeradresse abgelehnt: tom@example.nl, anna@example.de\n",
         "",
         nullptr},
        {"guest refused, only the bcc copy accepted",
         "tom@example.nl",
         {"tom@example.nl"},
         "err: Empfängeradresse abgelehnt: tom@example.nl\n",
         "",
         nullptr},
        {"one guest address refused",
         "tom@example.nl, anna@example.de",
         {"anna@example.de"},
         "ok: Buchungsbestätigung R-2025-001 an tom@example.nl gesendet. (Kopie im "
         "Gesendet-Ordner konnte nicht abgelegt werden.) Vom Mail-Server nicht angenommen: "
         "anna@example.de.\n",
         "tom@example.nl",
         json::array({"tom@example.nl", "vermieter@example.org"})},
        {"the bcc refused",
         "tom@example.nl",
         {"vermieter@example.org"},
         "ok: Buchungsbestätigung R-2025-001 an tom@example.nl gesendet. (Kopie im "
         "Gesendet-Ordner konnte nicht abgelegt werden.) Vom Mail-Server nicht angenommen: "
         "vermieter@example.org.\n",
         "tom@example.nl",
         json::array({"tom@example.nl"})},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        anlegen();
        // A new server per case, because the list of refused recipients is part of its
        // configuration and its message list has to start empty.
        testhilfe::SmtpServer smtp(
            ca(), "starttls",
            {{"user", "gaeste@example.org"}, {"password", "geheim"}, {"refuse_rcpt", f.abgelehnt}});
        gast_konto(smtp.port);
        kern::einstellung_setzen("gast_bcc", "vermieter@example.org");
        const Post p = mailen(b, did, {{"an", f.an}});
        EXPECT_EQ(p.meldungen, f.meldung);
        const auto n = smtp.nachrichten();
        // An empty vermerkt_an selects the failure branch: the form returns with the addresses
        // filled in, and neither document, booking nor guest shows a trace.
        if (f.vermerkt_an.empty()) {
            EXPECT_EQ(p.antwort.status, 200);
            EXPECT_TRUE(enthaelt(p.antwort.body, std::string("value=\"") + f.an + "\""));
            EXPECT_EQ(versendet(), "");
            EXPECT_EQ(notizen(), "");
            EXPECT_EQ(email(), "");
            EXPECT_TRUE(n.empty()) << "nothing reaches the bcc either";
        } else {
            EXPECT_EQ(p.antwort.status, 302);
            EXPECT_EQ(versendet(), "15.06.2025 12:00 an " + f.vermerkt_an);
            EXPECT_EQ(notizen(), "15.06.2025: Buchungsbestätigung R-2025-001 per E-Mail an " +
                                     f.vermerkt_an + " gesendet.");
            ASSERT_EQ(n.size(), 1u);
            EXPECT_EQ(n[0]["rcpt_tos"], f.umschlag);
        }
    }
}

TEST_F(DokumentMail, NichtsGesendetNichtsVermerkt) {
    struct Fall {
        const char* name;
        std::vector<std::pair<std::string, std::string>> einstellungen;
        httplib::Params felder;
        std::string meldung;
    };
    // A line break in the subject would begin a further header line, so that case has to fail
    // before anything is sent. The port message contains &#39; because the text is read from the
    // HTML page, where the quotes are escaped.
    const Fall faelle[] = {
        {"no password",
         {{"gast_passwort", ""}},
         {{"an", "tom@example.nl"}},
         "err: Mail-Konto fehlt – bitte unter Einstellungen → „E-Mail-Versand an Gäste“ "
         "eintragen.\n"},
        {"line break in the subject",
         {},
         {{"an", "tom@example.nl"}, {"betreff", "Hallo\r\nBcc: boese@example.org"}},
         "err: Zeilenumbruch im Kopf Subject nicht erlaubt\n"},
        {"port no whole number",
         {{"gast_smtp_port", "abc"}},
         {{"an", "tom@example.nl"}},
         "err: Das Mail-Konto für Gäste ist fehlerhaft eingestellt (keine ganze Zahl: "
         "&#39;abc&#39;). "
         "Bitte unter Einstellungen → „E-Mail-Versand an Gäste“ prüfen.\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        anlegen();
        testhilfe::SmtpServer smtp(ca(), "starttls", anmeldung());
        gast_konto(smtp.port);
        // Must follow gast_konto, which writes a complete account; each case then spoils a single
        // setting of it. In the reverse order the good values would overwrite the bad ones.
        for (const auto& [k, v] : f.einstellungen) kern::einstellung_setzen(k, v);
        const Post p = mailen(b, did, f.felder);
        EXPECT_EQ(p.antwort.status, 200);
        EXPECT_EQ(p.meldungen, f.meldung);
        EXPECT_TRUE(smtp.protokoll().empty()) << "no connection";
        EXPECT_EQ(versendet(), "");
        EXPECT_EQ(notizen(), "");
        EXPECT_EQ(email(), "");
    }
}

TEST_F(DokumentMail, UngueltigerPortUndKeinPasswortAufDerSeite) {
    anlegen();
    // No server runs on this port and none is needed: the test only loads the form and posts "x",
    // which is not an address.
    gast_konto(2525);
    // The password as it is stored, in its protected form. The pages may show neither this nor the
    // plain "geheim".
    const std::string gespeichert = wert("SELECT value FROM settings WHERE key='gast_passwort'");
    auto r = b.get(pfad);
    EXPECT_TRUE(enthaelt(r.body, "Absender: Ferienhaus Düne &lt;gaeste@example.org&gt;"));
    // Covers the form as opened and the form as returned after a refused address, since both are
    // rendered with the account at hand.
    for (const auto& seite : {r.body, b.post(pfad, {{"an", "x"}}).body}) {
        EXPECT_FALSE(enthaelt(seite, "geheim"));
        EXPECT_FALSE(enthaelt(seite, gespeichert));
    }

    kern::einstellung_setzen("gast_smtp_port", "abc");
    r = b.get(pfad);
    EXPECT_EQ(r.status, 200);
    // An unreadable port must not break the page: it still answers 200, names the bad value and
    // lists the port among what has to be set.
    EXPECT_TRUE(enthaelt(r.body, "fehlerhaft eingestellt: keine ganze Zahl: &#39;abc&#39;"))
        << r.body;
    EXPECT_TRUE(enthaelt(r.body, "nicht vollständig eingerichtet"));
    EXPECT_TRUE(enthaelt(r.body, "ein gültiger Port"));
    EXPECT_FALSE(enthaelt(r.body, "geheim"));
}

TEST_F(DokumentMail, AusDerBuchung) {
    anlegen("de", "", "angebot");
    const std::string buchung = "/buchung/" + std::to_string(daten.bid);
    // unknown kind or booking
    for (const std::string& p : {buchung + "/brief/mail", std::string("/buchung/999/angebot/mail")})
        EXPECT_EQ(b.get(p).status, 404) << p;

    // the newest offer is brought up to date in the language asked for, under its number
    kern::ex("UPDATE bookings SET preis_nacht=120 WHERE id=?", {daten.bid});
    auto r = b.get(buchung + "/angebot/mail?sprache=en");
    EXPECT_EQ(r.status, 302);
    // The redirect leads to the mail form of the document issued at the start, so the offer was
    // updated in place; the count below confirms that no second one was added.
    EXPECT_EQ(Browser::ort(r), pfad);
    EXPECT_EQ(sprache_von(did), "en");
    EXPECT_EQ(wert("SELECT COUNT(*) FROM documents"), "1");

    // the first confirmation is issued, posted alike
    r = b.post(buchung + "/rechnung/mail", {{"sprache", "nl"}});
    EXPECT_EQ(r.status, 302);
    // The local variable hides the function neu for the rest of the test. If no confirmation was
    // issued, wert returns "<fehlt>" and stoll throws, which fails the test here.
    const int64_t neu = std::stoll(wert("SELECT id FROM documents WHERE art='rechnung'"));
    EXPECT_EQ(Browser::ort(r), "/dokument/" + std::to_string(neu) + "/mail");
    EXPECT_EQ(sprache_von(neu), "nl");

    // no utility statement without meter readings
    r = b.get(buchung + "/nebenkosten/mail");
    // Instead of a mail form, the browser is sent to the booking's consumption section. The reason
    // is shown on the next page it loads, and the number of documents stays at 2.
    EXPECT_EQ(Browser::ort(r), buchung + "#verbrauch");
    EXPECT_EQ(testhilfe::meldungen(b.get(buchung).body),
              "err: Für die Nebenkostenabrechnung bitte zuerst die Zählerstände (Anreise und "
              "Abreise) eintragen.\n");
    EXPECT_EQ(wert("SELECT COUNT(*) FROM documents"), "2");
}

// Opening this address may issue a document, so even a GET coming from another site has to be
// refused. The status alone would not prove that, so each case also counts the confirmations.
TEST_F(DokumentMail, AusDerBuchungNichtVonFremdenSeiten) {
    anlegen("de", "", "angebot");
    const std::string ziel = "/buchung/" + std::to_string(daten.bid) + "/rechnung/mail";
    // A plain client instead of the Browser, so that each case sends exactly the headers it lists.
    // It does not follow redirects, which keeps the 302 visible.
    httplib::Client c("127.0.0.1", port());
    struct Fall {
        const char* name;
        httplib::Headers kopf;
        int status;
    };
    // The accepted case has to stay last: the fixture is built once for all cases, and the
    // confirmation it issues would spoil the count of "0" expected by the refused ones.
    const Fall faelle[] = {
        {"link on another site", {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"referred by another site", {{"Referer", "http://boese.example/seite"}}, 403},
        {"typed address", {{"Sec-Fetch-Site", "none"}}, 302},
    };
    for (const Fall& f : faelle) {
        const auto r = c.Get(ziel, f.kopf);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(r->status, f.status) << f.name;
        EXPECT_EQ(wert("SELECT COUNT(*) FROM documents WHERE art='rechnung'"),
                  f.status == 403 ? "0" : "1")
            << f.name;
    }
    // the form itself only reads: open to links
    EXPECT_EQ(testhilfe::antwort(c.Get(pfad, {{"Sec-Fetch-Site", "cross-site"}})).status, 200);
}

TEST_F(DokumentMail, BuchungsseiteVerlinkt) {
    anlegen();
    const std::string seite = b.get("/buchung/" + std::to_string(daten.bid)).body;
    EXPECT_TRUE(enthaelt(seite, "href=\"" + pfad + "\""));
    // The booking has no offer yet, so there is no document to link to; its button posts to the
    // booking's own mail address, which issues the offer first.
    EXPECT_TRUE(
        enthaelt(seite, "formaction=\"/buchung/" + std::to_string(daten.bid) + "/angebot/mail\""));
    EXPECT_FALSE(enthaelt(seite, "Nachrichtenvorlagen:"));
    EXPECT_TRUE(enthaelt(b.get("/dokument/" + std::to_string(did)).body, "href=\"" + pfad + "\""));
}

}  // namespace
