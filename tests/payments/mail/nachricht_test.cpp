// The reminder mail's texts and the MIME message as a mail reader sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mail/versand.hpp"
#include "payments/erinnerung_mail_intern.hpp"
#include "tests/hilfe/mailserver.hpp"

using erinnerung_mail::Zeile;
using zahlungen::Erinnerung;

namespace {

// Shortens the dates in the tables below; the order is year, month, day.
text::Date tag(int y, int m, int d) {
    return {y, m, d};
}

// A payment entry seen from 15.06.2025. Date and day count come from the same number, so they
// cannot contradict each other: tage = -3 gives 12.06.2025, and a negative count lies in the past.
Erinnerung zahlung(std::string art, long tage, double betrag, long long haus = 1) {
    Erinnerung e;
    e.art = std::move(art);
    e.datum = tag(2025, 6, 15).plus_days(tage);
    e.tage = tage;
    e.gast = "Jansen";
    e.bid = 8;
    e.betrag = betrag;
    e.haus = haus;
    e.anreise = "2025-07-01";
    return e;
}

// The date is the departure, always ten days back, so 05.06.2025. Without a saldo there are no
// meter readings either: zaehler becomes false and the amount stays empty, which is different from
// a saldo of 0.
Erinnerung nebenkosten(std::optional<double> saldo, long long haus = 1) {
    Erinnerung e = zahlung("nebenkosten", -10, 0, haus);
    e.betrag = saldo;
    e.zaehler = saldo.has_value();
    return e;
}

// House, booking number and amount keep their defaults, because the birthday line shows none of
// them. An empty alter stands for an unknown age.
Erinnerung geburtstag(long tage, std::optional<int> alter, std::string gast = "Eva") {
    Erinnerung e;
    e.art = "geburtstag";
    e.datum = tag(2025, 6, 15).plus_days(tage);
    e.tage = tage;
    e.gast = std::move(gast);
    e.alter = alter;
    return e;
}

// Only house 1 has a name. The houses 2 and 9 used below are missing on purpose, to show that the
// line then keeps an empty place, as in "(Buchung #8, )".
const erinnerung_mail::Hausnamen HAEUSER = {{1, "Möwe"}};

// The three entries of the examples below: a guest name that HTML must escape, a house
// missing from the names.
std::vector<Erinnerung> drei() {
    // A positive saldo is money the guest gets back, so this entry reads "Rückzahlung 12,50 €".
    Erinnerung nk = nebenkosten(12.5);
    nk.gast = "<Jansen & Zoon>";
    nk.bid = 7;
    Erinnerung an = zahlung("anzahlung", -3, 1234.5, 2);
    an.gast = "<Jansen & Zoon>";
    return {nk, an, geburtstag(2, 40, "Eva O'Neil")};
}

}  // namespace

// The wording depends on the day count alone. The singular needs its own case at -1, and 0 and 1
// have words of their own, so "in … Tagen" starts at 2.
TEST(ErinnerungMail, Wann) {
    const std::vector<std::pair<long, std::string>> faelle = {
        {-5, "ÜBERFÄLLIG seit 5 Tagen"},
        {-1, "ÜBERFÄLLIG seit 1 Tag"},
        {0, "heute"},
        {1, "morgen"},
        {4, "in 4 Tagen"},
        {2, "in 2 Tagen"},
    };
    for (const auto& [t, w] : faelle)
        EXPECT_EQ(erinnerung_mail::wann_text(zahlung("rest", t, 1)), w);
}

// Rounding follows the stored binary value, not the decimal one in the source: 0.015 and 2.675 lie
// slightly below the half as doubles and come out as 0,01 and 2,67. With 999.995 the rounding
// carries into a new digit, and the thousands dot has to appear as well.
TEST(ErinnerungMail, Eur) {
    const std::vector<std::pair<double, std::string>> faelle = {
        {1234.5, "1.234,50 €"},          {0.015, "0,01 €"}, {2.675, "2,67 €"},
        {1234567.891, "1.234.567,89 €"}, {0, "0,00 €"},     {-12.5, "-12,50 €"},
        {999.995, "1.000,00 €"},
    };
    for (const auto& [x, t] : faelle) EXPECT_EQ(erinnerung_mail::eur_text(x), t) << x;
}

