/*
 * Builds mail headers and mails with an attachment, derives the SMTP account from the settings and
 * delivers finished messages. senden() chains the two halves: smtp_konto() turns the settings'
 * text into an account, then zustellen() checks it, takes the recipients from the message's own To
 * header and returns a Zustellung. erreicht() and mit_abgelehnten() turn that result into wording
 * for the user. A malformed port, missing credentials, an empty recipient list and SMTP failures
 * are reported as Fehler with a German sentence.
 */
#include "mail/versand.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/fehler.hpp"
#include "core/geheimnisse.hpp"
#include "core/kern.hpp"
#include "lib/text/unicode.hpp"

namespace versand {

namespace {

constexpr std::string_view STANDARD_SERVER = "smtp.gmail.com";
constexpr std::string_view MAIL_DOMAIN = "tavelund.local";

std::string trimmen(std::string_view s) {
    return std::string(text::strip(s));
}

// The address of an address piece: inside "<…>" when there is one.
std::string adresse(const std::string& teil) {
    // Searching from the end finds the last bracket pair, so brackets inside a display name do no
    // harm. A piece without a complete pair is returned whole.
    const size_t a = teil.rfind('<'), b = teil.rfind('>');
    if (a != std::string::npos && b != std::string::npos && b > a)
        return teil.substr(a + 1, b - a - 1);
    return teil;
}

int port_lesen(const kern::Einstellungen& s) {
    const std::string roh = kern::einstellung(s, "smtp_port");
    const std::string t = trimmen(roh);
    // A blank setting means the usual submission port, which smtp_konto() treats as not implicit
    // TLS.
    if (t.empty()) return 587;
    int port = 0;
    const char* ende = t.data() + t.size();
    // from_chars accepts no leading plus, so one is skipped here: "+465" gives 465. The whole text
    // must be consumed, which makes "587x" an error instead of 587; a lone "+" and a number too
    // large for int fail through ec.
    const auto [p, ec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), ende, port);
    if (ec != std::errc() || p != ende)
        throw Fehler("Ungültiger SMTP-Port „" + roh + "“ – bitte eine ganze Zahl eintragen.");
    return port;
}

}  // namespace

void koepfe(mailer::Message& m, std::string_view betreff, std::string_view absender,
            std::string_view empfaenger) {
    m.add_text("Subject", betreff);
    m.add_mailbox("From", "", absender);
    m.add_addresses("To", empfaenger);
    m.add_date();
    m.add_message_id(MAIL_DOMAIN);
}

// `daten` is taken by value and moved into the attachment, so a caller that moves its bytes in
// avoids a copy of the file.
mailer::Message nachricht_mit_anhang(std::string_view absender, std::string_view empfaenger,
                                     std::string_view betreff, std::string_view text,
                                     std::string daten, std::string_view dateiname,
                                     const std::pair<std::string, std::string>& mimetype) {
    mailer::Message m;
    koepfe(m, betreff, absender, empfaenger);
    m.set_mixed(text, {mailer::Attachment{.filename = std::string(dateiname),
                                          .data = std::move(daten),
                                          .type = mimetype.first,
                                          .subtype = mimetype.second}});
    return m;
}

mailer::SmtpAccount smtp_konto(const kern::Einstellungen& s, const Versand& v) {
    std::string server = trimmen(kern::einstellung(s, "smtp_server"));
    if (server.empty()) server = STANDARD_SERVER;
    const int port = port_lesen(s);
    std::string passwort = geheimnisse::passwort_lesen(kern::einstellung(s, "smtp_passwort"));
    // App passwords are often pasted in groups, so inner blanks go too: "abcd efgh" becomes
    // "abcdefgh". The unsigned char parameter matters, as isspace is undefined for negative char
    // values.
    std::erase_if(passwort, [](unsigned char c) { return std::isspace(c); });
    return {.host = server,
            .port = port,
            .implicit_tls = port == 465,
            .user = trimmen(kern::einstellung(s, "smtp_benutzer")),
            .password = passwort,
            .timeout_s = v.zeitlimit_s,
            .cancelled = [a = v.abbrechen] { return kern::A.ENDE.is_set() || (a && a()); }};
}

std::string aufzaehlen(const std::vector<std::string>& adressen) {
    std::string s;
    for (const std::string& a : adressen) s += (s.empty() ? "" : ", ") + a;
    return s;
}

// Pieces are compared as exact strings, display name included. That works because zustellen()
// reports the pieces as split from the To header, not the bare addresses.
std::string erreicht(std::string_view getippt, const Zustellung& z) {
    for (const std::string& t : mailer::split_addresses(getippt))
        if (std::find(z.an.begin(), z.an.end(), t) == z.an.end()) return aufzaehlen(z.an);
    return std::string(text::strip(getippt));
}

std::string mit_abgelehnten(std::string meldung, const Zustellung& z) {
    if (z.abgelehnt.empty()) return meldung;
    // A message ending in ".)" already closes its sentence inside the bracket and gets no second
    // full stop.
    if (!meldung.ends_with('.') && !meldung.ends_with(".)")) meldung += '.';
    return meldung + " Vom Mail-Server nicht angenommen: " + aufzaehlen(z.abgelehnt) + ".";
}

Zustellung zustellen(const mailer::SmtpAccount& konto, const mailer::Message& msg) {
    if (konto.user.empty() || konto.password.empty())
        throw Fehler(
            "Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per E-Mail).");
    const std::vector<std::string> teile = mailer::split_addresses(msg.header("To"));
    std::vector<std::string> an;
    // `an` runs parallel to `teile`: an[i] is the bare address of teile[i]. The loop after sending
    // relies on this, so neither may be filtered or sorted alone.
    for (const std::string& t : teile) an.push_back(adresse(t));
    if (an.empty()) throw Fehler("Kein Empfänger eingetragen.");
    try {
        const mailer::Delivery d = mailer::send(konto, msg.sender(), an, msg.serialize());
        Zustellung z{.an = {}, .abgelehnt = d.refused};
        for (size_t i = 0; i < teile.size(); ++i)
            if (std::find(d.accepted.begin(), d.accepted.end(), an[i]) != d.accepted.end() &&
                std::find(z.an.begin(), z.an.end(), teile[i]) == z.an.end())
                z.an.push_back(teile[i]);
        return z;
    } catch (const mailer::SmtpError& e) {
        // A refused login gets its own sentence because the user can cure it in the settings;
        // other SMTP failures pass on the library's text.
        if (e.kind == mailer::SmtpFailure::login_refused)
            throw Fehler(
                "Anmeldung beim Mail-Server abgelehnt. Bei Gmail bitte ein App-Passwort "
                "verwenden (nicht das normale Passwort) – siehe „Gmail einrichten“.");
        throw Fehler("E-Mail konnte nicht gesendet werden: " + std::string(e.what()));
    }
}

Zustellung senden(const kern::Einstellungen& s, const mailer::Message& msg, const Versand& v) {
    return zustellen(smtp_konto(s, v), msg);
}

}  // namespace versand
