#pragma once
// The guest-mail account: its record from the settings, the guest mail message, sending over
// SMTP, the copy in the account's sent folder over IMAP and the login test. No state: callers
// build the record from fresh settings on every request.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/einstellungen.hpp"
#include "core/kern_fwd.hpp"
#include "lib/mailer/imap.hpp"
#include "lib/mailer/message.hpp"
#include "mail/versand.hpp"

namespace gast_mail {

struct Konto {
    std::string absender;
    std::string name;
    std::string benutzer;
    std::string passwort;
    std::string smtp;
    int smtp_port = 465;
    std::string imap;
    int imap_port = 993;
    std::string bcc;
};

// The record for a page template (`k`); the password never goes there.
nlohmann::ordered_json vorlage_json(const Konto& k);

// Throws Fehler with the conversion's own text (naming the value) when a port setting is not
// a whole number.
Konto konfig(const kern::Einstellungen& s);
// Sender, login, password and SMTP host all set. Fails like konfig.
bool bereit(const kern::Einstellungen& s);
// For pages that only show whether mail can go out: an unusable port counts as not ready.
bool anzeige_bereit(const kern::Einstellungen& s) noexcept;

// (file name, bytes), sent as application/pdf whatever the name.
using Anhang = std::pair<std::string, std::string>;

// Headers Subject, From, To, Cc (when set), Reply-To, Date, Message-ID; the text, then the
// attachments. A header value with a line break throws Fehler (no message is built).
mailer::Message nachricht(const Konto& k, std::string_view an, std::string_view cc,
                          std::string_view betreff, std::string_view text,
                          const std::vector<Anhang>& anhaenge);

// Sends over SMTP (implicit TLS on 465, STARTTLS elsewhere). Throws Fehler with a German
// sentence, the transport's failure nested in it. The mail counts as sent only when the server
// accepts a recipient of To or Cc: a message without one is refused before connecting, and one
// whose visible recipients are all refused is not transmitted, not even to `bcc`. The result
// names the accepted pieces of To and Cc and every refused address.
using Zustellung = versand::Zustellung;
Zustellung senden(const Konto& k, const mailer::Message& msg, long timeout_s = 30);

// Files the sent message into the sent folder, marked read; the folder's name, or nothing when
// no IMAP host is set or anything failed. Never throws.
std::optional<std::string> ablegen(const Konto& k, const mailer::Message& msg, long timeout_s = 30);

// One (success, text) for the SMTP login, then one for IMAP when a host is set.
std::vector<std::pair<bool, std::string>> testen(const Konto& k, long timeout_s = 20);

}  // namespace gast_mail
