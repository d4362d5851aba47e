// The month and year pages, the settings form and the entry forms through HTTP.
#include <gtest/gtest.h>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/hilfe/uhr.hpp"

using kassentest::Browser;
using kassentest::eintrag;

namespace {

bool hat(const std::string& seite, const std::string& teil) {
    return seite.find(teil) != std::string::npos;
}

std::string titel(const std::string& seite) {
    // Skips the four characters of the opening tag, so the page must have an h1 without
    // attributes.
    const size_t a = seite.find("<h1>") + 4;
    return seite.substr(a, seite.find("</h1>") - a);
}

std::string wert(const char* sql, const sql::Params& p = {}) {
    const auto r = kern::q1(sql, p);
    // The marker keeps a missing row apart from an empty value. size_t{0} selects the column by
    // position, where a bare 0 could also be read as a null pointer for the lookup by name.
    return r ? (*r)[size_t{0}].str() : "(keine Zeile)";
}

}  // namespace

TEST(Monatsseite, OhneParameterUndUngueltigeMonate) {
    kassentest::leeren();
    Browser b;
    const std::string s = b.get("/kasse").body;
    EXPECT_EQ(titel(s), "Kassenbuch Mai 2024");
    // In the running month the form for a new entry is preset to today; for another month it is
    // preset to the first, as January shows below.
    EXPECT_TRUE(hat(s, "id=\"n-datum\" type=\"date\" name=\"datum\" value=\"2024-05-15\""));
    EXPECT_TRUE(hat(s, "/kasse?monat=2024-04\""));
    EXPECT_TRUE(hat(s, "/kasse?monat=2024-06\""));
    EXPECT_TRUE(hat(s, "href=\"/kasse/jahr?jahr=2024\""));
    // An unusable month falls back to the running one instead of giving an error. 0000-05 and
    // 9999-12 are well formed but lie outside the range that monat_darstellbar accepts.
    for (const char* m : {"2024-13", "2024-3", "0000-05", "9999-12", "abc", "2024-05-01"})
        EXPECT_EQ(titel(b.get(std::string("/kasse?monat=") + m).body), "Kassenbuch Mai 2024") << m;
    EXPECT_EQ(titel(b.get("/kasse?monat=9999-11").body), "Kassenbuch November 9999");
    EXPECT_EQ(titel(b.get("/kasse?monat=0001-01").body), "Kassenbuch Januar 0001");
    const std::string jan = b.get("/kasse?monat=2024-01").body;
    EXPECT_TRUE(hat(jan, "/kasse?monat=2023-12\""));
    EXPECT_TRUE(hat(jan, "value=\"2024-01-01\""));
    EXPECT_TRUE(hat(b.get("/kasse?monat=2024-12").body, "/kasse?monat=2025-01\""));
}

TEST(Monatsseite, DauerauftraegeNurBisZumGezeigtenUndLaufendenMonat) {
    kassentest::leeren();
    kern::ex(
        "INSERT INTO kasse_dauer(typ,kategorie,betrag,tag,ab) "
        "VALUES('ausgabe','Kredit',10,3,'2024-01')");
    Browser b;
    // Viewing a page is what books standing orders. February as the shown month brings the rows
    // for January and February and no later ones.
    b.get("/kasse?monat=2024-02");
    EXPECT_EQ(wert("SELECT MAX(datum) FROM kasse"), "2024-02-03");
    // The running month is the upper limit: August adds March to May and then stops.
    const std::string aug = b.get("/kasse?monat=2024-08").body;
    EXPECT_EQ(wert("SELECT MAX(datum) FROM kasse"), "2024-05-03");
    EXPECT_TRUE(hat(aug, "value=\"2024-08-01\""));
    // A later year adds nothing either, so the five rows from January to May remain.
    b.get("/kasse/jahr?jahr=2025");
    EXPECT_EQ(wert("SELECT COUNT(*) FROM kasse"), "5");
}