// Each entry becomes one Zeile with symbol, title, time text and the flag rot, which the HTML part
// turns into the red colour.
TEST(ErinnerungMail, Zeilen) {
    struct Fall {
        Erinnerung e;
        Zeile z;
    };
    // The sign of the saldo picks the words and is not printed: 12.5 is a "Rückzahlung", -12.5 a
    // "Nachzahlung", both with 12,50 €. Only the overdue payment is rot; a cost statement ten days
    // after departure is not. An age of 0 is treated like an unknown one, so no "wird 0" appears.
    const std::vector<Fall> faelle = {
        {nebenkosten(12.5),
         {"⚡", "Nebenkostenabrechnung erstellen – Jansen (Buchung #8, Möwe)",
          "abgereist Do 05.06.2025 – Rückzahlung 12,50 € an den Gast", false}},
        {nebenkosten(-12.5),
         {"⚡", "Nebenkostenabrechnung erstellen – Jansen (Buchung #8, Möwe)",
          "abgereist Do 05.06.2025 – Nachzahlung 12,50 € vom Gast", false}},
        {nebenkosten(0.0),
         {"⚡", "Nebenkostenabrechnung erstellen – Jansen (Buchung #8, Möwe)",
          "abgereist Do 05.06.2025 – ausgeglichen", false}},
        {nebenkosten(std::nullopt, 9),
         {"⚡", "Nebenkostenabrechnung erstellen – Jansen (Buchung #8, )",
          "abgereist Do 05.06.2025 – Zählerstände fehlen", false}},
        {zahlung("anzahlung", -1, 300),
         {"💶", "Anzahlung 300,00 € – Jansen (Buchung #8, Möwe, Anreise 01.07.2025)",
          "fällig Sa 14.06.2025 – ÜBERFÄLLIG seit 1 Tag", true}},
        {zahlung("rest", 0, 1234.5, 9),
         {"💶", "Restzahlung 1.234,50 € – Jansen (Buchung #8, , Anreise 01.07.2025)",
          "fällig So 15.06.2025 – heute", false}},
        {geburtstag(2, 40), {"🎂", "Geburtstag Eva (wird 40)", "Di 17.06.2025 – in 2 Tagen", false}},
        {geburtstag(0, std::nullopt), {"🎂", "Geburtstag Eva", "So 15.06.2025 – heute", false}},
        {geburtstag(1, 0), {"🎂", "Geburtstag Eva", "Mo 16.06.2025 – morgen", false}},
    };
    for (const Fall& f : faelle) {
        const auto z = erinnerung_mail::zeilen({f.e}, HAEUSER);
        // Stops here if the count is wrong, since the lines below read z[0].
        ASSERT_EQ(z.size(), 1u);
        EXPECT_EQ(z[0].sym, f.z.sym) << f.z.titel;
        EXPECT_EQ(z[0].titel, f.z.titel);
        EXPECT_EQ(z[0].wann, f.z.wann) << f.z.titel;
        EXPECT_EQ(z[0].rot, f.z.rot) << f.z.titel;
    }
    // the given order, not sorted again
    const auto z = erinnerung_mail::zeilen({geburtstag(2, 1), nebenkosten(1.0)}, HAEUSER);
    // The birthday lies two days ahead and the cost statement ten days back, so sorting by date
    // would swap the two.
    EXPECT_EQ(z[0].sym, "🎂");
    EXPECT_EQ(z[1].sym, "⚡");
}

// With no entries both parts still say so in a sentence and keep the closing hint. The date
// 05.03.2025 also pins the leading zeros of day and month.
TEST(ErinnerungMail, TexteOhneEintraege) {
    const auto z = erinnerung_mail::zeilen({}, HAEUSER);
    const std::string b = erinnerung_mail::betreff(0, tag(2025, 3, 5));
    EXPECT_EQ(b, "Tavelund: keine fälligen Erinnerungen – 05.03.2025");
    // The subject has three forms: no number for 0, the singular for 1, and the plural from there
    // on.
    EXPECT_EQ(erinnerung_mail::betreff(1, tag(2025, 3, 5)), "Tavelund: 1 Erinnerung – 05.03.2025");
    EXPECT_EQ(erinnerung_mail::betreff(3, tag(2025, 3, 5)),
              "Tavelund: 3 Erinnerungen – 05.03.2025");
    EXPECT_EQ(erinnerung_mail::text_teil(z),
              "Aktuell gibt es keine fälligen Erinnerungen.\n\nErledigen im Programm unter "
              "„Übersicht“ (Glückwunsch / Zahlungserinnerung senden, als bezahlt markieren).");
    // The finished subject is handed in and reused as the heading. For an empty list a paragraph
    // takes the place of the table.
    EXPECT_EQ(erinnerung_mail::html_teil(z, b),
              "<div style='font-family:Segoe UI,Arial,sans-serif;font-size:15px;color:#1f2a2e'>"
              "<h2 style='color:#1f6f5c;margin:0 0 12px'>🏡 Tavelund: keine fälligen "
              "Erinnerungen – 05.03.2025</h2><p>Aktuell gibt es keine fälligen "
              "Erinnerungen.</p><p style='color:#6b7a80;font-size:13px;margin-top:16px'>Erledigen "
              "im Programm unter „Übersicht“ (Glückwunsch / Zahlungserinnerung senden, als "
              "bezahlt markieren).</p></div>");
}

