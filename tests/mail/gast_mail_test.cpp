/*
 * Checks guest mail from the stored settings to the copy in the sent folder. Most tests take an
 * account from konto() and a message from nachricht(), then hand both to senden or ablegen, which
 * talk to SMTP and IMAP servers started by the test on this machine. Built messages are read back
 * by Python's email package, so the serializer is not judged by its own code. Failed sends are
 * compared by their German sentence, and what was really transmitted is taken from the server's
 * own record.
 */
#include "mail/gast_mail.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <exception>
#include <string>

#include "core/fehler.hpp"
#include "core/geheimnisse.hpp"
#include "lib/mailer/smtp.hpp"
#include "mail/gast_mail_intern.hpp"
#include "mail/versand.hpp"
#include "tests/hilfe/imapserver.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/schluessel.hpp"
#include "tests/hilfe/uhr.hpp"

using nlohmann::json;

namespace {

// Runs during static initialisation, before main, so that the environment is registered ahead of
// the first test. GoogleTest takes ownership of the object, so nothing here may delete it.
const auto* schluessel = ::testing::AddGlobalTestEnvironment(new testhilfe::Schluesselordner);

const testhilfe::TestCa& ca() {
    return testhilfe::gemeinsame_ca();
}

// one login for both servers, as a mail provider has it
const std::string BENUTZER = "vermieter@example.org";

// Headers in order (decoded) and the parts, as Python's email package reads them.
json lesen(const std::string& roh) {
    // The headers are a list of pairs, not an object, so that order and repeated names survive.
    // walk() yields a multipart container before its children; a container has no content of its
    // own and gets an empty b64.
    return json::parse(testhilfe::python_mit(R"(
import sys, json, email, base64
from email.header import decode_header, make_header
m = email.message_from_bytes(sys.stdin.buffer.read())
out = {"headers": [[k, str(make_header(decode_header(v)))] for k, v in m.items()], "parts": []}
for p in m.walk():
    out["parts"].append({"type": p.get_content_type(), "filename": p.get_filename(),
        "b64": "" if p.is_multipart() else base64.b64encode(p.get_payload(decode=True)).decode()})
print(json.dumps(out))
)",
                                             roh));
}

std::vector<std::string> kopfnamen(const json& m) {
    std::vector<std::string> r;
    for (const auto& h : m["headers"]) r.push_back(h[0]);
    return r;
}

// Returns the first header of exactly this spelling. The marker for a missing header keeps it
// apart from one that is present but empty.
std::string kopf(const json& m, const std::string& name) {
    for (const auto& h : m["headers"])
        if (h[0] == name) return h[1];
    return "<fehlt>";
}

// The server hands over the message in base64, since JSON strings cannot carry arbitrary bytes.
// The result is the exact byte sequence received, ready to compare with serialize().
std::string roh(const json& e) {
    return testhilfe::python_mit(
        "import sys,base64; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))",
        e["data"].get<std::string>());
}

// Without an imap argument the account has no IMAP host: ablegen then files nothing and testen
// reports on SMTP alone. Tests that only build a message pass a port such as 1 or 465 that is
// never contacted.
gast_mail::Konto konto(int smtp_port, int imap_port = 993, std::string imap = "") {
    gast_mail::Konto k;
    k.absender = "vermieter@example.org";
    k.name = "Ferienhaus Möwe";
    k.benutzer = "vermieter@example.org";
    k.passwort = "geheim";
    k.smtp = "127.0.0.1";
    k.smtp_port = smtp_port;
    k.imap = std::move(imap);
    k.imap_port = imap_port;
    return k;
}

// The German sentence of a failed send, and whether the transport's failure is nested in it.
std::string fehler(const gast_mail::Konto& k, const mailer::Message& m,
                   bool* verschachtelt = nullptr) {
    // Only Fehler is caught, so an exception of another type leaves this function and fails the
    // test.
    try {
        gast_mail::senden(k, m);
    } catch (const Fehler& e) {
        // The flag is reset on each failure, so callers can use one variable for several sends.
        // rethrow_if_nested does nothing when no exception is nested, and the flag then stays
        // false.
        if (verschachtelt) {
            *verschachtelt = false;
            try {
                std::rethrow_if_nested(e);
            } catch (const mailer::SmtpError&) {
                *verschachtelt = true;
            }
        }
        return e.what();
    }
    return "gesendet";
}

}  // namespace

