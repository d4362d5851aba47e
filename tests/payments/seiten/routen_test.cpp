// Recording and deleting part payments and setting paid marks through HTTP.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "tests/payments/hilfe.hpp"
#include "tests/payments/seiten/server.hpp"

namespace {

using zahlungsseiten::Browser;
using zahlungstest::buchung_anlegen;

// The messages put a no-break space between amount and euro sign; with a plain space the
// comparisons would fail.
const std::string NBSP = "\u00a0";

// Four nights and a cleaning of 50 that come to `rest` in all (tourist tax 0).
long long buchung_mit_rest(double rest, zahlungstest::Spalten mehr = {}) {
    // Solves 4 x price + 50 = rest for the price of a night: 1000 gives 237.50, 2000 gives 487.50.
    // `mehr` is a copy, so the caller's list stays as it was.
    mehr.emplace_back("preis_nacht", (rest - 50) / 4);
    return buchung_anlegen(mehr);
}

// `art` becomes part of the column name, which a bound parameter cannot supply; pass only "rest"
// or "anzahlung". The booking must exist, since the row is dereferenced at once.
std::string marke(long long bid, const std::string& art) {
    return (*kern::q1("SELECT " + art + "_bezahlt AS m FROM bookings WHERE id=?", {bid}))["m"]
        .str();
}

// "art datum betrag notiz" per stored part payment, by id.
std::string teile(long long bid) {
    // The blank before the note is written even when the note is empty, hence expected texts such
    // as "rest 2024-03-01 12.5 \n". Amounts appear as stored, with a point and without trailing
    // zeros.
    std::string out;
    for (const auto& r :
         kern::q("SELECT * FROM teilzahlungen WHERE booking_id=? ORDER BY id", {bid}))
        out += r["art"].str() + " " + r["datum"].str() + " " + r["betrag"].str() + " " +
               r["notiz"].str() + "\n";
    return out;
}

std::string neu(long long bid) {
    return "/buchung/" + std::to_string(bid) + "/teilzahlung";
}

std::string loeschen(long long tid) {
    return "/teilzahlung/" + std::to_string(tid) + "/loeschen";
}

// The highest id stands for the payment recorded last, so call it right after recording one. On an
// empty table MAX yields NULL and no usable id.
long long letzte_teilzahlung() {
    return (*kern::q1("SELECT MAX(id) AS i FROM teilzahlungen"))["i"].as_int();
}

// Opens a parenthesis that `rest` has to close; callers pass the item's state, the ")" and any
// warning after it.
std::string ok_erfasst(const std::string& betrag, const std::string& datum,
                       const std::string& rest) {
    return "ok: Teilzahlung " + betrag + NBSP + "€ am " + datum + " erfasst (" + rest + "\n";
}

}  // namespace

// Amount texts as people type them, each against a fresh rent of 2000. No amount here reaches
// 2000, so the paid mark has to stay empty throughout.
TEST(Teilzahlung, Betragstexte) {
    struct Fall {
        std::string eingabe, meldung, gespeichert;
    };
    const std::string ERR = "err: Bitte einen Betrag größer 0 eingeben.\n";
    // With both separators present, the last one marks the decimals: "1.234,50" and "1,234.50"
    // both give 1234.5, which leaves 2000 - 1234.50 = 765.50. A lone point before two digits is a
    // decimal point too. Zero, negative, empty and unreadable texts share one message and store
    // nothing.
    const std::vector<Fall> faelle = {
        {"1.234,50" + NBSP + "€",
         ok_erfasst("1.234,50", "01.03.2024",
                    "Miete: 1.234,50" + NBSP + "€ von 2.000,00" + NBSP +
                        "€ bezahlt, noch offen 765,50" + NBSP + "€)."),
         "rest 2024-03-01 1234.5 \n"},
        {"12.50",
         ok_erfasst("12,50", "01.03.2024",
                    "Miete: 12,50" + NBSP + "€ von 2.000,00" + NBSP +
                        "€ bezahlt, noch offen 1.987,50" + NBSP + "€)."),
         "rest 2024-03-01 12.5 \n"},
        {"1,234.50",
         ok_erfasst("1.234,50", "01.03.2024",
                    "Miete: 1.234,50" + NBSP + "€ von 2.000,00" + NBSP +
                        "€ bezahlt, noch offen 765,50" + NBSP + "€)."),
         "rest 2024-03-01 1234.5 \n"},
        {"0", ERR, ""},
        {"-5", ERR, ""},
        {"", ERR, ""},
        {"abc", ERR, ""},
        {"€", ERR, ""},
    };
    for (const Fall& f : faelle) {
        zahlungsseiten::leeren();
        const long long bid = buchung_mit_rest(2000);
        Browser b;
        EXPECT_EQ(b.senden(neu(bid), {{"betrag", f.eingabe}, {"datum", "2024-03-01"}}), f.meldung)
            << f.eingabe;
        EXPECT_EQ(teile(bid), f.gespeichert) << f.eingabe;
        EXPECT_EQ(marke(bid, "rest"), "") << f.eingabe;
    }
}