// The same three lines go into both parts. The text part keeps the guest name as typed, the HTML
// part escapes it.
TEST(ErinnerungMail, TexteMitDreiEintraegen) {
    const auto z = erinnerung_mail::zeilen(drei(), HAEUSER);
    const std::string b = erinnerung_mail::betreff(z.size(), tag(2025, 6, 15));
    // Each entry takes two lines, the second indented by three blanks. The unnamed house 2 leaves
    // ", ," in the deposit line.
    EXPECT_EQ(erinnerung_mail::text_teil(z),
              "Fällige Erinnerungen aus Merinta:\n"
              "\n"
              "⚡ Nebenkostenabrechnung erstellen – <Jansen & Zoon> (Buchung #7, Möwe)\n"
              "   abgereist Do 05.06.2025 – Rückzahlung 12,50 € an den Gast\n"
              "💶 Anzahlung 1.234,50 € – <Jansen & Zoon> (Buchung #8, , Anreise 01.07.2025)\n"
              "   fällig Do 12.06.2025 – ÜBERFÄLLIG seit 3 Tagen\n"
              "🎂 Geburtstag Eva O'Neil (wird 40)\n"
              "   Di 17.06.2025 – in 2 Tagen\n"
              "\n"
              "Erledigen im Programm unter „Übersicht“ (Glückwunsch / Zahlungserinnerung "
              "senden, als bezahlt markieren).");
    // The start of a table row, the same for each entry. The symbol stands between zelle1 and
    // zelle2, and the title follows in bold.
    const std::string zelle1 =
        "<tr><td style='font-size:20px;padding:6px 10px 6px 0;"
        "vertical-align:top'>";
    const std::string zelle2 = "</td><td style='padding:6px 0;border-bottom:1px solid #eee'><b>";
    // Besides the angle brackets and the ampersand, the apostrophe is escaped too: "O'Neil"
    // becomes "O&#x27;Neil". Only the overdue deposit gets the red #b3392f, the other two time
    // texts stay grey.
    EXPECT_EQ(erinnerung_mail::html_teil(z, b),
              "<div style='font-family:Segoe UI,Arial,sans-serif;font-size:15px;color:#1f2a2e'>"
              "<h2 style='color:#1f6f5c;margin:0 0 12px'>🏡 Tavelund: 3 Erinnerungen – "
              "15.06.2025</h2><table style='border-collapse:collapse'>" +
                  zelle1 + "⚡" + zelle2 +
                  "Nebenkostenabrechnung erstellen – &lt;Jansen &amp; Zoon&gt; (Buchung #7, "
                  "Möwe)</b><br><span style='color:#6b7a80'>abgereist Do 05.06.2025 – "
                  "Rückzahlung 12,50 € an den Gast</span></td></tr>" +
                  zelle1 + "💶" + zelle2 +
                  "Anzahlung 1.234,50 € – &lt;Jansen &amp; Zoon&gt; (Buchung #8, , Anreise "
                  "01.07.2025)</b><br><span style='color:#b3392f'>fällig Do 12.06.2025 – "
                  "ÜBERFÄLLIG seit 3 Tagen</span></td></tr>" +
                  zelle1 + "🎂" + zelle2 +
                  "Geburtstag Eva O&#x27;Neil (wird 40)</b><br><span "
                  "style='color:#6b7a80'>Di 17.06.2025 – in 2 Tagen</span></td></tr></table>"
                  "<p style='color:#6b7a80;font-size:13px;margin-top:16px'>Erledigen im "
                  "Programm unter „Übersicht“ (Glückwunsch / Zahlungserinnerung senden, als "
                  "bezahlt markieren).</p></div>");
}

namespace {

// A mail reader's view of a message: headers decoded, then per leaf part its type, charset,
// file name and decoded content (text with LF line ends, bytes as hex).
const char* LESER = R"(
import sys, email, email.policy, re
raw = sys.stdin.buffer.read()
lines = raw.split(b"\r\n")
assert lines[-1] == b"", "message ends with CRLF"
assert all(b"\n" not in l and b"\r" not in l for l in lines), "bare line ends"
assert max(len(l) for l in lines) <= 998, "line too long"
m = email.message_from_bytes(raw, policy=email.policy.default)
print("KOEPFE", [k for k in m.keys()])
for k in ("Subject", "From", "To"):
    print(k, str(m[k]))
print("Date", bool(re.match(r"^\w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}$", m["Date"])))
print("Message-ID", bool(re.match(r"^<[^@<>\s]+@tavelund\.local>$", m["Message-ID"])))
print("Typ", m.get_content_type())
for p in m.walk():
    if p.is_multipart():
        continue
    print("TEIL", p.get_content_type(), p.get_content_charset(), p.get_filename(),
          p.get_content_disposition())
    c = p.get_content()
    print(c.replace("\r\n", "\n") if isinstance(c, str) else c.hex())
    print("ENDE")
)";

