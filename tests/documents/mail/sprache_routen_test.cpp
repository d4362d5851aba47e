// The three language switches with real documents: which are re-created, what stays.
#include <gtest/gtest.h>

#include "tests/documents/mail/umgebung.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace {

using namespace mailtest;

// Two stays of the same guest on either side of the pinned day 15.06.2025: one ended on 08.05.,
// the other begins on 01.07. Each has one document, both in German.
struct Stand {
    Daten d;
    int64_t vorbei = 0;      // a stay that ended last month
    int64_t vorbei_dok = 0;  // its confirmation
    int64_t aktuell_dok = 0;
};

// neu has to come first, as it empties the tables and creates the house and guest that the past
// stay refers to.
Stand anlegen(Browser& b) {
    Stand s;
    s.d = neu("de");
    s.vorbei = aufenthalt(s.d.hid, s.d.gid, "2025-05-01", "2025-05-08");
    s.vorbei_dok = ausstellen(b, s.vorbei, "rechnung", "de");
    s.aktuell_dok = ausstellen(b, s.d.bid, "angebot", "de");
    return s;
}

std::string gastsprache(int64_t gid) {
    return wert("SELECT sprache FROM guests WHERE id=?", {gid});
}

TEST(SpracheRouten, VergangeneBuchungNurVonIhrAus) {
    struct Fall {
        const char* name;
        // A function instead of a finished path, because the ids exist only once anlegen has run
        // for the case. The lambdas capture nothing, so they convert to plain function pointers.
        std::string (*pfad)(const Stand&);
        bool vorbei_neu;
        std::string meldung;
    };
    // The current booking's offer is re-created in every case, which gives the count of 1. The
    // past confirmation joins in only when the switch is made on that booking or its document,
    // giving 2.
    const Fall faelle[] = {
        {"from the guest",
         [](const Stand& s) { return "/gast/" + std::to_string(s.d.gid) + "/sprache"; }, false,
         "ok: Sprache auf 🇺🇸 English (US) umgestellt – 1 Dokument in der neuen Sprache neu "
         "erstellt (Nummern unverändert).\n"},
        {"from the past booking",
         [](const Stand& s) { return "/buchung/" + std::to_string(s.vorbei) + "/sprache"; }, true,
         "ok: Sprache auf 🇺🇸 English (US) umgestellt – 2 Dokumente in der neuen Sprache neu "
         "erstellt (Nummern unverändert).\n"},
        {"from the past booking's document",
         [](const Stand& s) { return "/dokument/" + std::to_string(s.vorbei_dok) + "/sprache"; },
         true,
         "ok: Sprache auf 🇺🇸 English (US) umgestellt – 2 Dokumente in der neuen Sprache neu "
         "erstellt (Nummern unverändert).\n"},
        {"from the current booking",
         [](const Stand& s) { return "/buchung/" + std::to_string(s.d.bid) + "/sprache"; }, false,
         "ok: Sprache auf 🇺🇸 English (US) umgestellt – 1 Dokument in der neuen Sprache neu "
         "erstellt (Nummern unverändert).\n"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Browser b;
        const Stand s = anlegen(b);
        const auto r = b.post(f.pfad(s), {{"sprache", "en"}});
        EXPECT_EQ(r.status, 302);
        // The redirect target is loaded to read the message, as that is where the browser would
        // show it.
        EXPECT_EQ(testhilfe::meldungen(b.get(Browser::ort(r)).body), f.meldung);
        EXPECT_EQ(gastsprache(s.d.gid), "en");
        EXPECT_EQ(sprache_von(s.aktuell_dok), "en");
        EXPECT_EQ(sprache_von(s.vorbei_dok), f.vorbei_neu ? "en" : "de");
    }
}

TEST(SpracheRouten, GemailtesDokumentBehaeltNummerDatumUndVersand) {
    Browser b;
    const Stand s = anlegen(b);
    testhilfe::SmtpServer smtp(testhilfe::gemeinsame_ca(), "starttls", anmeldung());
    gast_konto(smtp.port);
    // The offer is mailed before the switch so that its versendet field has something to lose.
    const auto gesendet =
        b.post("/dokument/" + std::to_string(s.aktuell_dok) + "/mail", {{"an", "tom@example.nl"}});
    ASSERT_EQ(gesendet.status, 302);
    const sql::Row vorher = dokument(s.aktuell_dok);
    ASSERT_EQ(vorher["versendet"].str(), "15.06.2025 12:00 an tom@example.nl");

    // Changes the price from 100 to 120 after the mailing. The new value in the re-created data
    // then proves that it was built from the booking and not merely translated.
    kern::ex("UPDATE bookings SET preis_nacht=120 WHERE id=?", {s.d.bid});
    const auto r = b.post("/dokument/" + std::to_string(s.aktuell_dok) + "/sprache",
                          {{"sprache", "nl"}, {"weiter", "/gast/3"}});
    EXPECT_EQ(Browser::ort(r), "/dokument/" + std::to_string(s.aktuell_dok))
        << "the document's switch reads no way back";
    const sql::Row nachher = dokument(s.aktuell_dok);
    // What identifies the document and records its mailing has to survive the switch; of the
    // columns compared, only daten may differ.
    for (const char* spalte : {"nummer", "datum", "versendet", "art", "booking_id"})
        EXPECT_EQ(nachher[spalte].str(), vorher[spalte].str()) << spalte;
    const json x = json::parse(nachher["daten"].str());
    EXPECT_EQ(x["sprache"], "nl");
    EXPECT_NE(nachher["daten"].str(), vorher["daten"].str());
    // re-created from the booking as it is now
    EXPECT_TRUE(enthaelt(x.dump(), "120")) << x.dump();
}

TEST(SpracheRouten, UnbekanntesAendertNichts) {
    Browser b;
    const Stand s = anlegen(b);
    // a document whose booking is gone
    const int64_t waise = kern::ex(
        "INSERT INTO documents(booking_id, art, nummer, datum, daten) VALUES(999, 'angebot', "
        "'A-2025-099', '2025-06-15', '{\"sprache\":\"de\"}')");
    // Kept to show that a refused switch leaves the existing offer's data exactly as they were,
    // not only its language.
    const std::string vorher = dokument(s.aktuell_dok)["daten"].str();
    // The last path names a document that does exist but belongs to booking 999, which does not.
    // It has to answer 404 like the unknown ids and keep its own language.
    for (const std::string& p :
         {std::string("/buchung/999/sprache"), std::string("/gast/999/sprache"),
          std::string("/dokument/999/sprache"),
          "/dokument/" + std::to_string(waise) + "/sprache"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(b.post(p, {{"sprache", "nl"}}).status, 404);
        EXPECT_EQ(gastsprache(s.d.gid), "de");
        EXPECT_EQ(dokument(s.aktuell_dok)["daten"].str(), vorher);
        EXPECT_EQ(sprache_von(waise), "de");
    }
}

TEST(SpracheRouten, UnbekannterCodeIstDeutsch) {
    Browser b;
    const Stand s = anlegen(b);
    kern::ex("UPDATE guests SET sprache='nl' WHERE id=?", {s.d.gid});
    const int64_t nl = ausstellen(b, s.d.bid, "rechnung", "nl");
    for (const char* code : {"fr", ""}) {
        SCOPED_TRACE(code);
        // Repeated in each round, since the first one leaves the guest on "de"; without it, the
        // round with the empty code would start from the value it expects.
        kern::ex("UPDATE guests SET sprache='nl' WHERE id=?", {s.d.gid});
        // The way back names another site. It has to be ignored, so the redirect goes to the
        // guest's own page.
        const auto r = b.post("/gast/" + std::to_string(s.d.gid) + "/sprache",
                              {{"sprache", code}, {"weiter", "https://boese.example/"}});
        EXPECT_EQ(Browser::ort(r), "/gast/" + std::to_string(s.d.gid));
        EXPECT_EQ(gastsprache(s.d.gid), "de");
        EXPECT_EQ(sprache_von(nl), "de");
    }
}

}  // namespace
