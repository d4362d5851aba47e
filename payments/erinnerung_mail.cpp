/*
 * Turns the list of due reminders into one mail with a plain text and an HTML version.
 * nachricht_bauen() has zeilen() word each reminder once as a Zeile, then derives the subject, the
 * text and the HTML from those same rows, so both versions say the same. The rows hold raw text;
 * escaping happens only when html_teil() writes them. The wording is German throughout, whatever
 * language the guest has.
 */
#include "payments/erinnerung_mail.hpp"

#include "language/format.hpp"
#include "mail/versand.hpp"
#include "payments/erinnerung_mail_intern.hpp"

namespace erinnerung_mail {

namespace {

// Weekday abbreviations, Monday first.
const std::vector<std::string> WT = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

using zahlungen::Erinnerung;

// Closes both versions, also when nothing is due. It goes into the HTML unescaped, as does KEINE,
// so neither may contain markup characters.
constexpr std::string_view FUSS =
    "Erledigen im Programm unter „Übersicht“ (Glückwunsch / Zahlungserinnerung senden, als "
    "bezahlt markieren).";
constexpr std::string_view KEINE = "Aktuell gibt es keine fälligen Erinnerungen.";

// Works in a single pass over the input, so the ampersands it writes are not escaped again. The
// characters it replaces are all ASCII, and the bytes of UTF-8 umlauts pass through unchanged.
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

// An unknown house gives an empty name, so a gap in the map leaves a blank in the title and does
// not stop the mail.
std::string hausname(const Hausnamen& h, long long id) {
    const auto it = h.find(id);
    return it == h.end() ? "" : it->second;
}

}  // namespace

std::string wann_text(const Erinnerung& e) {
    const long t = e.tage;
    // -1 gives "seit 1 Tag", -5 gives "seit 5 Tagen". The last line needs no singular, as 1 is
    // already "morgen".
    if (t < 0) return "ÜBERFÄLLIG seit " + std::to_string(-t) + (t == -1 ? " Tag" : " Tagen");
    if (t == 0) return "heute";
    if (t == 1) return "morgen";
    return "in " + std::to_string(t) + " Tagen";
}

std::string eur_text(double x) {
    return i18n::fmt_num(x, 2, "de") + " €";
}

std::vector<Zeile> zeilen(const std::vector<Erinnerung>& liste, const Hausnamen& hausnamen) {
    std::vector<Zeile> out;
    out.reserve(liste.size());
    for (const Erinnerung& e : liste) {
        // WT begins with Monday, so weekday() must return 0 for Monday. 5 March 2025 becomes "Mi
        // 05.03.2025".
        const std::string d = WT[e.datum.weekday()] + " " + i18n::fmt_date(e.datum);
        const std::string bid = e.bid ? std::to_string(*e.bid) : "";
        Zeile z;
        if (e.art == "nebenkosten") {
            const double b = e.betrag.value_or(0.0);
            // The missing meter readings are tested first: the amount is then absent and counts as
            // 0, which would otherwise read as settled. A positive balance goes back to the guest;
            // -12.5 becomes "Nachzahlung 12,50 € vom Gast", the sign being carried by the word.
            const std::string saldo = !e.zaehler ? "Zählerstände fehlen"
                                      : b > 0    ? "Rückzahlung " + eur_text(b) + " an den Gast"
                                      : b < 0    ? "Nachzahlung " + eur_text(-b) + " vom Gast"
                                                 : "ausgeglichen";
            z.sym = "⚡";
            z.titel = "Nebenkostenabrechnung erstellen – " + e.gast + " (Buchung #" + bid + ", " +
                      hausname(hausnamen, e.haus) + ")";
            z.wann = "abgereist " + d + " – " + saldo;
            // The date here is the departure, not a deadline, so a past one does not make the
            // entry overdue.
            z.rot = false;
        } else if (e.art == "geburtstag") {
            // A missing age and an age of 0 both leave the bracket out.
            const std::string alter =
                e.alter && *e.alter != 0 ? " (wird " + std::to_string(*e.alter) + ")" : "";
            z.sym = "🎂";
            z.titel = "Geburtstag " + e.gast + alter;
            z.wann = d + " – " + wann_text(e);
            z.rot = e.tage < 0;
        } else {
            const std::string& a = e.anreise;
            // Only the first ten characters are parsed, so a time after the date is ignored. A
            // value that is too short or no valid date is shown as stored.
            const auto tag = a.size() >= 10 ? text::Date::parse_iso(a.substr(0, 10)) : std::nullopt;
            const std::string anreise = tag ? i18n::fmt_date(*tag) : a;
            z.sym = "💶";
            // Every kind not handled above lands in this branch, and whatever is not "anzahlung"
            // is worded as the rest payment.
            z.titel = std::string(e.art == "anzahlung" ? "Anzahlung" : "Restzahlung") + " " +
                      eur_text(e.betrag.value_or(0.0)) + " – " + e.gast + " (Buchung #" + bid +
                      ", " + hausname(hausnamen, e.haus) + ", Anreise " + anreise + ")";
            z.wann = "fällig " + d + " – " + wann_text(e);
            z.rot = e.tage < 0;
        }
        out.push_back(std::move(z));
    }
    return out;
}

std::string betreff(size_t anzahl, const text::Date& heute) {
    if (anzahl == 0) return "Tavelund: keine fälligen Erinnerungen – " + i18n::fmt_date(heute);
    return "Tavelund: " + std::to_string(anzahl) + " Erinnerung" + (anzahl == 1 ? "" : "en") +
           " – " + i18n::fmt_date(heute);
}

std::string text_teil(const std::vector<Zeile>& z) {
    std::string t;
    if (z.empty()) {
        t += KEINE;
        t += "\n";
    } else {
        t += "Fällige Erinnerungen aus Merinta:\n\n";
        // The second line is indented by three blanks to stand beneath the title. Nothing is
        // escaped, as this is plain text.
        for (const Zeile& l : z) t += l.sym + " " + l.titel + "\n   " + l.wann + "\n";
    }
    t += "\n";
    t += FUSS;
    return t;
}

// Titles and times carry guest and house names and are therefore escaped; the symbol is inserted
// as it is, since zeilen() sets it from fixed literals. Styles stand on the elements because many
// mail programs drop style sheets.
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

mailer::Message nachricht_bauen(const std::vector<Erinnerung>& liste, const Hausnamen& hausnamen,
                                const text::Date& heute, std::string_view absender,
                                std::string_view empfaenger) {
    const std::vector<Zeile> z = zeilen(liste, hausnamen);
    // The count comes from the rows, one per reminder, and the finished subject also serves as the
    // HTML heading.
    const std::string b = betreff(z.size(), heute);
    mailer::Message m;
    versand::koepfe(m, b, absender, empfaenger);
    m.set_alternative(text_teil(z), html_teil(z, b));
    return m;
}

}  // namespace erinnerung_mail