// The script checks the raw bytes before it prints anything: CRLF line ends throughout and at most
// 998 bytes a line, the limit of the mail format. A message that breaks this therefore yields no
// output that could match.
std::string lesen(const mailer::Message& m) {
    return testhilfe::python_mit(LESER, m.serialize());
}

}  // namespace

// The plain text comes before the HTML, since readers of multipart/alternative prefer the last
// part they can show. Date and Message-ID change with each run, so only their form is tested.
TEST(ErinnerungMail, NachrichtWieEinLeserSieSieht) {
    const auto liste = drei();
    const auto m = erinnerung_mail::nachricht_bauen(
        liste, HAEUSER, tag(2025, 6, 15), "vermieter@example.org", "Chef <chef@example.org>");
    // The expected parts come from the same functions the message is built with. Their exact
    // wording is pinned in the tests above; here it only matters that they survive encoding and
    // decoding.
    const auto z = erinnerung_mail::zeilen(liste, HAEUSER);
    const std::string b = "Tavelund: 3 Erinnerungen – 15.06.2025";
    EXPECT_EQ(lesen(m),
              "KOEPFE ['Subject', 'From', 'To', 'Date', 'Message-ID', "
              "'MIME-Version', 'Content-Type']\n"
              "Subject " +
                  b +
                  "\nFrom vermieter@example.org\n"
                  "To Chef <chef@example.org>\nDate True\nMessage-ID True\n"
                  "Typ multipart/alternative\n"
                  "TEIL text/plain utf-8 None None\n" +
                  erinnerung_mail::text_teil(z) + "\nENDE\n" + "TEIL text/html utf-8 None None\n" +
                  erinnerung_mail::html_teil(z, b) + "\nENDE\n");
    // non-ASCII header text travels as encoded words, the raw message is ASCII
    const std::string roh = m.serialize();
    // Subject is the first header and From the second. Cutting at "\r\nFrom:" and not at the first
    // line end keeps a subject that is folded over several lines whole.
    const std::string subject = roh.substr(0, roh.find("\r\nFrom:"));
    EXPECT_NE(subject.find("=?UTF-8?"), std::string::npos) << subject;
    // Where char is signed, bytes from 0x80 up are negative, so this one comparison rules out both
    // non-ASCII bytes and NUL.
    EXPECT_TRUE(std::all_of(roh.begin(), roh.end(), [](char c) { return c > 0; }));
}

TEST(ErinnerungMail, NachrichtMitAnhang) {
    // The length is given because the content holds a NUL byte, at which a plain C string would
    // end. It counts 9 bytes up to the line end, 3 special ones and 5 for " ende", so 17.
    const std::string pdf("%PDF-1.4\n\0\xff\x01 ende", 17);
    const auto m = versand::nachricht_mit_anhang("vermieter@example.org", "putz@example.org",
                                                 "Putzplan KW 24 – Möwe", "Hallo,\nanbei.", pdf,
                                                 "putzplan_kw24.pdf");
    std::string hex;
    // The script prints binary parts as hex, so the same form is built here. The unsigned type
    // matters: 0xff gives the indexes 15 and 15, while a negative char would index before the
    // table.
    for (const unsigned char c : pdf) {
        const char* z = "0123456789abcdef";
        hex += z[c >> 4];
        hex += z[c & 15];
    }
    // With an attachment the type is multipart/mixed. The PDF has no charset but a file name and
    // the disposition "attachment", and its bytes must return exactly, including NUL and 0xff.
    EXPECT_EQ(lesen(m),
              "KOEPFE ['Subject', 'From', 'To', 'Date', 'Message-ID', "
              "'MIME-Version', 'Content-Type']\n"
              "Subject Putzplan KW 24 – Möwe\nFrom vermieter@example.org\n"
              "To putz@example.org\nDate True\nMessage-ID True\n"
              "Typ multipart/mixed\n"
              "TEIL text/plain utf-8 None None\nHallo,\nanbei.\nENDE\n"
              "TEIL application/pdf None putzplan_kw24.pdf attachment\n" +
                  hex + "\nENDE\n");
}
