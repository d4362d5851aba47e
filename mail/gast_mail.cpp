/*
 * Turns stored settings into a mail account and uses it to build, send, file and test mail to
 * guests. konfig() fills a Konto, nachricht() makes a message from it, senden() delivers that over
 * SMTP, and ablegen() puts a copy into the sent folder over IMAP. Sending and filing are separate
 * calls and fail differently: senden() throws, ablegen() returns nothing, while testen() turns
 * errors into result lines. No account or connection is kept between calls.
 */
#include "mail/gast_mail.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "core/fehler.hpp"
#include "core/geheimnisse.hpp"
#include "lib/mailer/smtp.hpp"
#include "lib/platform/clock.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "mail/gast_mail_intern.hpp"

namespace gast_mail {

namespace {

const char* const KONTO_FEHLT =
    "Mail-Konto fehlt – bitte unter Einstellungen → „E-Mail-Versand an Gäste“ eintragen.";
const char* const MESSAGE_ID_DOMAIN = "tavelund.local";

// Missing and empty are alike; blanks only are not empty.
const std::string* wert(const kern::Einstellungen& s, std::string_view key) {
    const auto it = s.find(key);
    return it == s.end() || it->second.empty() ? nullptr : &it->second;
}

std::string getrimmt(const kern::Einstellungen& s, std::string_view key) {
    const std::string* v = wert(s, key);
    return v ? std::string(text::strip(*v)) : std::string();
}

// A decimal whole number with blanks around it, else the conversion's failure naming the value.
int port(const kern::Einstellungen& s, std::string_view key, int standard) {
    const std::string* v = wert(s, key);
    // Blanks only are not missing: they get no default, leave `t` empty and throw.
    if (!v) return standard;
    const std::string_view t = text::strip(*v);
    size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    // At most nine digits after an optional sign, so the value fits stoi's int: " +587 " gives
    // 587, while "58a" and "1234567890" throw.
    bool ok = i < t.size() && t.size() - i <= 9;
    for (; ok && i < t.size(); ++i) ok = t[i] >= '0' && t[i] <= '9';
    if (!ok) throw Fehler("keine ganze Zahl: '" + *v + "'");
    return std::stoi(std::string(t));
}

// A line break would end the header and start another, so such a value is refused and not
// repaired.
void ohne_umbruch(std::string_view kopf, std::string_view wert) {
    if (wert.find_first_of("\r\n") != std::string_view::npos)
        throw Fehler("Zeilenumbruch im Kopf " + std::string(kopf) + " nicht erlaubt");
}

mailer::SmtpAccount smtp_konto(const Konto& k, long timeout_s) {
    return {.host = k.smtp,
            .port = k.smtp_port,
            .implicit_tls = k.smtp_port == 465,
            .user = k.benutzer,
            .password = k.passwort,
            .timeout_s = timeout_s,
            .cancelled = {}};
}

std::string adresse(const std::string& host, int port) {
    return host + ":" + std::to_string(port);
}

std::time_t jetzt() {
    return std::chrono::system_clock::to_time_t(platform::now());
}

// Usual names of a sent folder, in the order they are tried.
const std::vector<std::string> GESENDET_NAMEN = {"Sent",
                                                 "INBOX.Sent",
                                                 "Gesendet",
                                                 "INBOX.Gesendet",
                                                 "Gesendete Objekte",
                                                 "Gesendete Elemente",
                                                 "INBOX.Gesendete Objekte",
                                                 "Sent Items",
                                                 "Sent Messages",
                                                 "Verzonden items"};

}  // namespace

// Of the fields that konfig() fills, passwort alone is left out, so the JSON carries no password.
nlohmann::ordered_json vorlage_json(const Konto& k) {
    return {
        {"absender", k.absender},   {"name", k.name}, {"benutzer", k.benutzer},   {"smtp", k.smtp},
        {"smtp_port", k.smtp_port}, {"imap", k.imap}, {"imap_port", k.imap_port}, {"bcc", k.bcc}};
}

Konto konfig(const kern::Einstellungen& s) {
    Konto k;
    k.absender = getrimmt(s, "gast_absender");
    // The key is chosen by wert(), so a sender name of blanks only still wins over vermieter_name
    // and gives an empty name.
    k.name = getrimmt(s, wert(s, "gast_absender_name") ? "gast_absender_name" : "vermieter_name");
    k.benutzer = getrimmt(s, "gast_benutzer");
    const std::string* pw = wert(s, "gast_passwort");
    k.passwort = pw ? text::stripped(geheimnisse::passwort_lesen(*pw)) : "";
    k.smtp = getrimmt(s, "gast_smtp_server");
    k.smtp_port = port(s, "gast_smtp_port", 465);
    k.imap = getrimmt(s, "gast_imap_server");
    k.imap_port = port(s, "gast_imap_port", 993);
    k.bcc = getrimmt(s, "gast_bcc");
    return k;
}

// IMAP server and blind copy are not required, since sending works without them. A malformed port
// throws, as in konfig().
bool bereit(const kern::Einstellungen& s) {
    const Konto k = konfig(s);
    return !k.absender.empty() && !k.benutzer.empty() && !k.passwort.empty() && !k.smtp.empty();
}

// An exception, such as the one for a port that is no number, counts as not ready, so callers need
// no error handling.
bool anzeige_bereit(const kern::Einstellungen& s) noexcept {
    try {
        return bereit(s);
    } catch (...) {
        return false;
    }
}

mailer::Message nachricht(const Konto& k, std::string_view an, std::string_view cc,
                          std::string_view betreff, std::string_view text,
                          const std::vector<Anhang>& anhaenge) {
    ohne_umbruch("Subject", betreff);
    ohne_umbruch("From", k.name);
    ohne_umbruch("From", k.absender);
    ohne_umbruch("To", an);
    ohne_umbruch("Cc", cc);
    mailer::Message m;
    m.add_text("Subject", betreff);
    m.add_mailbox("From", k.name, k.absender);
    m.add_addresses("To", an);
    // k.bcc goes into no header; senden() adds it to the recipients only.
    if (!cc.empty()) m.add_addresses("Cc", cc);
    m.add_mailbox("Reply-To", "", k.absender);
    m.add_date();
    // The domain is what follows the last '@'. A sender without one is used whole; one that ends
    // in '@', or is empty, leaves nothing and takes the fallback.
    const size_t at = k.absender.rfind('@');
    const std::string domain = at == std::string::npos ? k.absender : k.absender.substr(at + 1);
    m.add_message_id(domain.empty() ? MESSAGE_ID_DOMAIN : domain);
    std::vector<mailer::Attachment> teile;
    for (const auto& [datei, bytes] : anhaenge)
        teile.push_back({datei, bytes, "application", "pdf"});
    m.set_mixed(text, teile);
    return m;
}

// Blind copies come last and duplicates stay. senden() relies on this order: the list without
// blind copies is the beginning of the list with them.
std::vector<std::string> empfaenger(const mailer::Message& msg, std::string_view bcc) {
    std::vector<std::string> r = mailer::split_addresses(msg.header("To"));
    for (auto& a : mailer::split_addresses(msg.header("Cc"))) r.push_back(std::move(a));
    if (!bcc.empty())
        for (auto& a : mailer::split_addresses(bcc)) r.push_back(std::move(a));
    return r;
}

Zustellung senden(const Konto& k, const mailer::Message& msg, long timeout_s) {
    if (k.benutzer.empty() || k.passwort.empty() || k.smtp.empty()) throw Fehler(KONTO_FEHLT);
    // a copy to the landlord alone is no mail to the guest
    const std::vector<std::string> sichtbar = empfaenger(msg, "");
    if (sichtbar.empty()) throw Fehler("Kein Empfänger angegeben.");
    const std::vector<std::string> an = empfaenger(msg, k.bcc);
    try {
        // With one To, one Cc and one blind copy, `an` has three entries and sichtbar.size() is 2,
        // the position where the blind copies begin.
        const mailer::Delivery d = mailer::send(smtp_konto(k, timeout_s), k.absender, an,
                                                msg.serialize(true), sichtbar.size());
        Zustellung z{.an = {}, .abgelehnt = d.refused};
        // Only To and Cc addresses are reported as reached, in header order and once each; an
        // accepted blind copy is left out unless its address is visible too.
        for (const std::string& a : sichtbar)
            if (std::find(d.accepted.begin(), d.accepted.end(), a) != d.accepted.end() &&
                std::find(z.an.begin(), z.an.end(), a) == z.an.end())
                z.an.push_back(a);
        return z;
    } catch (const mailer::SmtpError& e) {
        // Whatever the kind, the result is a Fehler with the SmtpError nested inside, so the cause
        // is kept. Other exception types pass through unchanged.
        switch (e.kind) {
            case mailer::SmtpFailure::login_refused:
                std::throw_with_nested(Fehler(
                    "Anmeldung beim Postausgangsserver abgelehnt – Benutzername/Passwort prüfen."));
            case mailer::SmtpFailure::rcpt_refused: {
                std::string liste;
                for (const auto& a : e.refused) liste += (liste.empty() ? "" : ", ") + a;
                std::throw_with_nested(Fehler("Empfängeradresse abgelehnt: " + liste));
            }
            case mailer::SmtpFailure::other:
                break;
        }
        std::throw_with_nested(
            Fehler(std::string("E-Mail konnte nicht gesendet werden: ") + e.what()));
    }
}

// A folder flagged \Sent wins at once, whatever its name. Without one, the known names are tried
// in their own order, so "Sent" beats "Gesendet" even when the server lists it later. Letter case
// must match.
std::optional<std::string> gesendet_aus_liste(const std::vector<std::string>& daten) {
    static const text::Regex LIST_ZEILE(
        R"re(\((?P<flags>[^)]*)\)\s+"?(?P<trenner>[^" ]*)"?\s+(?P<name>.+)$)re");
    std::vector<std::string> gesehen;
    for (const std::string& roh : daten) {
        const std::string zeile = text::valid_utf8(roh);
        const auto m = LIST_ZEILE.match(zeile);
        if (!m) continue;
        // A line such as (\HasNoChildren) "/" "Gesendet" gives that flag, the separator / and the
        // name still with its closing quote, so quotes are stripped from both ends.
        std::string_view name = text::strip(m->group("name"));
        while (!name.empty() && name.front() == '"') name.remove_prefix(1);
        while (!name.empty() && name.back() == '"') name.remove_suffix(1);
        if (m->group("flags").find("\\Sent") != std::string_view::npos) return std::string(name);
        gesehen.emplace_back(name);
    }
    for (const auto& n : GESENDET_NAMEN)
        for (const auto& g : gesehen)
            if (g == n) return n;
    return std::nullopt;
}

namespace {

// The sent folder of a logged-in session, or nothing. Network failures pass on.
std::optional<std::string> gesendet_ordner(mailer::ImapSession& imap) {
    return gesendet_aus_liste(imap.list_all());
}

}  // namespace

// Gives the folder name once the server has accepted the copy. Without an IMAP server nothing is
// tried, and a failed login or listing gives nothing instead of an exception.
std::optional<std::string> ablegen(const Konto& k, const mailer::Message& msg, long timeout_s) {
    if (k.imap.empty()) return std::nullopt;
    try {
        mailer::ImapSession imap(k.imap, k.imap_port, timeout_s);
        imap.login(k.benutzer, k.passwort);
        std::string ordner = gesendet_ordner(imap).value_or("");
        if (ordner.empty()) ordner = "Sent";
        // a server that has the folder already refuses; the copy goes in all the same
        if (ordner == "Sent") imap.create("Sent");
        // The quotes are needed for names with spaces, such as "Sent Items"; \Seen files the copy
        // as already read.
        if (!imap.append("\"" + ordner + "\"", "(\\Seen)", jetzt(), msg.serialize(true)).ok())
            return std::nullopt;
        imap.logout();
        return ordner;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The two logins are tried independently: a failed SMTP test still lets the IMAP test run, and
// each server tried gives one line.
std::vector<std::pair<bool, std::string>> testen(const Konto& k, long timeout_s) {
    std::vector<std::pair<bool, std::string>> r;
    const std::string smtp = "Postausgang (SMTP) " + adresse(k.smtp, k.smtp_port) + " – ";
    try {
        mailer::login_test(smtp_konto(k, timeout_s));
        r.emplace_back(true, smtp + "Anmeldung erfolgreich.");
    } catch (const std::exception& e) {
        r.emplace_back(false, smtp + "Fehler: " + e.what());
    }
    if (k.imap.empty()) return r;
    const std::string imap = "Posteingang (IMAP) " + adresse(k.imap, k.imap_port) + " – ";
    try {
        mailer::ImapSession s(k.imap, k.imap_port, timeout_s);
        s.login(k.benutzer, k.passwort);
        std::string ordner = gesendet_ordner(s).value_or("");
        s.logout();
        // The test itself creates no folder; the text announces what ablegen() does when it finds
        // none.
        if (ordner.empty()) ordner = "Sent (wird angelegt)";
        r.emplace_back(true,
                       imap + "Anmeldung erfolgreich, Ordner für gesendete Mails: " + ordner + ".");
    } catch (const std::exception& e) {
        r.emplace_back(false, imap + "Fehler: " + e.what());
    }
    return r;
}

}  // namespace gast_mail