TEST(Monatsseite, BearbeitenUndHausfilter) {
    kassentest::leeren();
    const long long april = eintrag("2024-04-02", "ausgabe", 12, "Strom", 2, "", "Aprilrechnung");
    eintrag("2024-05-02", "ausgabe", 13, "Gas", 1, "", "Gas Möwe");
    eintrag("2024-05-03", "ausgabe", 14, "Gas", nullptr, "", "Gas alle");
    Browser b;
    // An unknown id or a value that is no number just leaves the edit form closed; the next check
    // does the same for digits too long for an id.
    EXPECT_FALSE(hat(b.get("/kasse?bearbeiten=99999&dauer=abc").body, "Eintrag bearbeiten"));
    EXPECT_FALSE(
        hat(b.get("/kasse?bearbeiten=99999999999999999999999").body, "Eintrag bearbeiten"));
    // Without a month in the query the page stays on May, although the entry being edited belongs
    // to April.
    const std::string s = b.get("/kasse?bearbeiten=" + std::to_string(april)).body;
    EXPECT_EQ(titel(s), "Kassenbuch Mai 2024");
    EXPECT_TRUE(hat(s, "Eintrag bearbeiten"));
    EXPECT_TRUE(hat(s, "value=\"Aprilrechnung\""));
    EXPECT_TRUE(hat(s, "/kasse/" + std::to_string(april) + "/speichern"));

    const std::string h1 = b.get("/kasse?haus=1").body;
    EXPECT_TRUE(hat(h1, "Gas Möwe"));
    // An entry without a house belongs to no single one, so a house filter hides it.
    EXPECT_FALSE(hat(h1, "Gas alle"));
    EXPECT_TRUE(hat(h1, "<option value=\"1\" selected>Möwe</option>"));
    for (const char* alle : {"alle", "0", ""}) {
        const std::string a = b.get(std::string("/kasse?haus=") + alle).body;
        EXPECT_TRUE(hat(a, "Gas Möwe") && hat(a, "Gas alle")) << alle;
    }
    // A house that does not exist still filters, here down to nothing, unlike the three values
    // above that mean all houses.
    const std::string h7 = b.get("/kasse?haus=7").body;
    EXPECT_FALSE(hat(h7, "Gas Möwe") || hat(h7, "Gas alle"));
}

TEST(Jahresseite, JahreUndMonate) {
    kassentest::leeren();
    eintrag("2023-02-10", "einnahme", 100, "Miete");
    eintrag("2023-02-11", "ausgabe", 250.5, "Strom");
    Browser b;
    const std::string s = b.get("/kasse/jahr?jahr=2023").body;
    EXPECT_EQ(titel(s), "Kassenbuch 2023");
    // Counting starts at the month table so that links further up the page are left out.
    const size_t monate = s.find("id=\"monate\"");
    ASSERT_NE(monate, std::string::npos);
    size_t zeilen = 0;
    // Each search resumes one character past the last hit, otherwise it would find the same link
    // for ever. Twelve hits mean that months without entries get a line too.
    for (size_t p = s.find("/kasse?monat=2023-", monate); p != std::string::npos;
         p = s.find("/kasse?monat=2023-", p + 1))
        ++zeilen;
    EXPECT_EQ(zeilen, 12u);
    EXPECT_TRUE(hat(s, ">Januar<") && hat(s, ">Dezember<"));
    // 100 income less 250.50 expense leaves -150.50, which the page writes with a decimal comma
    // and calls a deficit.
    EXPECT_TRUE(hat(s, "-150,50"));
    EXPECT_TRUE(hat(s, "Fehlbetrag"));
    // Years from 1000 to 9998 are accepted and anything else shows the running year. The number
    // decides, not the length of the text, so 02023 further down is read as 2023.
    for (const char* j : {"abc", "0", "999", "9999", "12345", "-2023", "99999999999999999999999"})
        EXPECT_EQ(titel(b.get(std::string("/kasse/jahr?jahr=") + j).body), "Kassenbuch 2024") << j;
    EXPECT_EQ(titel(b.get("/kasse/jahr?jahr=1000").body), "Kassenbuch 1000");
    EXPECT_EQ(titel(b.get("/kasse/jahr?jahr=9998").body), "Kassenbuch 9998");
    EXPECT_EQ(titel(b.get("/kasse/jahr?jahr=02023").body), "Kassenbuch 2023");
}