// How the paid mark follows the sum of the part payments. Each block makes a booking of its own,
// so earlier payments do not count towards it; the settings are shared by all blocks.
TEST(Teilzahlung, AbgleichDerBezahltMarke) {
    const std::string V = ", vollständig bezahlt ✓).";
    const auto eur = [&](const char* x) { return std::string(x) + NBSP + "€"; };

    // Settled by one payment: the mark takes its date.
    zahlungsseiten::leeren();
    long long bid = buchung_mit_rest(1000);
    Browser b;
    EXPECT_EQ(b.senden(neu(bid), {{"betrag", "1000"}, {"datum", "2024-03-01"}}),
              ok_erfasst("1.000,00", "01.03.2024",
                         "Miete: " + eur("1.000,00") + " von " + eur("1.000,00") + " bezahlt" + V));
    EXPECT_EQ(marke(bid, "rest"), "2024-03-01");

    // An earlier second payment settles; the mark keeps the latest payment date.
    bid = buchung_mit_rest(1000);
    // 700 of 1000 leaves the item open. The 300 that complete it are dated 15.02., before the
    // first payment, so taking the date of the payment just recorded would give the wrong mark.
    b.senden(neu(bid), {{"betrag", "700"}, {"datum", "2024-03-01"}});
    EXPECT_EQ(marke(bid, "rest"), "");
    EXPECT_EQ(b.senden(neu(bid), {{"betrag", "300"}, {"datum", "2024-02-15"}}),
              ok_erfasst("300,00", "15.02.2024",
                         "Miete: " + eur("1.000,00") + " von " + eur("1.000,00") + " bezahlt" + V));
    EXPECT_EQ(marke(bid, "rest"), "2024-03-01");

    // One cent short is not settled.
    bid = buchung_mit_rest(1000);
    // 1000 - 999.99 leaves 0.01 open, so the comparison must hold to the cent and may not round to
    // whole euros.
    EXPECT_EQ(b.senden(neu(bid), {{"betrag", "999.99"}, {"datum", "2024-03-01"}}),
              ok_erfasst("999,99", "01.03.2024",
                         "Miete: " + eur("999,99") + " von " + eur("1.000,00") +
                             " bezahlt, noch offen " + eur("0,01") + ")."));
    EXPECT_EQ(marke(bid, "rest"), "");

    // A hand mark is cleared by a short payment, and kept when payments reach the amount.
    bid = buchung_anlegen({{"anzahlung", 500.0}, {"anzahlung_bezahlt", "2024-01-10"}});
    EXPECT_EQ(
        b.senden(neu(bid), {{"art", "anzahlung"}, {"betrag", "100"}, {"datum", "2024-03-01"}}),
        ok_erfasst("100,00", "01.03.2024",
                   "Nebenkosten-Vorauszahlung: " + eur("100,00") + " von " + eur("500,00") +
                       " bezahlt, noch offen " + eur("400,00") + ")."));
    EXPECT_EQ(marke(bid, "anzahlung"), "");
    // 500 of 500 agrees with the mark, so its date of 10.01. stays and is not replaced by the
    // payment's 01.03.
    bid = buchung_anlegen({{"anzahlung", 500.0}, {"anzahlung_bezahlt", "2024-01-10"}});
    b.senden(neu(bid), {{"art", "anzahlung"}, {"betrag", "500"}, {"datum", "2024-03-01"}});
    EXPECT_EQ(marke(bid, "anzahlung"), "2024-01-10");

    // Deposit 0: never settled by part payments; the message warns of the surplus.
    bid = buchung_anlegen({{"anzahlung", 0.0}});
    EXPECT_EQ(b.senden(neu(bid), {{"art", "anzahlung"}, {"betrag", "50"}, {"datum", "2024-03-01"}}),
              ok_erfasst("50,00", "01.03.2024",
                         "Nebenkosten-Vorauszahlung: " + eur("50,00") + " von " + eur("0,00") +
                             " bezahlt" + V + " Achtung: " + eur("50,00") +
                             " mehr als fällig – richtige Zahlung (Vorauszahlung/Miete) gewählt?"));
    EXPECT_EQ(marke(bid, "anzahlung"), "");

    // Overpaid: settled, with the warning.
    bid = buchung_mit_rest(1000);
    // The first payment settles the item and sets the mark to 01.03.; the second brings 1050 of
    // 1000. The mark keeps 01.03. although the later payment is dated 02.03., since an item that
    // is already marked keeps its date.
    b.senden(neu(bid), {{"betrag", "1000"}, {"datum", "2024-03-01"}});
    EXPECT_EQ(b.senden(neu(bid), {{"betrag", "50"}, {"datum", "2024-03-02"}}),
              ok_erfasst("50,00", "02.03.2024",
                         "Miete: " + eur("1.050,00") + " von " + eur("1.000,00") + " bezahlt" + V +
                             " Achtung: " + eur("50,00") +
                             " mehr als fällig – richtige Zahlung (Vorauszahlung/Miete) gewählt?"));
    EXPECT_EQ(marke(bid, "rest"), "2024-03-01");

    // Deposit mode names the items after the deposit.
    kern::ex("UPDATE settings SET value='anzahlung' WHERE key='anzahlung_modus'");
    bid = buchung_anlegen({{"anzahlung", 300.0}});
    EXPECT_EQ(
        b.senden(neu(bid), {{"art", "anzahlung"}, {"betrag", "300"}, {"datum", "2024-03-01"}}),
        ok_erfasst("300,00", "01.03.2024",
                   "Anzahlung: " + eur("300,00") + " von " + eur("300,00") + " bezahlt" + V));
    EXPECT_EQ(b.senden(neu(bid), {{"betrag", "10"}, {"datum", "2024-03-01"}}),
              ok_erfasst("10,00", "01.03.2024",
                         "Restzahlung: " + eur("10,00") + " von " + eur("150,00") +
                             " bezahlt, noch offen " + eur("140,00") + ")."));
}