TEST(Konfig, AusDenEinstellungen) {
    struct Fall {
        kern::Einstellungen s;
        std::string name, passwort;
        int smtp_port, imap_port;
    };
    // A missing or empty port gives the default, 465 or 993, and spaces around a number are
    // dropped. The sender's name falls back to vermieter_name only if its own key is missing: a
    // key holding just spaces counts as given and yields an empty name. The password loses its
    // outer spaces but keeps inner ones, so "  pw 1 " becomes "pw 1".
    const Fall faelle[] = {
        {{}, "", "", 465, 993},
        {{{"gast_smtp_port", "587"}, {"gast_imap_port", " 143 "}}, "", "", 587, 143},
        {{{"gast_smtp_port", ""}, {"vermieter_name", "  Anna Berg "}}, "Anna Berg", "", 465, 993},
        {{{"gast_absender_name", "   "}, {"vermieter_name", "Anna"}}, "", "", 465, 993},
        {{{"gast_absender_name", " Haus "}, {"gast_passwort", "  pw 1 "}},
         "Haus",
         "pw 1",
         465,
         993},
    };
    for (size_t i = 0; i < std::size(faelle); ++i) {
        const auto k = gast_mail::konfig(faelle[i].s);
        EXPECT_EQ(k.name, faelle[i].name) << i;
        EXPECT_EQ(k.passwort, faelle[i].passwort) << i;
        EXPECT_EQ(k.smtp_port, faelle[i].smtp_port) << i;
        EXPECT_EQ(k.imap_port, faelle[i].imap_port) << i;
    }
    // Three spaces are an error here, although an empty port means the default. The message must
    // quote the value as it was entered, before trimming.
    for (const char* falsch : {"abc", "   ", "58 7", "5.0"}) {
        try {
            gast_mail::konfig({{"gast_imap_port", falsch}});
            ADD_FAILURE() << falsch;
        } catch (const Fehler& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + falsch + "'"),
                      std::string::npos)
                << e.what();
        }
        // The same bad value makes konfig throw, while anzeige_bereit answers false.
        EXPECT_FALSE(gast_mail::anzeige_bereit({{"gast_smtp_port", falsch}}));
    }
}

TEST(Konfig, Bereit) {
    const kern::Einstellungen voll = {{"gast_absender", "a@b.de"},
                                      {"gast_benutzer", "u"},
                                      {"gast_passwort", "p"},
                                      {"gast_smtp_server", "smtp.b.de"}};
    EXPECT_TRUE(gast_mail::bereit(voll));
    // Empties one of the four settings at a time, each in a fresh copy, so every one of them is
    // shown to be required. The ports are absent throughout and do not matter.
    for (const auto& [key, _] : voll) {
        auto s = voll;
        s[key] = "";
        EXPECT_FALSE(gast_mail::bereit(s)) << key;
    }
    EXPECT_FALSE(gast_mail::bereit({}));
}

TEST(Konfig, GeschuetztesPasswort) {
    const auto ordner = testhilfe::temp_ordner("schluessel");
    ::setenv("LOCALAPPDATA", ordner.c_str(), 1);
    // The prefix tells a protected value from a plain one, which konfig passes through unchanged.
    // The outer spaces are gone after the round trip: " Geheim! " comes back as "Geheim!".
    const std::string gespeichert = geheimnisse::passwort_schuetzen(" Geheim! ");
    EXPECT_TRUE(gespeichert.starts_with("enc1:"));
    EXPECT_EQ(gast_mail::konfig({{"gast_passwort", gespeichert}}).passwort, "Geheim!");
    EXPECT_EQ(gast_mail::konfig({{"gast_passwort", "alt"}}).passwort, "alt") << "plain old value";
    ::unsetenv("LOCALAPPDATA");
    std::filesystem::remove_all(ordner);
    // The JSON made from an account leaves out the password key altogether, not just its value.
    EXPECT_EQ(
        gast_mail::vorlage_json(gast_mail::konfig({{"gast_passwort", "x"}})).count("passwort"), 0u);
}