TEST(Einstellungsformular, SpeichertNurGesendeteSchluessel) {
    kassentest::leeren();
    Browser b;
    auto r = b.post("/kasse/einstellungen", {{"kasse_zahlwege", "  Bar, Karte  "}, {"fremd", "x"}});
    EXPECT_EQ(Browser::ort(r), "/kasse");
    EXPECT_EQ(testhilfe::meldungen(b.get("/kasse").body),
              "ok: Kassenbuch-Einstellungen gespeichert.\n");
    // Only the outer blanks go; the list is stored as typed and split when it is read.
    EXPECT_EQ(wert("SELECT value FROM settings WHERE key='kasse_zahlwege'"), "Bar, Karte");
    EXPECT_EQ(wert("SELECT value FROM settings WHERE key='kasse_kat_einnahme'"),
              "Miete, Sonstige Einnahme");
    EXPECT_EQ(wert("SELECT COUNT(*) FROM settings WHERE key='fremd'"), "0");

    // A key sent empty is stored empty, while a key that is not sent keeps its value. The page
    // still offers the default categories, because empty text falls back to them on reading.
    r = b.post("/kasse/einstellungen", {{"kasse_kat_einnahme", ""}, {"monat", "2024-03"}});
    EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-03");
    EXPECT_EQ(wert("SELECT value FROM settings WHERE key='kasse_kat_einnahme'"), "");
    const std::string s = b.get("/kasse").body;
    EXPECT_TRUE(hat(s, "<option value=\"Sonstige Einnahme\">"));
    EXPECT_TRUE(hat(s, "<option value=\"Karte\">Karte</option>"));
}

TEST(Eintragsformular, BetraegeUndDaten) {
    struct Fall {
        std::string betrag, datum;
        std::string gespeichert;  // amount and date, or "" when refused
    };
    // A point groups thousands, a comma starts the decimals and a minus sign is dropped. Amounts
    // are rounded to cents, so 12,345 becomes 12.35 and 0,004 comes to 0 and is refused. A missing
    // date means today and short parts are padded, but an impossible day, the German order or an
    // added time is refused.
    const std::vector<Fall> faelle = {
        {"12,50 €", "2024-03-05", "12.5 2024-03-05"},
        {"1.250,00", "2024-03-05", "1250 2024-03-05"},
        {"1 250", "2024-03-05", "1250 2024-03-05"},
        {"-12,50", "2024-03-05", "12.5 2024-03-05"},
        {"12,345", "2024-03-05", "12.35 2024-03-05"},
        {"7", "", "7 2024-05-15"},
        {"7", "2024-3-5", "7 2024-03-05"},
        {"0", "2024-03-05", ""},
        {"0,00", "2024-03-05", ""},
        {"0,004", "2024-03-05", ""},
        {"", "2024-03-05", ""},
        {"zwölf", "2024-03-05", ""},
        {"7", "2024-02-30", ""},
        {"7", "30.01.2024", ""},
        {"7", "2024-03-05T10:00", ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.betrag + " / " + f.datum);
        kassentest::leeren();
        Browser b;
        // monat and filter_haus carry the view the form was sent from, so that the redirect can
        // lead back to it.
        const auto r = b.mehrteilig("/kasse/neu", {{"typ", "einnahme"},
                                                   {"betrag", f.betrag},
                                                   {"datum", f.datum},
                                                   {"monat", "2024-02"},
                                                   {"filter_haus", "2"}});
        const auto row = kern::q1("SELECT betrag, datum, typ FROM kasse");
        // A refusal stores nothing and returns to the view the form came from.
        if (f.gespeichert.empty()) {
            EXPECT_FALSE(row);
            EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-02&haus=2");
            EXPECT_EQ(b.folgen(r), "err: Bitte Datum und einen Betrag größer 0 eingeben.\n");
        } else {
            ASSERT_TRUE(row);
            EXPECT_EQ((*row)["betrag"].str() + " " + (*row)["datum"].str(), f.gespeichert);
            EXPECT_EQ((*row)["typ"].str(), "einnahme");
            // Success leads to the month of the stored date, not to the one sent along: the seven
            // characters after the blank in "12.5 2024-03-05" are 2024-03. The house filter stays.
            EXPECT_EQ(
                Browser::ort(r),
                "/kasse?monat=" + f.gespeichert.substr(f.gespeichert.find(' ') + 1, 7) + "&haus=2");
            EXPECT_EQ(b.folgen(r), "ok: Einnahme gespeichert.\n");
        }
    }
}

