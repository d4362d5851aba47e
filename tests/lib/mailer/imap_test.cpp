/*
 * Runs the IMAP client against a real local server over TLS, and against a socket that stays
 * silent. The tests cover the path from login through listing, creating and appending to logout,
 * then the refusals: wrong password, foreign certificate, wrong host name and timeout. A refused
 * command comes back as a result that is not ok, while a failed connection or login throws
 * ImapError. Trust in the shared test CA is set up once, before the first test, since the sessions
 * depend on it.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "lib/mailer/imap.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "tests/hilfe/imapserver.hpp"

namespace {

const testhilfe::TestCa& ca() {
    return testhilfe::gemeinsame_ca();
}

struct Vertrauen : ::testing::Environment {
    void SetUp() override { ca().vertrauen(); }
};
// The pointer is only there so that the registration runs during static initialisation, ahead of
// the tests. GoogleTest takes ownership of the object.
const auto* vertrauen = ::testing::AddGlobalTestEnvironment(new Vertrauen);

const std::string NACHRICHT =
    "From: a@example.org\r\nTo: b@example.org\r\nSubject: Kopie\r\n\r\nHallo\r\n";

}  // namespace

TEST(Imap, AnmeldenListenAnlegenAblegen) {
    testhilfe::ImapServer s(ca(), {{"Sent Items", true}});
    mailer::ImapSession imap("127.0.0.1", s.port, 20);
    imap.login("landlord", "geheim");
    const auto liste = imap.list_all();
    bool gefunden = false;
    for (const auto& z : liste) gefunden = gefunden || z.find("\\Sent") != std::string::npos;
    EXPECT_TRUE(gefunden) << ::testing::PrintToString(liste);

    EXPECT_TRUE(imap.create("Sent").ok());
    EXPECT_FALSE(imap.create("Sent").ok()) << "exists: a refusal is an answer";
    const std::time_t am = 1'700'000'000;
    // The caller supplies mailbox and flags in IMAP syntax: the quotes are needed for the space in
    // the name, the parentheses for the flag list.
    EXPECT_TRUE(imap.append("\"Sent Items\"", "(\\Seen)", am, NACHRICHT).ok());
    EXPECT_FALSE(imap.append("\"Gibt es nicht\"", "(\\Seen)", am, NACHRICHT).ok());
    imap.logout();
    EXPECT_THROW(imap.list_all(), mailer::ImapError);

    // Reads the stored message with the server's own tool, so the client is not checked by itself.
    const std::string f = s.doveadm("fetch", "'flags date.received text' mailbox 'Sent Items' all");
    EXPECT_NE(f.find("\\Seen"), std::string::npos) << f;
    EXPECT_NE(f.find("Subject: Kopie"), std::string::npos) << f;
    std::tm t{};
    const std::time_t am_kopie = am;
    // The received time is compared as local time, the form in which the tool prints it.
    localtime_r(&am_kopie, &t);
    char tag[32];
    std::strftime(tag, sizeof tag, "%Y-%m-%d %H:%M:%S", &t);
    EXPECT_NE(f.find(tag), std::string::npos) << f;
}

TEST(Imap, AbgelehnteAnmeldungUndFremdesZertifikat) {
    testhilfe::ImapServer s(ca());
    {
        mailer::ImapSession imap("127.0.0.1", s.port, 20);
        // the 8-bit password travels as a literal; the server reads it and refuses
        try {
            imap.login("landlord", "gehéim");
            ADD_FAILURE() << "logged in";
        } catch (const mailer::ImapError& e) {
            EXPECT_NE(std::string(e.what()).find("AUTHENTICATIONFAILED"), std::string::npos)
                << e.what();
        }
        // A refused login leaves the connection usable: the same session can try again.
        imap.login("landlord", "geheim");
    }
    // A second CA that was never made trusted, so the session already fails while being
    // constructed.
    testhilfe::TestCa fremd;
    testhilfe::ImapServer unbekannt(fremd);
    EXPECT_THROW(mailer::ImapSession("127.0.0.1", unbekannt.port, 20), mailer::ImapError);
    EXPECT_THROW(mailer::ImapSession("localhost", s.port, 20), mailer::ImapError)
        << "the certificate names 127.0.0.1 only";
}

TEST(Imap, Datum) {
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // One date in winter and one in summer: 22:13:20 UTC becomes 23:13:20 +0100, and 04:26:40 UTC
    // becomes 06:26:40 +0200.
    EXPECT_EQ(mailer::imap_date(1'700'000'000), "14-Nov-2023 23:13:20 +0100");
    EXPECT_EQ(mailer::imap_date(1'690'000'000), "22-Jul-2023 06:26:40 +0200");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(Imap, StummerServerGibtNachDerZeitgrenzeAuf) {
    // a listening socket that never answers: the TLS handshake waits for its limit
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system pick a free one, which getsockname then reports.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes TCP connections for a listening socket without an accept, so the client
    // gets as far as the handshake.
    ASSERT_EQ(::listen(s, 4), 0);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    try {
        mailer::ImapSession imap("127.0.0.1", ntohs(a.sin_port), 1);
        ADD_FAILURE() << "connected";
    } catch (const mailer::ImapError& e) {
        EXPECT_NE(std::string(e.what()).find("Zeitüberschreitung"), std::string::npos) << e.what();
    }
    ::close(s);
}