TEST(Nachricht, KoepfeInReihenfolge) {
    auto k = konto(465);
    const auto ohne_cc =
        lesen(gast_mail::nachricht(k, "gast@example.nl", "", "Angebot", "Hallo", {}).serialize());
    // With an empty cc there is no Cc header at all, rather than an empty one.
    EXPECT_EQ(kopfnamen(ohne_cc),
              (std::vector<std::string>{"Subject", "From", "To", "Reply-To", "Date", "Message-ID",
                                        "MIME-Version", "Content-Type"}));
    EXPECT_EQ(kopf(ohne_cc, "From"), "Ferienhaus Möwe <vermieter@example.org>");
    EXPECT_EQ(kopf(ohne_cc, "Reply-To"), "vermieter@example.org");

    // Commas and semicolons are mixed on purpose: the header keeps the text as typed, and only
    // empfaenger splits it into addresses.
    const std::string an = "Anna <a@x.de>, b@y.nl; c@z.de";
    const auto mit_cc =
        lesen(gast_mail::nachricht(k, an, "d@x.de;e@x.de", "Angebot", "Hallo", {}).serialize());
    const auto namen = kopfnamen(mit_cc);
    // Only the first five names are compared, enough to show that Cc takes its place between To
    // and Reply-To.
    EXPECT_EQ(std::vector<std::string>(namen.begin(), namen.begin() + 5),
              (std::vector<std::string>{"Subject", "From", "To", "Cc", "Reply-To"}));
    EXPECT_EQ(kopf(mit_cc, "To"), an) << "read back exactly as given";
    EXPECT_EQ(kopf(mit_cc, "Cc"), "d@x.de;e@x.de");
    EXPECT_EQ(kopf(mit_cc, "Bcc"), "<fehlt>");

    // Without a name, From is the bare address with no angle brackets.
    k.name = "";
    EXPECT_EQ(kopf(lesen(gast_mail::nachricht(k, "g@x.de", "", "B", "T", {}).serialize()), "From"),
              "vermieter@example.org");
}

TEST(Nachricht, MessageIdDomain) {
    const std::pair<std::string, std::string> faelle[] = {{"a@example.org", "@example.org>"},
                                                          {"a@b@mehr.de", "@mehr.de>"},
                                                          {"ohneat", "@ohneat>"},
                                                          {"", "@tavelund.local>"},
                                                          {"endet@", "@tavelund.local>"}};
    for (const auto& [absender, ende] : faelle) {
        auto k = konto(465);
        k.absender = absender;
        const std::string id =
            gast_mail::nachricht(k, "g@x.de", "", "B", "T", {}).header("Message-ID");
        EXPECT_TRUE(id.ends_with(ende)) << absender << " " << id;
    }
}

TEST(Nachricht, ZeilenumbruchBautNichts) {
    // A line break inside a header value would start a new header, so the "Bcc:" here would become
    // a real one. Subject, To, Cc and the sender's name each have to refuse it, and a lone \r or
    // \n counts as much as the pair. The exception comes from building the message, before
    // anything could be sent.
    const auto k = konto(465);
    EXPECT_THROW(gast_mail::nachricht(k, "g@x.de", "", "Betreff\r\nBcc: x@y.de", "T", {}), Fehler);
    EXPECT_THROW(gast_mail::nachricht(k, "g@x.de\nBcc: x@y.de", "", "B", "T", {}), Fehler);
    EXPECT_THROW(gast_mail::nachricht(k, "g@x.de", "c@x.de\r", "B", "T", {}), Fehler);
    auto n = k;
    n.name = "Haus\nBcc: x@y.de";
    EXPECT_THROW(gast_mail::nachricht(n, "g@x.de", "", "B", "T", {}), Fehler);
}

TEST(Nachricht, Anhaenge) {
    // The length 6 is given because the string constructor would otherwise stop at the zero byte.
    // JVBERgAB is the base64 of all six bytes, so the zero and the byte after it have survived.
    const auto m =
        lesen(gast_mail::nachricht(
                  konto(465), "g@x.de", "", "B", "Text äö",
                  {{"Angebot A-2025-1.pdf", std::string("%PDF\0\x01", 6)}, {"agb.txt", "zwei"}})
                  .serialize());
    ASSERT_EQ(m["parts"].size(), 4u);
    EXPECT_EQ(m["parts"][0]["type"], "multipart/mixed");
    EXPECT_EQ(m["parts"][1]["type"], "text/plain");
    EXPECT_EQ(m["parts"][2]["type"], "application/pdf");
    EXPECT_EQ(m["parts"][2]["filename"], "Angebot A-2025-1.pdf");
    EXPECT_EQ(m["parts"][2]["b64"], "JVBERgAB");
    // The type is application/pdf whatever the file name ends in; the name itself is passed on
    // unchanged.
    EXPECT_EQ(m["parts"][3]["type"], "application/pdf");
    EXPECT_EQ(m["parts"][3]["filename"], "agb.txt");

    const auto einfach =
        lesen(gast_mail::nachricht(konto(465), "g@x.de", "", "B", "T", {}).serialize());
    // Without attachments there is no multipart container, just the text as the single part.
    ASSERT_EQ(einfach["parts"].size(), 1u);
    EXPECT_EQ(einfach["parts"][0]["type"], "text/plain");
}