TEST(Teilzahlung, LoeschenOeffnetWieder) {
    // The date in the text is fixed, so the payments deleted below have to be dated 2024-03-01.
    const auto geloescht_meldung = [](const char* betrag, const char* rest) {
        return "ok: Teilzahlung " + std::string(betrag) + NBSP + "€ vom 01.03.2024 gelöscht" +
               rest + "\n";
    };
    zahlungsseiten::leeren();
    Browser b;
    // One of two payments that settled the item: reopened.
    long long bid = buchung_mit_rest(1000);
    // 500 + 500 settle the rent. Deleting the later payment leaves 500 of 1000, which reopens the
    // item even though the form does not send `geloescht`.
    b.senden(neu(bid), {{"betrag", "500"}, {"datum", "2024-02-01"}});
    b.senden(neu(bid), {{"betrag", "500"}, {"datum", "2024-03-01"}});
    EXPECT_EQ(marke(bid, "rest"), "2024-03-01");
    EXPECT_EQ(b.senden(loeschen(letzte_teilzahlung())),
              geloescht_meldung("500,00", " – Zahlung ist wieder offen."));
    EXPECT_EQ(marke(bid, "rest"), "");
    EXPECT_EQ(teile(bid), "rest 2024-02-01 500 \n");

    // The only payment: the mark stays unless the form says `geloescht`.
    for (const bool geloescht : {false, true}) {
        bid = buchung_mit_rest(1000);
        b.senden(neu(bid), {{"betrag", "1000"}, {"datum", "2024-03-01"}});
        httplib::Params felder;
        if (geloescht) felder.emplace("geloescht", "1");
        EXPECT_EQ(b.senden(loeschen(letzte_teilzahlung()), felder),
                  geloescht ? geloescht_meldung("1.000,00", " – Zahlung ist wieder offen.")
                            : geloescht_meldung("1.000,00", "."));
        EXPECT_EQ(marke(bid, "rest"), geloescht ? "" : "2024-03-01");
        EXPECT_EQ(teile(bid), "");
    }

    // A stored part payment of another kind goes without touching any mark.
    bid = buchung_mit_rest(1000, {{"rest_bezahlt", "2024-01-01"}});
    // The stored kind is itself a piece of SQL (doubled quotes stand for one). Pasted into an
    // UPDATE as a column name it would set rest_bezahlt to 'x'. The row has to go, while the mark
    // stays at 2024-01-01 even with `geloescht` sent.
    kern::ex(
        "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
        "VALUES(?, 'rest_bezahlt=''x'', notizen', '2024-03-01', 5)",
        {bid});
    EXPECT_EQ(b.senden(loeschen(letzte_teilzahlung()), {{"geloescht", "1"}}),
              geloescht_meldung("5,00", "."));
    EXPECT_EQ(marke(bid, "rest"), "2024-01-01");
    EXPECT_EQ(teile(bid), "");
}

