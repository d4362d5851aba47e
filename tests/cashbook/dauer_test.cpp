// Standing orders entered month by month.
#include <gtest/gtest.h>

#include <thread>

#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "tests/cashbook/umgebung.hpp"

using namespace kassenbuch;

namespace {

using V = std::vector<std::string>;

long long dauer(const sql::Value& tag, const std::string& ab, const std::string& bis = "",
                int aktiv = 1) {
    return kern::ex(
        "INSERT INTO kasse_dauer(typ,kategorie,betrag,house_id,zahlweg,text,tag,ab,bis,aktiv) "
        "VALUES('ausgabe','Kredit',99.5,1,'DKB','Rate',?,?,?,?)",
        {tag, ab, bis, aktiv});
}

V daten(long long did) {
    V out;
    for (const auto& r : kern::q("SELECT datum FROM kasse WHERE dauer_id=? ORDER BY datum", {did}))
        out.push_back(r["datum"].str());
    return out;
}

}  // namespace

TEST(Dauer, Tag31UndSchaltjahr) {
    kassentest::leeren();
    const long long d = dauer(31, "2023-01");
    EXPECT_EQ(dauer_eintragen("2024-04"), 16);
    const V t = daten(d);
    ASSERT_EQ(t.size(), 16u);
    EXPECT_EQ(t[1], "2023-02-28");
    EXPECT_EQ(V(t.begin() + 12, t.end()),
              (V{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30"}));
    const auto r = *kern::q1("SELECT * FROM kasse WHERE dauer_id=? LIMIT 1", {d});
    EXPECT_EQ(r["typ"].str(), "ausgabe");
    EXPECT_EQ(r["kategorie"].str(), "Kredit");
    EXPECT_EQ(r["betrag"].as_double(), 99.5);
    EXPECT_EQ(r["house_id"].as_int(), 1);
    EXPECT_EQ(r["zahlweg"].str(), "DKB");
    EXPECT_EQ(r["text"].str(), "Rate");
    EXPECT_EQ(r["beleg"].str(), "");
    EXPECT_EQ(dauer_eintragen("2024-04"), 0);
}

TEST(Dauer, TagNullOderLeer) {
    kassentest::leeren();
    const long long a = dauer(0, "2024-02");
    const long long b = dauer(nullptr, "2024-02");
    dauer_eintragen("2024-03");
    EXPECT_EQ(daten(a), (V{"2024-02-01", "2024-03-01"}));
    EXPECT_EQ(daten(b), (V{"2024-02-01", "2024-03-01"}));
}

TEST(Dauer, Grenzen) {
    kassentest::leeren();
    const long long spaet = dauer(5, "2024-07");
    const long long verkehrt = dauer(5, "2024-05", "2024-03");
    const long long ende = dauer(5, "2024-01", "2024-03");
    const long long aus = dauer(5, "2024-01", "", 0);
    EXPECT_EQ(dauer_eintragen("2024-06"), 3);
    EXPECT_EQ(daten(spaet), V{});
    EXPECT_EQ(daten(verkehrt), V{});
    EXPECT_EQ(daten(ende), (V{"2024-01-05", "2024-02-05", "2024-03-05"}));
    EXPECT_EQ(daten(aus), V{});
}

TEST(Dauer, JedeZeileBelegtIhrenMonatVerschobeneGibtIhnFrei) {
    kassentest::leeren();
    const long long d = dauer(10, "2024-01");
    // a marker, an edited row on another day and a row the user moved to March
    kern::ex(
        "INSERT INTO kasse(datum,typ,betrag,text,dauer_id) "
        "VALUES('2024-01-20','ausgabe',0,'(gelöscht)',?)",
        {d});
    kern::ex("INSERT INTO kasse(datum,typ,betrag,dauer_id) VALUES('2024-02-03','ausgabe',1,?)",
             {d});
    EXPECT_EQ(dauer_eintragen("2024-03"), 1);
    EXPECT_EQ(daten(d), (V{"2024-01-20", "2024-02-03", "2024-03-10"}));
    kern::ex("UPDATE kasse SET datum='2024-03-28' WHERE dauer_id=? AND datum='2024-02-03'", {d});
    EXPECT_EQ(dauer_eintragen("2024-03"), 1);
    EXPECT_EQ(daten(d), (V{"2024-01-20", "2024-02-10", "2024-03-10", "2024-03-28"}));
    // a month freed after a run that found none missing is filled by the next run
    EXPECT_EQ(dauer_eintragen("2024-03"), 0);
    kern::ex("UPDATE kasse SET datum='2024-01-25' WHERE dauer_id=? AND datum='2024-02-10'", {d});
    EXPECT_EQ(dauer_eintragen("2024-02"), 1);
    EXPECT_EQ(daten(d), (V{"2024-01-20", "2024-01-25", "2024-02-10", "2024-03-10", "2024-03-28"}));
}

TEST(Dauer, AchtFaedenEineZeileJeMonat) {
    kassentest::leeren();
    const long long a = dauer(1, "2020-01");
    const long long b = dauer(15, "2022-06");
    std::vector<std::thread> faeden;
    std::atomic<int> summe{0};
    for (int i = 0; i < 8; ++i) faeden.emplace_back([&] { summe += dauer_eintragen("2024-05"); });
    for (auto& f : faeden) f.join();
    EXPECT_EQ(summe.load(), 53 + 24);
    EXPECT_EQ(daten(a).size(), 53u);
    EXPECT_EQ(daten(b).size(), 24u);
    EXPECT_EQ(kern::q1("SELECT COUNT(*) FROM kasse")->operator[](0).as_int(),
              kern::q1("SELECT COUNT(DISTINCT dauer_id || '/' || substr(datum,1,7)) FROM kasse")
                  ->
                  operator[](0)
                  .as_int());
}