TEST(Senden, Empfaengerliste) {
    struct Fall {
        std::string an, cc, bcc;
        std::vector<std::string> erwartet;
    };
    // Commas and semicolons both separate, empty pieces are dropped and spaces trimmed. The order
    // is To, Cc, Bcc, and a repeated address stays in the list twice. Quotes do not protect a
    // comma: "Berg, Anna" is cut in two.
    const Fall faelle[] = {
        {"a@x.de, b@x.de;c@x.de", "", "", {"a@x.de", "b@x.de", "c@x.de"}},
        {" ;a@x.de ,, ; b@x.de ;", "", "", {"a@x.de", "b@x.de"}},
        {"a@x.de", "c@x.de", "a@x.de;d@x.de", {"a@x.de", "c@x.de", "a@x.de", "d@x.de"}},
        {"", "", "d@x.de", {"d@x.de"}},
        {"\"Berg, Anna\" <a@x.de>", "", "", {"\"Berg", "Anna\" <a@x.de>"}},
        {"", "", "", {}},
    };
    for (const auto& f : faelle) {
        const auto m = gast_mail::nachricht(konto(465), f.an, f.cc, "B", "T", {});
        // To and Cc are read from the message's headers. The bcc has to be passed separately,
        // because the message does not contain it.
        EXPECT_EQ(gast_mail::empfaenger(m, f.bcc), f.erwartet) << f.an;
    }
}

TEST(Senden, UmschlagUndKoepfe) {
    // STARTTLS on any port but 465 (implicit TLS is the transport's, tested there)
    testhilfe::SmtpServer s(ca(), "starttls");
    auto k = konto(s.port);
    k.bcc = "archiv@example.org; chef@example.org";
    const auto m = gast_mail::nachricht(k, "gast@example.nl, zwei@example.nl", "kopie@example.de",
                                        "Ihr Angebot", "Hallo", {{"a.pdf", "%PDF"}});
    gast_mail::senden(k, m);
    const auto n = s.nachrichten();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0]["mail_from"], "vermieter@example.org");
    EXPECT_EQ(n[0]["rcpt_tos"],
              json::array({"gast@example.nl", "zwei@example.nl", "kopie@example.de",
                           "archiv@example.org", "chef@example.org"}));
    // The server must receive byte for byte what serialize() gives; the transport may neither add
    // a header nor change a line ending.
    EXPECT_EQ(roh(n[0]), m.serialize());
    EXPECT_EQ(roh(n[0]).find("archiv@"), std::string::npos) << "bcc in the envelope only";
    EXPECT_TRUE(n[0]["tls"]);
    EXPECT_EQ(s.anmeldungen(), std::vector<std::string>{"vermieter@example.org:geheim"});
}