TEST(Teilzahlung, NotizUndDatum) {
    zahlungsseiten::leeren();
    const long long bid = buchung_mit_rest(1000);
    Browser b;
    std::string lang;
    // Each "ä" takes two bytes in UTF-8, so the text is 250 characters but 500 bytes long. A cut
    // counted in bytes would give a different length than one counted in characters.
    for (int i = 0; i < 250; ++i) lang += "ä";
    // Three ways to have no usable date: empty, not in ISO form, and not sent. All of them store
    // today, 2025-06-15. The notes are trimmed first, so one of blanks only ends up empty.
    b.senden(neu(bid), {{"betrag", "1"}, {"datum", ""}, {"notiz", "  " + lang + "  "}});
    b.senden(neu(bid), {{"betrag", "1"}, {"datum", "31.12.2024"}, {"notiz", "   "}});
    b.senden(neu(bid), {{"betrag", "1"}, {"notiz", "Bar"}});
    // 400 bytes are 200 characters: the stored note ends there, counted after the leading blanks
    // are gone.
    EXPECT_EQ(teile(bid), "rest 2025-06-15 1 " + lang.substr(0, 400) +
                              "\nrest 2025-06-15 1 \nrest 2025-06-15 1 Bar\n");
}

// The booking starts with a mark and a part payment of 5, so that a request that wrote something
// before its 404 would show in one of the two.
TEST(Teilzahlung, UnbekanntesGibt404UndAendertNichts) {
    zahlungsseiten::leeren();
    const long long bid = buchung_mit_rest(1000, {{"rest_bezahlt", "2024-01-01"}});
    kern::ex(
        "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,'rest','2024-01-01',5)",
        {bid});
    // An empty `art` is an unknown kind, unlike a missing one, which means the rest. Booking 999
    // gives 404 even with an unreadable amount, so the booking is checked before the amount's
    // error message can appear. The paid route takes the kind, not the column name:
    // "anzahlung_bezahlt" is unknown to it.
    const std::vector<std::pair<std::string, httplib::Params>> faelle = {
        {neu(bid), {{"art", "kaution"}, {"betrag", "5"}}},
        {neu(bid), {{"art", ""}, {"betrag", "5"}}},
        {neu(999), {{"betrag", "5"}}},
        {neu(999), {{"betrag", "abc"}}},
        {loeschen(999), {}},
        {"/buchung/1/bezahlt/kaution", {{"datum", "2024-01-01"}}},
        {"/buchung/1/bezahlt/anzahlung_bezahlt", {}},
    };
    Browser b;
    for (const auto& [pfad, felder] : faelle) {
        EXPECT_EQ(b.post(pfad, felder).status, 404) << pfad;
        EXPECT_EQ(teile(bid), "rest 2024-01-01 5 \n") << pfad;
        EXPECT_EQ(marke(bid, "rest"), "2024-01-01") << pfad;
    }
}