TEST(Eintragsformular, GrenzenInZeichenHausUndTyp) {
    kassentest::leeren();
    std::string ae, oe, ue;
    // Each umlaut takes two bytes in UTF-8, so these strings tell a limit in characters from one
    // in bytes.
    for (int i = 0; i < 70; ++i) ae += "Ä";
    for (int i = 0; i < 40; ++i) oe += "ö";
    for (int i = 0; i < 400; ++i) ue += "ü";
    Browser b;
    // The type must match exactly: "Einnahme" with a capital is stored as an expense.
    const auto r = b.mehrteilig("/kasse/neu", {{"typ", "Einnahme"},
                                               {"betrag", "5"},
                                               {"datum", "2024-05-01"},
                                               {"kategorie", "   " + ae},
                                               {"zahlweg", oe + "  "},
                                               {"text", ue},
                                               {"house_id", "abc"}});
    EXPECT_EQ(b.folgen(r), "ok: Ausgabe gespeichert.\n");
    const auto row = *kern::q1("SELECT * FROM kasse");
    // 60 characters are 120 bytes here. Blanks are trimmed before the cut, or the three leading
    // ones would cost three letters.
    EXPECT_EQ(row["kategorie"].str(), ae.substr(0, 60 * 2));
    EXPECT_EQ(row["zahlweg"].str(), oe.substr(0, 30 * 2));
    EXPECT_EQ(row["text"].str(), ue.substr(0, 300 * 2));
    EXPECT_EQ(row["typ"].str(), "ausgabe");
    EXPECT_TRUE(row["house_id"].is_null());
    EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-05");

    // A numeric house is stored without asking whether it exists, while "abc" above became NULL.
    b.mehrteilig("/kasse/neu", {{"betrag", "5"}, {"house_id", "7"}});
    EXPECT_EQ(wert("SELECT house_id FROM kasse ORDER BY id DESC"), "7");
}

TEST(Eintragsformular, MonatlichLegtDauerauftragAn) {
    kassentest::leeren();
    Browser b;
    // One post creates both the entry and its standing order. The day of the date becomes tag, and
    // the start and end are kept as months, so 2025-06-15 turns into 2025-06.
    auto r = b.mehrteilig("/kasse/neu", {{"betrag", "80"},
                                         {"datum", "2024-03-31"},
                                         {"kategorie", "Kredit"},
                                         {"monatlich", "1"},
                                         {"bis", "2025-06-15"}});
    EXPECT_EQ(
        b.folgen(r),
        "ok: Kredit gespeichert – wird ab jetzt jeden Monat am 31. automatisch eingetragen.\n");
    const auto d = *kern::q1("SELECT * FROM kasse_dauer");
    EXPECT_EQ(d["tag"].as_int(), 31);
    EXPECT_EQ(d["ab"].str(), "2024-03");
    EXPECT_EQ(d["bis"].str(), "2025-06");
    EXPECT_EQ(d["aktiv"].as_int(), 1);
    EXPECT_EQ(d["betrag"].as_double(), 80.0);
    // the posted entry is March's row; the views add April and May
    EXPECT_EQ(wert("SELECT dauer_id FROM kasse WHERE datum='2024-03-31'"), d["id"].str());
    b.get("/kasse");
    // Day 31 is shortened to the 30th in April. May's row appears although its date is still ahead
    // of today, the 15th, since whole months are booked. The inner query sorts because
    // group_concat promises no order of its own.
    EXPECT_EQ(wert("SELECT group_concat(datum) FROM (SELECT datum FROM kasse ORDER BY datum)"),
              "2024-03-31,2024-04-30,2024-05-31");

    // "ja" switches the order on just as "1" does. Without a category the message says "Eintrag",
    // and without an end the order stores empty text.
    r = b.mehrteilig("/kasse/neu", {{"betrag", "5"}, {"datum", "2024-05-05"}, {"monatlich", "ja"}});
    EXPECT_EQ(
        b.folgen(r),
        "ok: Eintrag gespeichert – wird ab jetzt jeden Monat am 5. automatisch eingetragen.\n");
    EXPECT_EQ(wert("SELECT bis FROM kasse_dauer ORDER BY id DESC"), "");
}