TEST(Senden, Fehlersaetze) {
    testhilfe::SmtpServer normal(ca(), "starttls");
    testhilfe::SmtpServer ohne_starttls(ca(), "plain");
    testhilfe::SmtpServer ohne_auth(ca(), "starttls", {{"no_auth", true}});
    testhilfe::SmtpServer abweisend(ca(), "starttls", {{"refuse_rcpt", {"a@x.de", "b@x.de"}}});
    // The message does not depend on the server, so its account can name port 1; each case sends
    // it with an account of its own.
    const auto m = [](const std::string& an) {
        return gast_mail::nachricht(konto(1), an, "", "B", "T", {});
    };
    const std::string KONTO =
        "Mail-Konto fehlt – bitte unter Einstellungen → „E-Mail-Versand an Gäste“ eintragen.";

    for (const char* feld : {"benutzer", "passwort", "smtp"}) {
        auto k = konto(normal.port);
        (std::string(feld) == "benutzer"   ? k.benutzer
         : std::string(feld) == "passwort" ? k.passwort
                                           : k.smtp) = "";
        // The message has no recipient either, so two complaints would be possible and the order
        // of the checks decides which sentence appears.
        EXPECT_EQ(fehler(k, m("")), KONTO) << "the account sentence wins: " << feld;
    }
    // A lone separator between spaces splits into no address and counts as no recipient.
    EXPECT_EQ(fehler(konto(normal.port), m(" ; ")), "Kein Empfänger angegeben.");
    EXPECT_TRUE(normal.protokoll().empty()) << "no connection before the checks";

    auto falsch = konto(normal.port);
    falsch.passwort = "falsch";
    bool nested = false;
    EXPECT_EQ(fehler(falsch, m("g@x.de"), &nested),
              "Anmeldung beim Postausgangsserver abgelehnt – Benutzername/Passwort prüfen.");
    EXPECT_TRUE(nested);

    EXPECT_EQ(fehler(konto(abweisend.port), m("a@x.de, b@x.de; a@x.de")),
              "Empfängeradresse abgelehnt: a@x.de, b@x.de");
    EXPECT_EQ(fehler(konto(abweisend.port), m("a@x.de, c@x.de")), "gesendet")
        << "some refused: done";
    // One message in total: the send before, with all its recipients refused, transmitted nothing.
    ASSERT_EQ(abweisend.nachrichten().size(), 1u);
    EXPECT_EQ(abweisend.nachrichten()[0]["rcpt_tos"], json::array({"c@x.de"}));

    // One server offers no STARTTLS, the other no login. Both end in the general sentence, which
    // must carry a reason after the colon, and in neither case is the message sent unencrypted or
    // without login.
    for (auto* s : {&ohne_starttls, &ohne_auth}) {
        const std::string t = fehler(konto(s->port), m("g@x.de"), &nested);
        EXPECT_TRUE(t.starts_with("E-Mail konnte nicht gesendet werden: ")) << t;
        EXPECT_GT(t.size(), std::string("E-Mail konnte nicht gesendet werden: ").size());
        EXPECT_TRUE(nested);
        EXPECT_TRUE(s->nachrichten().empty());
    }
}

// A send counts only when a visible recipient (To, Cc) was taken; the bcc copy alone never
// goes out, and every refused address is named.
TEST(Senden, ZaehltNurMitSichtbaremEmpfaenger) {
    struct Fall {
        const char* an;
        const char* cc;
        const char* bcc;
        std::string ergebnis;  // the error, or "an: …; abgelehnt: …"
        json umschlag;         // the envelope of the transmitted message, null for none
    };
    const Fall faelle[] = {
        {"gast@x.de", "", "chef@x.de", "Empfängeradresse abgelehnt: gast@x.de", nullptr},
        {"gast@x.de", "", "chef@x.de; alt@x.de", "Empfängeradresse abgelehnt: gast@x.de, alt@x.de",
         nullptr},
        {"gast@x.de, zwei@x.de", "", "chef@x.de", "an: zwei@x.de; abgelehnt: gast@x.de",
         json::array({"zwei@x.de", "chef@x.de"})},
        {"gast@x.de", "kopie@x.de", "chef@x.de", "an: kopie@x.de; abgelehnt: gast@x.de",
         json::array({"kopie@x.de", "chef@x.de"})},
        {"zwei@x.de", "", "alt@x.de", "an: zwei@x.de; abgelehnt: alt@x.de",
         json::array({"zwei@x.de"})},
        {"", "", "chef@x.de", "Kein Empfänger angegeben.", nullptr},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.an) + " / " + f.cc + " / " + f.bcc);
        // A new server for each case, so its list of messages holds this case's send and no
        // earlier one.
        testhilfe::SmtpServer s(ca(), "starttls", {{"refuse_rcpt", {"gast@x.de", "alt@x.de"}}});
        auto k = konto(s.port);
        k.bcc = f.bcc;
        const auto m = gast_mail::nachricht(k, f.an, f.cc, "B", "T", {});
        std::string ergebnis;
        try {
            const gast_mail::Zustellung z = gast_mail::senden(k, m);
            ergebnis = "an: " + versand::aufzaehlen(z.an) +
                       "; abgelehnt: " + versand::aufzaehlen(z.abgelehnt);
        } catch (const Fehler& e) {
            ergebnis = e.what();
        }
        EXPECT_EQ(ergebnis, f.ergebnis);
        const auto n = s.nachrichten();
        if (f.umschlag.is_null()) {
            EXPECT_TRUE(n.empty()) << n.size();
        } else {
            ASSERT_EQ(n.size(), 1u);
            EXPECT_EQ(n[0]["rcpt_tos"], f.umschlag);
        }
    }
}

