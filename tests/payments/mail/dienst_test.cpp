// The reminder service with a short interval against a real SMTP server: at most one mail a
// day, none when off or when nothing is due, failures logged and retried, and the end event
// or a stop ends it at once, a mail on its way given up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "payments/erinnerungsdienst.hpp"
#include "tests/payments/hilfe.hpp"
#include "tests/payments/mail/umgebung.hpp"

using erinnerung_mail::Dienst;
using mailtest::einstellung;
using mailtest::warten_bis;
using testhilfe::SmtpServer;

namespace {

// Lets `n` more passes of `d` finish.
void durchlaeufe_abwarten(const Dienst& d, size_t n) {
    const size_t bis = d.durchlaeufe() + n;
    warten_bis([&] { return d.durchlaeufe() >= bis; });
}

}  // namespace

TEST(Erinnerungsdienst, EineMailAmTagUndNurWennEingeschaltetUndEtwasFaellig) {
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    testing::internal::CaptureStderr();
    kern::Ereignis ende;
    Dienst d(ende, 0.01, 10);
    d.starten();
    // off, though something is due
    const long long bid = mailtest::faellige_buchung();
    for (const char* aus : {"", "ja", "1 "}) {
        kern::einstellung_setzen("mail_aktiv", aus);
        durchlaeufe_abwarten(d, 3);
    }
    // on, nothing due
    kern::ex("UPDATE bookings SET rest_bezahlt='2025-06-10' WHERE id=?", {bid});
    kern::einstellung_setzen("mail_aktiv", "1");
    durchlaeufe_abwarten(d, 3);
    EXPECT_TRUE(server.nachrichten().empty());
    EXPECT_EQ(einstellung("mail_letzter_versand"), "");
    // due again: one mail, then nothing more that day
    kern::ex("UPDATE bookings SET rest_bezahlt='' WHERE id=?", {bid});
    warten_bis([&] { return !server.nachrichten().empty(); });
    durchlaeufe_abwarten(d, 3);
    EXPECT_EQ(server.nachrichten().size(), 1u);
    EXPECT_EQ(einstellung("mail_letzter_versand"), "2025-06-15");
    // the next day
    testhilfe::heute_setzen(2025, 6, 16);
    warten_bis([&] { return server.nachrichten().size() == 2; });
    durchlaeufe_abwarten(d, 3);
    EXPECT_EQ(server.nachrichten().size(), 2u);
    EXPECT_EQ(einstellung("mail_letzter_versand"), "2025-06-16");
    ende.set();
    d.abwarten();
    testhilfe::heute_setzen(2025, 6, 15);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string zeile =
        "INFO Erinnerungs-Mail: E-Mail an chef@example.org gesendet (1 Erinnerungen).\n";
    EXPECT_NE(log.find(zeile), std::string::npos) << log;
    EXPECT_NE(log.find(zeile, log.find(zeile) + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("geheim"), std::string::npos);
    const auto post = mailtest::post(server);
    EXPECT_TRUE(post[1].starts_with("Tavelund: 1 Erinnerung – 16.06.2025\n")) << post[1];
}

TEST(Erinnerungsdienst, FehlschlaegeWerdenGeloggtUndWiederholt) {
    SmtpServer server(mailtest::ca(), "starttls", {{"refuse_login", true}});
    mailtest::leeren(server);
    mailtest::faellige_buchung();
    kern::einstellung_setzen("mail_aktiv", "1");
    testing::internal::CaptureStderr();
    kern::Ereignis ende;
    Dienst d(ende, 0.01, 10);
    d.starten();
    warten_bis([&] { return server.anmeldungen().size() >= 2; });
    EXPECT_EQ(einstellung("mail_letzter_versand"), "");
    // a list that cannot be computed: logged, and the service goes on
    kern::ex("INSERT INTO guests(name, geburtstag) VALUES('X', 'kaputt')");
    durchlaeufe_abwarten(d, 2);
    kern::ex("DELETE FROM guests WHERE name='X'");
    const size_t vorher = server.anmeldungen().size();
    warten_bis([&] { return server.anmeldungen().size() > vorher; });
    d.anhalten();
    d.abwarten();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("INFO Erinnerungs-Mail: Anmeldung beim Mail-Server abgelehnt. Bei Gmail"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR Erinnerungs-Mail fehlgeschlagen\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("geheim"), std::string::npos);
    EXPECT_EQ(einstellung("mail_letzter_versand"), "");
}

TEST(Erinnerungsdienst, EndeBeendetDasWartenSofort) {
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    {
        kern::Ereignis ende;
        Dienst d(ende, 3600);
        d.starten();
        warten_bis([&] { return d.durchlaeufe() == 1; });
        ende.set();
        d.abwarten();  // returns long before the hour is over
        EXPECT_EQ(d.durchlaeufe(), 1u);
    }
    {
        kern::Ereignis ende;
        Dienst d(ende, 3600);
        d.starten();
        warten_bis([&] { return d.durchlaeufe() == 1; });
        d.anhalten();
        d.abwarten();
        EXPECT_EQ(d.durchlaeufe(), 1u);
    }
    {
        kern::Ereignis ende;
        ende.set();
        Dienst d(ende, 3600);
        d.starten();
        d.abwarten();
        EXPECT_EQ(d.durchlaeufe(), 0u) << "no pass once the program ends";
    }
}

TEST(Erinnerungsdienst, AnhaltenGibtEineHaengendeMailAuf) {
    // a server that takes the connection and never greets
    const int stumm = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(stumm, reinterpret_cast<sockaddr*>(&a), n), 0);
    ASSERT_EQ(::listen(stumm, 4), 0);
    ASSERT_EQ(::getsockname(stumm, reinterpret_cast<sockaddr*>(&a), &n), 0);
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    kern::einstellung_setzen("smtp_port", std::to_string(ntohs(a.sin_port)));
    mailtest::faellige_buchung();
    kern::einstellung_setzen("mail_aktiv", "1");
    testing::internal::CaptureStderr();
    kern::Ereignis ende;
    Dienst d(ende, 3600, 3600);  // only giving up ends this mail within the test's time
    d.starten();
    pollfd p{stumm, POLLIN, 0};
    warten_bis([&] { return ::poll(&p, 1, 0) == 1; });  // the mail's connection is there
    d.anhalten();
    d.abwarten();
    ::close(stumm);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("INFO Erinnerungs-Mail: E-Mail konnte nicht gesendet werden: "),
              std::string::npos)
        << log;
    EXPECT_EQ(einstellung("mail_letzter_versand"), "");
}

