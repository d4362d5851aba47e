// The message pages over HTTP, and the guest language switches of a booking and a guest.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/texte.hpp"
#include "tests/documents/korrespondenz/umgebung.hpp"

namespace {

using korrespondenztest::Browser;
using korrespondenztest::Daten;
using korrespondenztest::enthaelt;

// The ids are kept as text as well because the tests build paths from them. Each test gets a new
// fixture, so also its own Browser and freshly created rows.
struct Seiten : ::testing::Test {
    Daten d;
    Browser b;
    std::string bid, gid;
    void SetUp() override {
        d = korrespondenztest::neu();
        bid = std::to_string(d.bid);
        gid = std::to_string(d.gid);
    }
};

// Stores a custom text, replacing one with the same language and key. The reload afterwards is
// needed for the pages to pick up the changed row.
void eigener_text(const char* lang, const std::string& key, const std::string& text) {
    kern::ex("INSERT OR REPLACE INTO textvorlagen(sprache, schluessel, text) VALUES(?,?,?)",
             {lang, key, text});
    i18n::texte_laden();
}

std::string sprache_des_gasts(int64_t gid) {
    return kern::q1("SELECT sprache FROM guests WHERE id=?", {gid})->operator[](0).str();
}

TEST_F(Seiten, UnbekanntesGibt404) {
    // Besides unknown ids and template names, this covers known templates asked for on the wrong
    // side: the birthday greeting under a booking and the enquiry under a guest.
    for (const std::string& p : std::vector<std::string>{
             "/buchung/999/nachricht/zahlung", "/buchung/" + bid + "/nachricht/geburtstag",
             "/buchung/" + bid + "/nachricht/mail", "/buchung/" + bid + "/nachricht/_personen",
             "/gast/999/nachricht/geburtstag", "/gast/" + gid + "/nachricht/anfrage",
             "/gast/" + gid + "/nachricht/mail"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(b.get(p).status, 404);
    }
}

TEST_F(Seiten, BuchungsnachrichtInDerSpracheDesGastsOderDerAnfrage) {
    const std::string pfad = "/buchung/" + bid + "/nachricht/zahlung";
    // No language is given, so the guest's own, Dutch, applies. The phone number +31 6 1234 5678
    // appears in the link as bare digits.
    auto r = b.get(pfad);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(enthaelt(r.body, "Betalingsherinnering – uw verblijf in Haus Düne"));
    EXPECT_TRUE(enthaelt(r.body, "https://wa.me/31612345678"));
    EXPECT_TRUE(enthaelt(r.body, "mailto:tom@example.nl?subject="));
    EXPECT_TRUE(enthaelt(r.body, "href=\"/gast/" + gid + "?next=" + bid + "\""));
    EXPECT_TRUE(enthaelt(r.body, "action=\"/buchung/" + bid + "/sprache\""));
    // without `art` no link carries one; the language form returns without `sprache`
    EXPECT_FALSE(enthaelt(r.body, "art="));
    EXPECT_TRUE(enthaelt(r.body, "name=\"weiter\" value=\"" + pfad + "\""));

    // There is no French, so the German text is shown. The links to other languages keep `art`,
    // with & escaped for HTML. The return path keeps `art` too but drops `sprache`; otherwise the
    // old choice in the query would override the language just stored.
    r = b.get(pfad + "?sprache=fr&art=rest");
    EXPECT_TRUE(enthaelt(r.body, "Zahlungserinnerung – Ihr Aufenthalt in Haus Düne"));
    EXPECT_TRUE(enthaelt(r.body, pfad + "?sprache=en&amp;art=rest"));
    EXPECT_TRUE(enthaelt(r.body, "name=\"weiter\" value=\"" + pfad + "?art=rest\""));

    // An unknown kind is dropped and not carried on into the links.
    r = b.get(pfad + "?art=storno");
    EXPECT_FALSE(enthaelt(r.body, "art="));
}

TEST_F(Seiten, HinweisBeiFehlenderAnreiseInfo) {
    // Only German arrival information exists, so the English page must show the hint and the
    // German page the text itself.
    kern::einstellung_setzen("anreise_info_de", "Schlüssel im Kasten");
    const std::string pfad = "/buchung/" + bid + "/nachricht/anreise?sprache=";
    const std::string hinweis = "noch keine Anreise-Informationen eingetragen";
    EXPECT_TRUE(enthaelt(b.get(pfad + "en").body, hinweis));
    const auto de = b.get(pfad + "de").body;
    EXPECT_FALSE(enthaelt(de, hinweis));
    EXPECT_TRUE(enthaelt(de, "Schlüssel im Kasten"));
    // other templates never show it
    EXPECT_FALSE(enthaelt(b.get("/buchung/" + bid + "/nachricht/danke?sprache=en").body, hinweis));
}

TEST_F(Seiten, GeburtstagsgrussMitAlter) {
    struct Fall {
        const char* geburtstag;
        const char* erwartet;
    };
    eigener_text("de", "vorlage:geburtstag:text", "Alles Gute zum {alter}. Geburtstag, {name}!");
    // The age is the one reached on the next birthday, counted from 15 June 2025. Born on 29
    // February 2000, the guest turns 26 on 28 February 2026; a birthday today counts as today's,
    // 2025 − 1980 = 45. With year 0000 or no birthday the age is unknown and {alter} is replaced
    // by nothing.
    const Fall faelle[] = {
        {"2000-02-29", "Alles Gute zum 26. Geburtstag, Tom Jansen!"},  // 28.02.2026
        {"1980-06-15", "Alles Gute zum 45. Geburtstag, Tom Jansen!"},  // today
        {"0000-03-02", "Alles Gute zum . Geburtstag, Tom Jansen!"},
        {"", "Alles Gute zum . Geburtstag, Tom Jansen!"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.geburtstag);
        kern::ex("UPDATE guests SET geburtstag=? WHERE id=?", {f.geburtstag, d.gid});
        const auto r = b.get("/gast/" + gid + "/nachricht/geburtstag?sprache=de");
        ASSERT_EQ(r.status, 200);
        EXPECT_TRUE(enthaelt(r.body, f.erwartet));
    }
}

TEST_F(Seiten, GeburtstagstextMitBuchungswertNimmtDenEingebauten) {
    // A greeting opened from a guest has no booking, so {haus} cannot be filled. The whole custom
    // text is then passed over for the built-in one, still in the guest's language.
    eigener_text("nl", "vorlage:geburtstag:text", "Groeten uit {haus}");
    const auto r = b.get("/gast/" + gid + "/nachricht/geburtstag");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(enthaelt(r.body, "Groeten uit"));
    EXPECT_TRUE(enthaelt(r.body, "Hartelijk gefeliciteerd met uw verjaardag!"));
    EXPECT_TRUE(enthaelt(r.body, "action=\"/gast/" + gid + "/sprache\""));
    EXPECT_TRUE(enthaelt(r.body, "href=\"/\""));  // back to the start page
}

TEST_F(Seiten, SpracheWechselnUnbekanntes404) {
    for (const std::string p :
         {"/buchung/999/sprache", "/gast/999/sprache", "/dokument/999/sprache"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(b.post(p, {{"sprache", "en"}}).status, 404);
    }
    // The failed requests must leave the language of the existing guest as it was.
    EXPECT_EQ(sprache_des_gasts(d.gid), "nl");
}

TEST_F(Seiten, SpracheWechselnUndWeiter) {
    struct Fall {
        std::string pfad, sprache, weiter, ziel, gespeichert;
    };
    const std::string zur_buchung = "/buchung/" + bid, zum_gast = "/gast/" + gid;
    // An unsupported or empty language is stored as "de". `weiter` is followed only if it is a
    // path on this site; a full URL, or one starting with //, which a browser reads as another
    // host, leads back to the booking or guest instead. A query in the path is kept. The cases run
    // in order on the same guest.
    const Fall faelle[] = {
        {zur_buchung + "/sprache", "en", "", zur_buchung, "en"},
        {zur_buchung + "/sprache", "fr", "/gast/3", "/gast/3", "de"},
        {zur_buchung + "/sprache", "nl", "//evil.example/x", zur_buchung, "nl"},
        {zum_gast + "/sprache", "en", "https://evil.example/", zum_gast, "en"},
        {zum_gast + "/sprache", "", zur_buchung + "/nachricht/zahlung?art=rest",
         zur_buchung + "/nachricht/zahlung?art=rest", "de"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad + " " + f.sprache + " " + f.weiter);
        httplib::Params p{{"sprache", f.sprache}};
        // The field is left out altogether when empty, which tests the default target.
        if (!f.weiter.empty()) p.emplace("weiter", f.weiter);
        const auto r = b.post(f.pfad, p);
        EXPECT_EQ(r.status, 302);
        EXPECT_EQ(Browser::ort(r), f.ziel);
        EXPECT_EQ(sprache_des_gasts(d.gid), f.gespeichert);
    }
    // the flash names the language
    b.post(zum_gast + "/sprache", {{"sprache", "nl"}});
    // The message is stored by the POST and shown on the next page, so the GET has to use the same
    // Browser.
    EXPECT_TRUE(enthaelt(testhilfe::meldungen(b.get(zum_gast).body),
                         "Sprache auf 🇳🇱 Nederlands umgestellt."));
}

}  // namespace