TEST(Senden, AbgelehnteInDerMeldung) {
    using versand::mit_abgelehnten;
    // With nothing refused the text stays as it is. Otherwise a sentence is added, and a full stop
    // goes in between only if the text does not already end with one.
    EXPECT_EQ(mit_abgelehnten("Gesendet.", {{"a@x.de"}, {}}), "Gesendet.");
    EXPECT_EQ(mit_abgelehnten("Gesendet.", {{"a@x.de"}, {"b@x.de", "c@x.de"}}),
              "Gesendet. Vom Mail-Server nicht angenommen: b@x.de, c@x.de.");
    EXPECT_EQ(mit_abgelehnten("E-Mail an a@x.de gesendet", {{"a@x.de"}, {"b@x.de"}}),
              "E-Mail an a@x.de gesendet. Vom Mail-Server nicht angenommen: b@x.de.");
}

TEST(Ablegen, OrdnerAusListe) {
    struct Fall {
        std::vector<std::string> zeilen;
        std::optional<std::string> ordner;
    };
    // Each line is a server's answer to LIST: flags, separator, folder name. A folder flagged
    // \Sent wins over one with a familiar name, and the first flagged one counts, even if its name
    // is empty. Flags and names are compared by case: \sent and \SENT do not count, so that case
    // is decided by name, where Sent goes before Gesendet. Lines of another shape are skipped, and
    // each invalid byte becomes U+FFFD.
    const Fall faelle[] = {
        {{R"((\HasNoChildren) "." Sent)", R"((\HasNoChildren \Sent) "." "Sent Items")"},
         "Sent Items"},
        {{R"(() "/" Gesendet)", R"(() "/" INBOX.Sent)"}, "INBOX.Sent"},
        {{R"(() "." sent)"}, std::nullopt},
        {{R"((\sent) "." Gesendet)", R"((\SENT) "." Sent)"}, "Sent"},
        {{R"((\Sent) "." "")", R"(() "." Ordner)"}, ""},
        {{R"(() NIL "Gesendete Objekte")"}, "Gesendete Objekte"},
        {{"() \".\" \"Verzonden items\"", "\"Sent\" () \".\" x"}, "Verzonden items"},
        {{"(\\Sent) \".\" Gesendet\xff\xfeOrdner"}, "Gesendet\xEF\xBF\xBD\xEF\xBF\xBDOrdner"},
        {{R"((\Sent) "/" Erster)", R"((\Sent) "/" Zweiter)"}, "Erster"},
        {{"kein Flag", R"(() "." INBOX)"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (size_t i = 0; i < std::size(faelle); ++i)
        EXPECT_EQ(gast_mail::gesendet_aus_liste(faelle[i].zeilen), faelle[i].ordner) << i;
}

TEST(Ablegen, KopieImGesendetOrdner) {
    // Sets the clock before the message is built, so the received date of the filed copy can be
    // compared as a fixed value.
    testhilfe::Heute heute(2025, 6, 15);
    const auto m = gast_mail::nachricht(konto(1), "gast@example.nl", "", "Kopie bitte", "Hallo",
                                        {{"a.pdf", "%PDF"}});
    {
        testhilfe::ImapServer s(ca(), {{"Sent", false}, {"Sent Items", true}}, BENUTZER);
        EXPECT_EQ(gast_mail::ablegen(konto(1, s.port, "127.0.0.1"), m), "Sent Items");
        const std::string f =
            s.doveadm("fetch", "'flags date.received hdr' mailbox 'Sent Items' all");
        // The copy is filed as already read; otherwise the landlord's own mail would show up as
        // unread in the sent folder.
        EXPECT_NE(f.find("\\Seen"), std::string::npos) << f;
        EXPECT_NE(f.find("2025-06-15 12:00:00"), std::string::npos) << f;
        EXPECT_NE(f.find("Subject: Kopie bitte"), std::string::npos) << f;
        EXPECT_EQ(s.doveadm("fetch", "'uid' mailbox Sent all"), "") << "the plain Sent stays empty";
    }
    {
        testhilfe::ImapServer nur_inbox(ca(), {}, BENUTZER);
        // The account has no folder for sent mail, so ablegen creates "Sent", files the copy there
        // and returns the name.
        EXPECT_EQ(gast_mail::ablegen(konto(1, nur_inbox.port, "127.0.0.1"), m), "Sent");
        EXPECT_NE(nur_inbox.doveadm("fetch", "'flags' mailbox Sent all").find("\\Seen"),
                  std::string::npos);
        // a second copy: CREATE is refused now, the copy goes in all the same
        EXPECT_EQ(gast_mail::ablegen(konto(1, nur_inbox.port, "127.0.0.1"), m), "Sent");
        auto falsch = konto(1, nur_inbox.port, "127.0.0.1");
        falsch.passwort = "falsch";
        // A refused login is reported by an empty result, not an exception, unlike in senden.
        EXPECT_EQ(gast_mail::ablegen(falsch, m), std::nullopt);
    }
    EXPECT_EQ(gast_mail::ablegen(konto(1), m), std::nullopt) << "no IMAP host";
}

TEST(Testen, Ergebnispaare) {
    testhilfe::SmtpServer smtp(ca(), "starttls");
    testhilfe::SmtpServer ohne_starttls(ca(), "plain");
    testhilfe::ImapServer imap(ca(), {{"Gesendete Elemente", true}}, BENUTZER);
    const std::string smtp_adr = "127.0.0.1:" + std::to_string(smtp.port);
    const std::string imap_adr = "127.0.0.1:" + std::to_string(imap.port);

    // testen returns one pair per server, success and sentence, with SMTP first. The IMAP pair is
    // there only if the account has an IMAP host, so callers must check the size before reading a
    // second entry.
    auto nur_smtp = gast_mail::testen(konto(smtp.port));
    ASSERT_EQ(nur_smtp.size(), 1u);
    EXPECT_EQ(nur_smtp[0],
              std::pair(true, "Postausgang (SMTP) " + smtp_adr + " – Anmeldung erfolgreich."));
    EXPECT_TRUE(smtp.nachrichten().empty()) << "the test sends nothing";

    auto beide = gast_mail::testen(konto(smtp.port, imap.port, "127.0.0.1"));
    ASSERT_EQ(beide.size(), 2u);
    EXPECT_EQ(beide[1], std::pair(true, "Posteingang (IMAP) " + imap_adr +
                                            " – Anmeldung erfolgreich, Ordner für gesendete "
                                            "Mails: Gesendete Elemente."));

    auto falsch = konto(smtp.port, imap.port, "127.0.0.1");
    falsch.passwort = "falsch";
    // A failed SMTP login does not end the test: IMAP is still tried and gets its own pair, so
    // both faults are seen at once.
    const auto fehl = gast_mail::testen(falsch);
    ASSERT_EQ(fehl.size(), 2u);
    EXPECT_FALSE(fehl[0].first);
    EXPECT_TRUE(fehl[0].second.starts_with("Postausgang (SMTP) " + smtp_adr + " – Fehler: "));
    EXPECT_FALSE(fehl[1].first);
    EXPECT_TRUE(fehl[1].second.starts_with("Posteingang (IMAP) " + imap_adr + " – Fehler: "))
        << fehl[1].second;
    // The IMAP server's own response code is kept in the sentence, which tells a wrong password
    // from a connection problem.
    EXPECT_NE(fehl[1].second.find("AUTHENTICATIONFAILED"), std::string::npos);

    // The two results are independent: SMTP fails for lack of STARTTLS while IMAP with the same
    // login succeeds.
    const auto gemischt = gast_mail::testen(konto(ohne_starttls.port, imap.port, "127.0.0.1"));
    ASSERT_EQ(gemischt.size(), 2u);
    EXPECT_FALSE(gemischt[0].first);
    EXPECT_TRUE(gemischt[1].first);

    testhilfe::ImapServer leer(ca(), {}, BENUTZER);
    const auto angelegt = gast_mail::testen(konto(smtp.port, leer.port, "127.0.0.1"));
    // The folder is only announced here. ablegen is what creates it, when the first copy is filed.
    EXPECT_TRUE(angelegt[1].second.ends_with("Sent (wird angelegt)."));
    EXPECT_EQ(leer.doveadm("mailbox list", ""), "INBOX\n") << "the test creates nothing";
}
