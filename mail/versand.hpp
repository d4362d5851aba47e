#pragma once
// Mail from the landlord's own SMTP account (reminders, housekeeping lists): the headers of a
// plain mail, one with an attachment, the sending and whom it reached.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/mailer/message.hpp"
#include "lib/mailer/smtp.hpp"

namespace versand {

// Subject, From, To, Date and Message-ID of a mail from `absender`.
void koepfe(mailer::Message& m, std::string_view betreff, std::string_view absender,
            std::string_view empfaenger);

mailer::Message nachricht_mit_anhang(std::string_view absender, std::string_view empfaenger,
                                     std::string_view betreff, std::string_view text,
                                     std::string daten, std::string_view dateiname,
                                     const std::pair<std::string, std::string>& mimetype = {
                                         "application", "pdf"});

// How a sending gives up: each network step after `zeitlimit_s` seconds, and at once when the
// program ends or `abbrechen` says so.
struct Versand {
    long zeitlimit_s = 30;
    std::function<bool()> abbrechen{};
};

// Whom a sent mail reached: the visible recipients (To, Cc) the server took, each once, and
// every address it refused. Messages and records name only `an`.
struct Zustellung {
    std::vector<std::string> an;
    std::vector<std::string> abgelehnt;
};
// "a@x.de, b@y.nl"
std::string aufzaehlen(const std::vector<std::string>& adressen);
// The recipients as typed when the server took every address of them, else the ones it took.
std::string erreicht(std::string_view getippt, const Zustellung& z);
// The message followed by " Vom Mail-Server nicht angenommen: a, b." when the server refused
// an address (a full stop first where the message has none).
std::string mit_abgelehnten(std::string meldung, const Zustellung& z);

// Sends `msg` through the account of the settings `s` (smtp_server, smtp_port,
// smtp_benutzer, smtp_passwort). Throws Fehler with a German sentence for the user.
Zustellung senden(const kern::Einstellungen& s, const mailer::Message& msg, const Versand& v = {});
// Its two steps: the account of the settings (port 465 implicit TLS, else STARTTLS; blanks
// removed from the password), then the checks and the delivery to the To addresses.
mailer::SmtpAccount smtp_konto(const kern::Einstellungen& s, const Versand& v = {});
Zustellung zustellen(const mailer::SmtpAccount& konto, const mailer::Message& msg);

}  // namespace versand