TEST(Eintragsformular, AendernAbgelehntUndGespeichert) {
    kassentest::leeren();
    const long long k = eintrag("2024-03-05", "ausgabe", 10, "Strom", 1, "Bar", "alt");
    const std::string pfad = "/kasse/" + std::to_string(k) + "/speichern";
    Browser b;
    auto r = b.mehrteilig(pfad, {{"betrag", "0"}, {"datum", "2024-04-01"}, {"filter_haus", "1"}});
    // A refused change returns to the open edit form in the month of the stored row, not the month
    // that was sent, and the house filter is dropped.
    EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-03&bearbeiten=" + std::to_string(k));
    EXPECT_EQ(b.folgen(r), "err: Bitte Datum und einen Betrag größer 0 eingeben.\n");
    EXPECT_EQ(wert("SELECT text || betrag || datum FROM kasse"), "alt10.02024-03-05");

    r = b.mehrteilig(pfad, {{"betrag", "11"},
                            {"datum", "2024-04-01"},
                            {"typ", "einnahme"},
                            {"text", "neu"},
                            {"filter_haus", "1"}});
    EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-04&haus=1");
    EXPECT_EQ(b.folgen(r), "ok: Eintrag gespeichert.\n");
    // The form sent no house, so the former house 1 is cleared. ifnull is needed because joining
    // NULL with || would make the whole text NULL.
    EXPECT_EQ(wert("SELECT text || betrag || datum || typ || ifnull(house_id,'-') FROM kasse"),
              "neu11.02024-04-01einnahme-");
    EXPECT_EQ(b.post("/kasse/99999/speichern", {{"betrag", "1"}}).status, 404);
    EXPECT_EQ(b.post("/kasse/99999/loeschen").status, 404);
}

TEST(Eintragsformular, LoeschenEinfachUndErzeugt) {
    kassentest::leeren();
    const long long k = eintrag("2024-03-05", "ausgabe", 10);
    kern::ex(
        "INSERT INTO kasse_dauer(typ,kategorie,betrag,tag,ab) "
        "VALUES('ausgabe','Kredit',10,3,'2024-04')");
    Browser b;
    // Books April and May from the standing order, which gives the test a generated row to delete.
    b.get("/kasse");
    const std::string g = wert("SELECT id FROM kasse WHERE datum='2024-04-03'");
    // A receipt is set so that the check below can show the deletion clearing it.
    kern::ex("UPDATE kasse SET beleg='2024-04/x.pdf' WHERE id=?", {g});
    const std::string meldung =
        "ok: Eintrag gelöscht. Der Beleg bleibt im Ordner „belege“ erhalten.\n";

    auto r = b.post("/kasse/" + std::to_string(k) + "/loeschen", {{"filter_haus", "2"}});
    // The redirect needs the month of the deleted entry, so its date has to be known before the
    // row goes.
    EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-03&haus=2");
    EXPECT_EQ(b.folgen(r), meldung);
    EXPECT_EQ(wert("SELECT COUNT(*) FROM kasse WHERE id=?", {k}), "0");

    // A generated row is not removed but emptied: amount 0, text "(gelöscht)" and no receipt.
    // Deleting it again changes nothing and gives the same answer.
    for (int mal = 0; mal < 2; ++mal) {
        r = b.post("/kasse/" + g + "/loeschen");
        EXPECT_EQ(Browser::ort(r), "/kasse?monat=2024-04");
        EXPECT_EQ(b.folgen(r), meldung);
        EXPECT_EQ(wert("SELECT betrag || text || beleg || datum FROM kasse WHERE id=?", {g}),
                  "0.0(gelöscht)2024-04-03");
    }
    // The emptied row still stands for April, so viewing the month does not book the standing
    // order anew.
    b.get("/kasse?monat=2024-04");
    EXPECT_EQ(wert("SELECT COUNT(*) FROM kasse WHERE substr(datum,1,7)='2024-04'"), "1");
}