TEST(Bezahlt, FormulareUndMeldungen) {
    // `teile_vorher` and `teile_nachher` count the part payments of the rest before and after the
    // request; `marke` is the date expected in the column, "" for open.
    struct Fall {
        const char* name;
        httplib::Params felder;
        int teile_vorher;
        const char* marke;
        std::string meldung;
        int teile_nachher;
    };
    const std::string VERMERKT = "ok: Restzahlung von Buchung #1 als bezahlt am ";
    const std::string OFFEN = "ok: Restzahlung von Buchung #1 gelöscht – wieder offen.";
    // With `kontrollfeld` sent, a missing `bezahlt` means the box was unticked and clears the
    // mark, whatever the date. Without it the request sets the mark, to today if the date is
    // empty, missing or not ISO. `zuruecksetzen` wins over a date but counts only when it is not
    // empty, and `teile_loeschen` works only together with it. The number removed is mentioned
    // only if there were any.
    const std::vector<Fall> faelle = {
        {"Kästchen an, ohne Datum",
         {{"kontrollfeld", ""}, {"bezahlt", "1"}, {"datum", ""}},
         0,
         "2025-06-15",
         VERMERKT + "15.06.2025 vermerkt.\n",
         0},
        {"Kästchen aus", {{"kontrollfeld", ""}, {"datum", "2024-02-01"}}, 1, "", OFFEN + "\n", 1},
        {"Datum",
         {{"datum", "2024-02-01"}},
         0,
         "2024-02-01",
         VERMERKT + "01.02.2024 vermerkt.\n",
         0},
        {"Datum nicht ISO",
         {{"datum", "31.12.2024"}},
         0,
         "2025-06-15",
         VERMERKT + "15.06.2025 vermerkt.\n",
         0},
        {"Zurücksetzen", {{"zuruecksetzen", "1"}, {"datum", "2024-02-01"}}, 2, "", OFFEN + "\n", 2},
        {"Zurücksetzen mit Teilen",
         {{"zuruecksetzen", "1"}, {"teile_loeschen", "1"}},
         2,
         "",
         OFFEN + " 2 Teilzahlung(en) entfernt.\n",
         0},
        {"Zurücksetzen ohne Teile",
         {{"zuruecksetzen", "1"}, {"teile_loeschen", "1"}},
         0,
         "",
         OFFEN + "\n",
         0},
        {"Teile löschen allein",
         {{"teile_loeschen", "1"}},
         1,
         "2025-06-15",
         VERMERKT + "15.06.2025 vermerkt.\n",
         1},
        {"Zurücksetzen leer",
         {{"zuruecksetzen", ""}},
         0,
         "2025-06-15",
         VERMERKT + "15.06.2025 vermerkt.\n",
         0},
    };
    for (const Fall& f : faelle) {
        zahlungsseiten::leeren();
        // The mark starts at a date that no case expects, so a request that changes nothing fails
        // in every case.
        const long long bid = buchung_mit_rest(1000, {{"rest_bezahlt", "2024-01-01"}});
        for (int i = 0; i < f.teile_vorher; ++i)
            kern::ex(
                "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
                "VALUES(?,'rest','2024-01-01',5)",
                {bid});
        // A part payment of the other kind: clearing the rest with its payments must leave this
        // one in place.
        kern::ex(
            "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
            "VALUES(?,'anzahlung','2024-01-01',5)",
            {bid});
        Browser b;
        // The path relies on the emptied database giving the first booking id 1.
        EXPECT_EQ(b.senden("/buchung/1/bezahlt/rest", f.felder), f.meldung) << f.name;
        EXPECT_EQ(marke(bid, "rest"), f.marke) << f.name;
        // Counts over the whole table, which works because the case has a single booking.
        EXPECT_EQ(kern::q("SELECT id FROM teilzahlungen WHERE art='rest'").size(),
                  static_cast<size_t>(f.teile_nachher))
            << f.name;
        EXPECT_EQ(kern::q("SELECT id FROM teilzahlungen WHERE art='anzahlung'").size(), 1u)
            << f.name;
    }
}

