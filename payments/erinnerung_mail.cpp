#include "payments/erinnerung_mail.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "language/format.hpp"
#include "launcher/datenort.hpp"
#include "lib/mailer/smtp.hpp"
#include "lib/platform/secret.hpp"
#include "lib/text/unicode.hpp"

namespace erinnerung_mail {

const std::vector<std::string> WT = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

namespace {

using zahlungen::Erinnerung;

constexpr std::string_view STANDARD_SERVER = "smtp.gmail.com";
constexpr std::string_view MAIL_DOMAIN = "tavelund.local";
constexpr std::string_view FUSS =
    "Erledigen im Programm unter „Übersicht“ (Glückwunsch / Zahlungserinnerung senden, als "
    "bezahlt markieren).";
constexpr std::string_view KEINE = "Aktuell gibt es keine fälligen Erinnerungen.";

std::string zwei(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string datum_de(const text::Date& d) {
    return zwei(d.d) + "." + zwei(d.m) + "." + std::to_string(d.y);
}

std::string escape(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&#x27;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

std::string hausname(const Hausnamen& h, long long id) {
    const auto it = h.find(id);
    return it == h.end() ? "" : it->second;
}

std::string trimmen(std::string_view s) {
    return std::string(text::strip(s));
}

// The address of an address piece: inside "<…>" when there is one.
std::string adresse(const std::string& teil) {
    const size_t a = teil.rfind('<'), b = teil.rfind('>');
    if (a != std::string::npos && b != std::string::npos && b > a)
        return teil.substr(a + 1, b - a - 1);
    return teil;
}

int port_lesen(const kern::Einstellungen& s) {
    const std::string roh = kern::einstellung(s, "smtp_port");
    const std::string t = trimmen(roh);
    if (t.empty()) return 587;
    int port = 0;
    const char* ende = t.data() + t.size();
    const auto [p, ec] = std::from_chars(t.data() + (t[0] == '+' ? 1 : 0), ende, port);
    if (ec != std::errc() || p != ende)
        throw Fehler("Ungültiger SMTP-Port „" + roh + "“ – bitte eine ganze Zahl eintragen.");
    return port;
}

std::filesystem::path schluesselordner() {
    return datenort::_konfig().parent_path();
}

}  // namespace

std::string _wann(const Erinnerung& e) {
    const long t = e.tage;
    if (t < 0) return "ÜBERFÄLLIG seit " + std::to_string(-t) + (t == -1 ? " Tag" : " Tagen");
    if (t == 0) return "heute";
    if (t == 1) return "morgen";
    return "in " + std::to_string(t) + " Tagen";
}

std::string _eur(double x) {
    return i18n::fmt_num(x, 2, "de") + " €";
}

std::vector<Zeile> zeilen(const std::vector<Erinnerung>& liste, const Hausnamen& hausnamen) {
    std::vector<Zeile> out;
    out.reserve(liste.size());
    for (const Erinnerung& e : liste) {
        const std::string d = WT[e.datum.weekday()] + " " + datum_de(e.datum);
        const std::string bid = e.bid ? std::to_string(*e.bid) : "";
        Zeile z;
        if (e.art == "nebenkosten") {
            const double b = e.betrag.value_or(0.0);
            const std::string saldo = !e.zaehler ? "Zählerstände fehlen"
                                      : b > 0    ? "Rückzahlung " + _eur(b) + " an den Gast"
                                      : b < 0    ? "Nachzahlung " + _eur(-b) + " vom Gast"
                                                 : "ausgeglichen";
            z.sym = "⚡";
            z.titel = "Nebenkostenabrechnung erstellen – " + e.gast + " (Buchung #" + bid + ", " +
                      hausname(hausnamen, e.haus) + ")";
            z.wann = "abgereist " + d + " – " + saldo;
            z.rot = false;
        } else if (e.art == "geburtstag") {
            const std::string alter =
                e.alter && *e.alter != 0 ? " (wird " + std::to_string(*e.alter) + ")" : "";
            z.sym = "🎂";
            z.titel = "Geburtstag " + e.gast + alter;
            z.wann = d + " – " + _wann(e);
            z.rot = e.tage < 0;
        } else {
            const std::string& a = e.anreise;
            const std::string anreise =
                a.size() >= 10 ? a.substr(8, 2) + "." + a.substr(5, 2) + "." + a.substr(0, 4) : a;
            z.sym = "💶";
            z.titel = std::string(e.art == "anzahlung" ? "Anzahlung" : "Restzahlung") + " " +
                      _eur(e.betrag.value_or(0.0)) + " – " + e.gast + " (Buchung #" + bid + ", " +
                      hausname(hausnamen, e.haus) + ", Anreise " + anreise + ")";
            z.wann = "fällig " + d + " – " + _wann(e);
            z.rot = e.tage < 0;
        }
        out.push_back(std::move(z));
    }
    return out;
}

std::string betreff(size_t anzahl, const text::Date& heute) {
    if (anzahl == 0) return "Tavelund: keine fälligen Erinnerungen – " + datum_de(heute);
    return "Tavelund: " + std::to_string(anzahl) + " Erinnerung" + (anzahl == 1 ? "" : "en") +
           " – " + datum_de(heute);
}

std::string text_teil(const std::vector<Zeile>& z) {
    std::string t;
    if (z.empty()) {
        t += KEINE;
        t += "\n";
    } else {
        t += "Fällige Erinnerungen aus Merinta:\n\n";
        for (const Zeile& l : z) t += l.sym + " " + l.titel + "\n   " + l.wann + "\n";
    }
    t += "\n";
    t += FUSS;
    return t;
}

std::string html_teil(const std::vector<Zeile>& z, std::string_view betreff) {
    std::string h =
        "<div style='font-family:Segoe UI,Arial,sans-serif;font-size:15px;color:#1f2a2e'>"
        "<h2 style='color:#1f6f5c;margin:0 0 12px'>🏡 " +
        escape(betreff) + "</h2>";
    if (z.empty()) {
        h += "<p>" + std::string(KEINE) + "</p>";
    } else {
        h += "<table style='border-collapse:collapse'>";
        for (const Zeile& l : z)
            h += "<tr><td style='font-size:20px;padding:6px 10px 6px 0;vertical-align:top'>" +
                 l.sym + "</td><td style='padding:6px 0;border-bottom:1px solid #eee'><b>" +
                 escape(l.titel) + "</b><br><span style='color:" + (l.rot ? "#b3392f" : "#6b7a80") +
                 "'>" + escape(l.wann) + "</span></td></tr>";
        h += "</table>";
    }
    h += "<p style='color:#6b7a80;font-size:13px;margin-top:16px'>" + std::string(FUSS) +
         "</p></div>";
    return h;
}

namespace {

void koepfe(mailer::Message& m, std::string_view betreff, std::string_view absender,
            std::string_view empfaenger) {
    m.add_text("Subject", betreff);
    m.add_mailbox("From", "", absender);
    m.add_addresses("To", empfaenger);
    m.add_date();
    m.add_message_id(MAIL_DOMAIN);
}

}  // namespace

mailer::Message nachricht_bauen(const std::vector<Erinnerung>& liste, const Hausnamen& hausnamen,
                                const text::Date& heute, std::string_view absender,
                                std::string_view empfaenger) {
    const std::vector<Zeile> z = zeilen(liste, hausnamen);
    const std::string b = betreff(z.size(), heute);
    mailer::Message m;
    koepfe(m, b, absender, empfaenger);
    m.set_alternative(text_teil(z), html_teil(z, b));
    return m;
}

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

mailer::SmtpAccount _konto(const kern::Einstellungen& s, const Versand& v) {
    std::string server = trimmen(kern::einstellung(s, "smtp_server"));
    if (server.empty()) server = STANDARD_SERVER;
    const int port = port_lesen(s);
    std::string passwort = passwort_lesen(kern::einstellung(s, "smtp_passwort"));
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

std::string erreicht(std::string_view getippt, const Zustellung& z) {
    for (const std::string& t : mailer::split_addresses(getippt))
        if (std::find(z.an.begin(), z.an.end(), t) == z.an.end()) return aufzaehlen(z.an);
    return std::string(text::strip(getippt));
}

std::string mit_abgelehnten(std::string meldung, const Zustellung& z) {
    if (z.abgelehnt.empty()) return meldung;
    if (!meldung.ends_with('.') && !meldung.ends_with(".)")) meldung += '.';
    return meldung + " Vom Mail-Server nicht angenommen: " + aufzaehlen(z.abgelehnt) + ".";
}

Zustellung _zustellen(const mailer::SmtpAccount& konto, const mailer::Message& msg) {
    if (konto.user.empty() || konto.password.empty())
        throw Fehler(
            "Absender-Konto und Passwort fehlen (Einstellungen → Erinnerungen per E-Mail).");
    const std::vector<std::string> teile = mailer::split_addresses(msg.header("To"));
    std::vector<std::string> an;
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
        if (e.kind == mailer::SmtpFailure::login_refused)
            throw Fehler(
                "Anmeldung beim Mail-Server abgelehnt. Bei Gmail bitte ein App-Passwort "
                "verwenden (nicht das normale Passwort) – siehe „Gmail einrichten“.");
        throw Fehler("E-Mail konnte nicht gesendet werden: " + std::string(e.what()));
    }
}

Zustellung senden(const kern::Einstellungen& s, const mailer::Message& msg, const Versand& v) {
    return _zustellen(_konto(s, v), msg);
}

std::string passwort_schuetzen(std::string_view klar) {
    return platform::protect_secret(klar, schluesselordner());
}

std::string passwort_lesen(std::string_view gespeichert) {
    return platform::reveal_secret(gespeichert, schluesselordner());
}

}  // namespace erinnerung_mail
