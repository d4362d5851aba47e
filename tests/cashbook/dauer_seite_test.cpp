// Changing and ending a standing order in May 2024.
#include <gtest/gtest.h>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"
#include "tests/hilfe/uhr.hpp"

using kassentest::Browser;

namespace {

using V = std::vector<std::string>;

// Kredit 100 on the 10th from `ab`; the month page enters it up to May 2024.
long long anlegen(const std::string& ab, const std::string& bis = "", int aktiv = 1) {
    const long long d = kern::ex(
        "INSERT INTO kasse_dauer(typ,kategorie,betrag,zahlweg,text,tag,ab,bis,aktiv) "
        "VALUES('ausgabe','Kredit',100,'DKB','Rate',10,?,?,?)",
        {ab, bis, aktiv});
    Browser().get("/kasse");
    return d;
}

// "datum betrag" of every row of the standing order.
V zeilen(long long d) {
    V out;
    for (const auto& r :
         kern::q("SELECT datum, betrag FROM kasse WHERE dauer_id=? ORDER BY datum", {d}))
        out.push_back(r["datum"].str() + " " + r["betrag"].str());
    return out;
}

httplib::Params aendern(const std::string& betrag, const std::string& ab = "2024-03",
                        const std::string& bis = "", const std::string& tag = "10") {
    return {{"typ", "ausgabe"}, {"betrag", betrag}, {"kategorie", "Kredit"},
            {"zahlweg", "DKB"}, {"text", "Rate"},   {"tag", tag},
            {"ab", ab},         {"bis", bis}};
}

std::string pfad(long long d) {
    return "/kasse/dauer/" + std::to_string(d) + "/speichern";
}

const std::string GESPEICHERT = "ok: Dauerauftrag gespeichert – gilt ab dem laufenden Monat.\n";

}  // namespace

TEST(Dauerauftrag, BeendenImMai) {
    kassentest::leeren();
    const long long d = anlegen("2024-03");
    kern::ex(
        "INSERT INTO kasse(datum,typ,betrag,dauer_id,beleg) "
        "VALUES('2024-06-10','ausgabe',100,?,'2024-06/x.pdf')",
        {d});
    Browser b;
    const auto r = b.post(pfad(d), {{"aktion", "beenden"}, {"betrag", "0"}});
    EXPECT_EQ(Browser::ort(r), "/kasse");
    EXPECT_EQ(b.folgen(r), "ok: Dauerauftrag beendet (der laufende Monat bleibt eingetragen).\n");
    EXPECT_EQ(zeilen(d), (V{"2024-03-10 100", "2024-04-10 100", "2024-05-10 100"}));
    const auto row = *kern::q1("SELECT bis, aktiv FROM kasse_dauer WHERE id=?", {d});
    EXPECT_EQ(row["bis"].str(), "2024-05");
    EXPECT_EQ(row["aktiv"].as_int(), 0);
    testhilfe::heute_setzen(2024, 7, 15);
    b.get("/kasse");
    EXPECT_EQ(zeilen(d).size(), 3u);
    EXPECT_TRUE(b.get("/kasse").body.find("Beendet") != std::string::npos);
}

TEST(Dauerauftrag, BetragAendernAbLaufendemMonat) {
    kassentest::leeren();
    const long long d = anlegen("2024-03");
    Browser b;
    EXPECT_EQ(b.senden(pfad(d), aendern("120")), GESPEICHERT);
    EXPECT_EQ(zeilen(d), (V{"2024-03-10 100", "2024-04-10 100", "2024-05-10 120"}));
    // a May row with a receipt keeps its amount and stays the month's only row
    kern::ex("UPDATE kasse SET beleg='2024-05/00001_x.pdf' WHERE dauer_id=? AND datum='2024-05-10'",
             {d});
    EXPECT_EQ(b.senden(pfad(d), aendern("130,00")), GESPEICHERT);
    EXPECT_EQ(zeilen(d), (V{"2024-03-10 100", "2024-04-10 100", "2024-05-10 120"}));
    EXPECT_EQ(kern::q1("SELECT betrag FROM kasse_dauer WHERE id=?", {d})->operator[](0).as_double(),
              130.0);
}

