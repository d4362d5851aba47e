#pragma once
// The reminder list as one German mail to the landlord (plain text with an HTML alternative),
// a plain mail with one attachment, and sending through the landlord's own SMTP account.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/mailer/message.hpp"
#include "lib/mailer/smtp.hpp"
#include "lib/text/date.hpp"
#include "payments/erinnerungen.hpp"

namespace erinnerung_mail {

// Weekday abbreviations, Monday first.
extern const std::vector<std::string> WT;

struct Zeile {
    std::string sym;
    std::string titel;
    std::string wann;
    bool rot = false;  // overdue: shown red
};

using Hausnamen = std::map<long long, std::string>;

// "ÜBERFÄLLIG seit 5 Tagen", "heute", "morgen", "in 4 Tagen".
std::string _wann(const zahlungen::Erinnerung& e);
// "1.234,50 €" with an ordinary blank before the sign.
std::string _eur(double x);
// One line per entry, in the order given.
std::vector<Zeile> zeilen(const std::vector<zahlungen::Erinnerung>& liste,
                          const Hausnamen& hausnamen);

// Subject "Tavelund: 3 Erinnerungen – 05.03.2025" (or "keine fälligen Erinnerungen").
std::string betreff(size_t anzahl, const text::Date& heute);
std::string text_teil(const std::vector<Zeile>& z);
std::string html_teil(const std::vector<Zeile>& z, std::string_view betreff);

mailer::Message nachricht_bauen(const std::vector<zahlungen::Erinnerung>& liste,
                                const Hausnamen& hausnamen, const text::Date& heute,
                                std::string_view absender, std::string_view empfaenger);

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
mailer::SmtpAccount _konto(const kern::Einstellungen& s, const Versand& v = {});
Zustellung _zustellen(const mailer::SmtpAccount& konto, const mailer::Message& msg);

// The stored form of a password ("enc1:…"), under the key of this user on this PC; the empty
// text stays empty. Also for the settings page and the guest account.
std::string passwort_schuetzen(std::string_view klar);
// The plain password of a stored value: an old unprotected one as it is, one that cannot be
// opened here (another PC) as the empty text.
std::string passwort_lesen(std::string_view gespeichert);

}  // namespace erinnerung_mail