// A mark for an unknown booking is reported like any other but must change no row, unlike the part
// payment route, which answers 404.
TEST(Bezahlt, FehlendeBuchungAendertNichts) {
    zahlungsseiten::leeren();
    buchung_mit_rest(1000);
    // Every column of every booking as one text, so a mark written to the wrong booking or column
    // shows up too.
    const auto stand = [] {
        std::string s;
        for (const auto& r : kern::q("SELECT * FROM bookings")) s += r.to_json().dump();
        return s;
    };
    const std::string vorher = stand();
    Browser b;
    EXPECT_EQ(b.senden("/buchung/999/bezahlt/anzahlung", {{"datum", "2024-02-01"}}),
              "ok: Anzahlung von Buchung #999 als bezahlt am 01.02.2024 vermerkt.\n");
    EXPECT_EQ(stand(), vorher);
}

TEST(Zahlungsrouten, ZurueckZurSeiteOderZurBuchung) {
    zahlungsseiten::leeren();
    const long long bid = buchung_mit_rest(1000);
    // The port belongs to the origin; with it the referer counts as one of the program's own
    // pages.
    const std::string eigen = "http://127.0.0.1:" + std::to_string(zahlungsseiten::port());
    // An empty referer and one from another host both lead to the booking. A referer of the same
    // origin keeps its path and query, so the filters of the payments page survive a save.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"", "/buchung/1"},
        {eigen + "/zahlungen?haus=1&alle=1", "/zahlungen?haus=1&alle=1"},
        {"http://example.org/zahlungen", "/buchung/1"},
    };
    Browser b;
    for (const auto& [referer, ziel] : faelle) {
        // The payment recorded here is the one deleted two lines on, so the order matters. The
        // delete path names no booking: the target /buchung/1 can only come from the payment's
        // row, which is gone by the time of the redirect.
        EXPECT_EQ(Browser::ort(b.post(neu(bid), {{"betrag", "1"}}, referer)), ziel) << referer;
        EXPECT_EQ(Browser::ort(b.post("/buchung/1/bezahlt/rest", {}, referer)), ziel) << referer;
        EXPECT_EQ(Browser::ort(b.post(loeschen(letzte_teilzahlung()), {}, referer)), ziel)
            << referer;
    }
}

// A failure after the insert leaves no part payment behind.
TEST(Zahlungsrouten, FehlerNachDemEinfuegenNimmtAllesZurueck) {
    zahlungsseiten::leeren();
    const long long bid = buchung_mit_rest(1000);
    // With no house left the rent cannot be worked out, so the request fails once its row is in.
    // The 1000 would have settled the item, hence the check on the mark as well.
    kern::ex("DELETE FROM houses");
    Browser b;
    EXPECT_EQ(b.post(neu(bid), {{"betrag", "1000"}}).status, 500);
    EXPECT_EQ(teile(bid), "");
    EXPECT_EQ(marke(bid, "rest"), "");
}
