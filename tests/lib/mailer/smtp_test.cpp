/*
 * Exercises mailer::send and mailer::login_test against local SMTP servers that the tests start,
 * each with its TLS mode and optional misbehaviour. A test builds an account with konto, sends the
 * message from nachricht and compares what the server recorded with what was handed over; expected
 * failures go through fehlschlag, which turns the thrown SmtpError into its kind. The trusted
 * certificate authority is shared state: it is set before the first test, and a test that changes
 * it has to put it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "lib/mailer/message.hpp"
#include "lib/mailer/smtp.hpp"
#include "tests/hilfe/mailserver.hpp"

using mailer::SmtpFailure;
using nlohmann::json;

namespace {

const testhilfe::TestCa& ca() {
    return testhilfe::gemeinsame_ca();
}

// Makes the client trust the shared authority; otherwise the TLS handshake with servers built on
// ca() would fail.
struct Vertrauen : ::testing::Environment {
    void SetUp() override { ca().vertrauen(); }
};
// The initializer registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so nothing here may delete it.
const auto* vertrauen = ::testing::AddGlobalTestEnvironment(new Vertrauen);

// implicit has to match the mode the server was started in: true for "implicit", false for
// "starttls".
mailer::SmtpAccount konto(const testhilfe::SmtpServer& s, bool implicit = false) {
    return {.host = "127.0.0.1",
            .port = s.port,
            .implicit_tls = implicit,
            .user = "vermieter@example.org",
            .password = "geheim",
            .timeout_s = 30,
            .cancelled = {}};
}

std::string nachricht() {
    mailer::Message m;
    m.add_text("Subject", "Prüfung");
    m.add_mailbox("From", "", "vermieter@example.org");
    m.add_addresses("To", "gast@example.nl");
    m.set_text("Hallo");
    return m.serialize();
}

std::string roh(const json& e) {
    return testhilfe::python_mit(
        "import sys,base64; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))",
        e["data"].get<std::string>());
}

// Returns the kind of the expected error; text and abgelehnt are written only when SmtpError is
// thrown. A send that succeeds is recorded as a test failure here, because the returned value
// alone would satisfy callers that expect other.
SmtpFailure fehlschlag(const mailer::SmtpAccount& k, std::vector<std::string> an,
                       std::string* text = nullptr, std::vector<std::string>* abgelehnt = nullptr) {
    try {
        mailer::send(k, "vermieter@example.org", an, nachricht());
    } catch (const mailer::SmtpError& e) {
        if (text) *text = e.what();
        if (abgelehnt) *abgelehnt = e.refused;
        return e.kind;
    }
    ADD_FAILURE() << "sent";
    return SmtpFailure::other;
}

}  // namespace

TEST(Smtp, ZustellungUeberStarttlsUndImpliziteVerschluesselung) {
    for (const bool implizit : {false, true}) {
        testhilfe::SmtpServer s(ca(), implizit ? "implicit" : "starttls");
        const std::string daten = nachricht();
        mailer::send(konto(s, implizit), "vermieter@example.org",
                     {"gast@example.nl", "kopie@example.de", "gast@example.nl"}, daten);
        EXPECT_EQ(s.anmeldungen(), std::vector<std::string>{"vermieter@example.org:geheim"});
        const auto n = s.nachrichten();
        ASSERT_EQ(n.size(), 1u) << implizit;
        EXPECT_EQ(n[0]["mail_from"], "vermieter@example.org");
        // The repeated address is passed on as given: three recipients in, three at the server,
        // still one message.
        EXPECT_EQ(n[0]["rcpt_tos"],
                  json::array({"gast@example.nl", "kopie@example.de", "gast@example.nl"}));
        EXPECT_EQ(roh(n[0]), daten);
        EXPECT_TRUE(n[0]["tls"]);

        mailer::login_test(konto(s, implizit));
        // The server's record covers both calls: one login from send, one from login_test.
        EXPECT_EQ(s.anmeldungen().size(), 2u);
        EXPECT_EQ(s.nachrichten().size(), 1u) << "the test sends nothing";
    }
}

TEST(Smtp, Fehlschlaege) {
    testhilfe::SmtpServer normal(ca(), "starttls");
    testhilfe::SmtpServer abweisend(ca(), "starttls", {{"refuse_login", true}});
    testhilfe::SmtpServer klartext(ca(), "plain");
    testhilfe::SmtpServer ohne_auth(ca(), "starttls", {{"no_auth", true}});
    testhilfe::SmtpServer empfaenger(ca(), "starttls", {{"refuse_rcpt", {"a@x.de", "b@x.de"}}});

    // Differs from a working account in the password alone, so the refusal can have no other
    // cause.
    auto falsch = konto(normal);
    falsch.password = "falsch";
    std::string text;
    EXPECT_EQ(fehlschlag(falsch, {"a@x.de"}, &text), SmtpFailure::login_refused);
    EXPECT_EQ(fehlschlag(konto(abweisend), {"a@x.de"}), SmtpFailure::login_refused);

    // without STARTTLS nothing goes out, the password least of all
    EXPECT_EQ(fehlschlag(konto(klartext), {"a@x.de"}, &text), SmtpFailure::other);
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(klartext.protokoll().empty());

    // a server without AUTH gets no message
    EXPECT_EQ(fehlschlag(konto(ohne_auth), {"a@x.de"}, &text), SmtpFailure::other);
    EXPECT_EQ(text, "Der Server bietet keine Anmeldung (AUTH) an.");
    EXPECT_TRUE(ohne_auth.nachrichten().empty());
    EXPECT_THROW(mailer::login_test(konto(ohne_auth)), mailer::SmtpError);

    std::vector<std::string> abgelehnt;
    EXPECT_EQ(fehlschlag(konto(empfaenger), {"a@x.de", "b@x.de", "a@x.de"}, &text, &abgelehnt),
              SmtpFailure::rcpt_refused);
    EXPECT_EQ(abgelehnt, (std::vector<std::string>{"a@x.de", "b@x.de"}));
    // some refused: delivered to the others, no failure
    mailer::send(konto(empfaenger), "vermieter@example.org", {"a@x.de", "c@x.de"}, nachricht());
    // Exactly one, since the fully refused attempt before must leave no message behind.
    ASSERT_EQ(empfaenger.nachrichten().size(), 1u);
    EXPECT_EQ(empfaenger.nachrichten()[0]["rcpt_tos"], json::array({"c@x.de"}));
    EXPECT_THROW(mailer::login_test(falsch), mailer::SmtpError);
    // without a user name libcurl sends no login: the test must not pass
    auto ohne_name = konto(normal);
    ohne_name.user = "";
    EXPECT_THROW(mailer::login_test(ohne_name), mailer::SmtpError);

    // a certificate of an authority nobody trusts
    testhilfe::TestCa fremd;
    testhilfe::SmtpServer unbekannt(fremd, "implicit");
    EXPECT_EQ(fehlschlag(konto(unbekannt, true), {"a@x.de"}, &text), SmtpFailure::other);
    // With implicit TLS the handshake comes before any SMTP command, so nothing, the login
    // included, reaches the server.
    EXPECT_TRUE(unbekannt.protokoll().empty());

    // nobody listening (the port of a stopped server)
    int frei;
    {
        testhilfe::SmtpServer weg(ca(), "starttls");
        // Copied out before the block ends and takes the server with it; the number is all that is
        // needed afterwards.
        frei = weg.port;
    }
    auto leer = konto(normal);
    leer.port = frei;
    EXPECT_EQ(fehlschlag(leer, {"a@x.de"}), SmtpFailure::other);

    auto kaputt = konto(normal);
    kaputt.host = "127.0.0.1/x";
    EXPECT_EQ(fehlschlag(kaputt, {"a@x.de"}), SmtpFailure::other);
    // Sent as it is, the line break would end the recipient command and begin another one.
    EXPECT_EQ(fehlschlag(konto(normal), {"a@x.de\r\nDATA"}), SmtpFailure::other);
    // Covers all attempts made against this server above, not just the last.
    EXPECT_TRUE(normal.nachrichten().empty());
}

TEST(Smtp, StillstandUndAbbruch) {
    testhilfe::SmtpServer haengt(ca(), "starttls", {{"stall_data", true}});
    auto k = konto(haengt);
    k.timeout_s = 1;  // the server never answers the message: the limit is what ends it
    EXPECT_EQ(fehlschlag(k, {"a@x.de"}), SmtpFailure::other);

    // True from the start, so the callback asks for the stop when first called. This account keeps
    // the 30 seconds from konto, unlike the one before.
    std::atomic<bool> ende{true};
    auto abbrechen = konto(haengt);
    abbrechen.cancelled = [&] { return ende.load(); };
    std::string text;
    EXPECT_EQ(fehlschlag(abbrechen, {"a@x.de"}, &text), SmtpFailure::other);
    EXPECT_TRUE(haengt.nachrichten().empty());
}

TEST(Smtp, VertrauenFolgtDerZertifikatsdatei) {
    // the authorities are read once and kept: a new file must still take effect
    struct Zurueck {
        // A destructor runs on each way out, a failed ASSERT included. The trust setting outlives
        // the test, and the other tests rely on ca().
        ~Zurueck() { ca().vertrauen(); }
    } zurueck;
    testhilfe::TestCa andere;
    testhilfe::SmtpServer neu(andere, "implicit");
    testhilfe::SmtpServer alt(ca(), "implicit");
    // Makes the client load the old authorities first, so that the switch below meets kept ones.
    mailer::send(konto(alt, true), "vermieter@example.org", {"a@x.de"}, nachricht());
    EXPECT_EQ(fehlschlag(konto(neu, true), {"a@x.de"}), SmtpFailure::other);

    andere.vertrauen();
    mailer::send(konto(neu, true), "vermieter@example.org", {"a@x.de"}, nachricht());
    EXPECT_EQ(neu.nachrichten().size(), 1u);
    // The new file replaces the old one rather than adding to it.
    EXPECT_EQ(fehlschlag(konto(alt, true), {"a@x.de"}), SmtpFailure::other);
    EXPECT_EQ(alt.nachrichten().size(), 1u);
}