// A booking whose due date is no date (an older version, a hand edit) neither stops the
// mail sent now nor the daily one: both go out with the other bookings' reminders, and the
// booking is logged once.
TEST(Erinnerungsdienst, UnlesbaresFaelligkeitsdatumHaeltKeineMailAuf) {
    SmtpServer server(mailtest::ca(), "starttls");
    mailtest::leeren(server);
    mailtest::faellige_buchung();
    const long long odd = zahlungstest::buchung_anlegen({{"anreise", "2025-07-01"},
                                                         {"abreise", "2025-07-05"},
                                                         {"anzahlung", 100.0},
                                                         {"anzahlung_frist", "04.03.2025"},
                                                         {"rest_frist", "15.06.2025"}});
    testing::internal::CaptureStderr();
    mailtest::Browser b;
    EXPECT_EQ(b.senden("jetzt"), "ok: E-Mail an chef@example.org gesendet (1 Erinnerungen).\n");
    kern::einstellung_setzen("mail_letzter_versand", "2025-06-14");
    kern::einstellung_setzen("mail_aktiv", "1");
    kern::Ereignis ende;
    Dienst d(ende, 0.01, 10);
    d.starten();
    warten_bis([&] { return server.nachrichten().size() == 2; });
    durchlaeufe_abwarten(d, 2);
    ende.set();
    d.abwarten();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(einstellung("mail_letzter_versand"), "2025-06-15");
    const auto post = mailtest::post(server);
    ASSERT_EQ(post.size(), 2u);
    for (const std::string& m : post)
        EXPECT_TRUE(m.starts_with("Tavelund: 1 Erinnerung – 15.06.2025\n")) << m;
    for (const char* wert : {"„04.03.2025“ (anzahlung_frist)", "„15.06.2025“ (rest_frist)"}) {
        const std::string zeile = "WARNING Buchung " + std::to_string(odd) + ": Fälligkeitsdatum " +
                                  wert + " ist kein Datum – gilt als keine Frist.\n";
        const size_t p = log.find(zeile);
        EXPECT_NE(p, std::string::npos) << log;
        EXPECT_EQ(log.find(zeile, p + 1), std::string::npos) << "logged once";
    }
}