TEST(Dauerauftrag, AbUndBisVerschieben) {
    kassentest::leeren();
    const long long d = anlegen("2024-03");
    Browser b;
    b.senden(pfad(d), aendern("100", "2024-01"));
    EXPECT_EQ(zeilen(d).size(), 5u);
    EXPECT_EQ(zeilen(d).front(), "2024-01-10 100");
    b.senden(pfad(d), aendern("100", "2024-04"));
    EXPECT_EQ(zeilen(d).size(), 5u);
    b.senden(pfad(d), aendern("100", "2024-01", "2024-02"));
    EXPECT_EQ(zeilen(d),
              (V{"2024-01-10 100", "2024-02-10 100", "2024-03-10 100", "2024-04-10 100"}));
}

TEST(Dauerauftrag, BeendetenWiederAufnehmen) {
    kassentest::leeren();
    const long long d = anlegen("2024-01", "2024-02", 1);
    kern::ex("UPDATE kasse_dauer SET aktiv=0 WHERE id=?", {d});
    ASSERT_EQ(zeilen(d).size(), 2u);
    Browser b;
    b.senden(pfad(d), aendern("100", "2024-01", "2024-02"));
    EXPECT_EQ(zeilen(d).size(), 2u);
    EXPECT_EQ(kern::q1("SELECT aktiv FROM kasse_dauer WHERE id=?", {d})->operator[](0).as_int(), 1);
    b.senden(pfad(d), aendern("100", "2024-01", ""));
    EXPECT_EQ(zeilen(d).size(), 5u);
    EXPECT_EQ(zeilen(d).back(), "2024-05-10 100");
}

TEST(Dauerauftrag, TagAbBisGelesen) {
    struct Fall {
        std::string tag, ab, bis;
        std::string gespeichert;  // tag ab bis
    };
    const std::vector<Fall> faelle = {
        {"45", "2024-03", "2024-12", "31 2024-03 2024-12"},
        {"0", "2024-03", "", "1 2024-03 "},
        {"x", "2024-1", "2024-13", "10 2024-03 "},
        {"-3", "", "2025-01-31", "10 2024-03 2025-01"},
        {"", "2024-02x", "abc", "10 2024-02 "},
        {"99999999999999999999", "2024-03", "", "31 2024-03 "},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.tag + "|" + f.ab + "|" + f.bis);
        kassentest::leeren();
        const long long d = anlegen("2024-03");
        Browser b;
        EXPECT_EQ(b.senden(pfad(d), aendern("100", f.ab, f.bis, f.tag)), GESPEICHERT);
        const auto r = *kern::q1("SELECT tag, ab, bis FROM kasse_dauer WHERE id=?", {d});
        EXPECT_EQ(r["tag"].str() + " " + r["ab"].str() + " " + r["bis"].str(), f.gespeichert);
    }
}

TEST(Dauerauftrag, OhneBetragUndUnbekannt) {
    kassentest::leeren();
    const long long d = anlegen("2024-03");
    Browser b;
    const auto r = b.post(pfad(d), aendern("0", "2024-01", "", "20"));
    EXPECT_EQ(Browser::ort(r), "/kasse?dauer=" + std::to_string(d));
    const std::string seite = b.get(Browser::ort(r)).body;
    EXPECT_EQ(testhilfe::meldungen(seite), "err: Bitte einen Betrag größer 0 eingeben.\n");
    EXPECT_NE(seite.find("Dauerauftrag bearbeiten"), std::string::npos);
    EXPECT_EQ(zeilen(d).size(), 3u);
    EXPECT_EQ(kern::q1("SELECT tag || ab FROM kasse_dauer WHERE id=?", {d})->operator[](0).str(),
              "102024-03");
    EXPECT_EQ(b.post("/kasse/dauer/999/speichern", aendern("5")).status, 404);
    EXPECT_EQ(b.post("/kasse/dauer/999/speichern", {{"aktion", "beenden"}}).status, 404);
}
