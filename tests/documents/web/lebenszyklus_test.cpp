// A document's life: the page, refresh with and without message, ensuring a current one.
#include <gtest/gtest.h>

#include "documents/dokumente.hpp"
#include "tests/documents/web/umgebung.hpp"

using namespace dokumenttest;

namespace {

// Fetches the page a redirect points to with the same browser, since the message set by a POST is
// expected on the page that follows it.
std::string folgen(Browser& b, const httplib::Response& r) {
    return b.get(Browser::ort(r)).body;
}

}  // namespace

// The offer is issued at 100 per night and the booking changed afterwards, so whatever the page
// shows must come from the stored snapshot.
TEST(Lebenszyklus, SeiteZeigtDenSchnappschussUndNichtDieBuchung) {
    leeren();
    const int64_t hid = haus("Haus Düne", 100, 50);
    const int64_t bid = buchung(hid, gast("Jan de Vries", "nl"), "2025-08-01", "2025-08-08");
    kern::ex("UPDATE bookings SET anzahlung=300 WHERE id=?", {bid});
    // The mode is set before the offer is issued, so that the 300 on the booking is taken as a
    // deposit and appears with its due date.
    kern::einstellung_setzen("anzahlung_modus", "anzahlung");
    Browser b;
    const auto r = b.post("/buchung/" + std::to_string(bid) + "/dokument/angebot");
    const int64_t did = dokument_id(r);
    ASSERT_GT(did, 0);
    EXPECT_EQ(daten_von(did)["sprache"], "nl") << "the guest's language";

    // A page calculated from the booking would now show 7 × 999 + 50 = 7043 instead of 750.
    kern::ex("UPDATE bookings SET preis_nacht=999 WHERE id=?", {bid});
    const std::string s = folgen(b, r);
    EXPECT_TRUE(enthaelt(s, "Offerte A-2025-001")) << "title in the document's language";
    // 7 × 100 + 50 as frozen, in Dutch notation
    EXPECT_TRUE(enthaelt(s, "id=\"brutto\">€\u00a0750,00<")) << s;
    // valid 14 days from 15.06.2025; the deposit is due 14 days after issue
    EXPECT_TRUE(enthaelt(s, "<dd id=\"frist\">29.06.2025</dd>"));
    // Here the euro sign follows the amount, while the Dutch total above has it in front: only the
    // document's own figures follow its language, the page around them stays German.
    EXPECT_TRUE(enthaelt(s, "300,00\u00a0€ bis 29.06.2025"));
    EXPECT_TRUE(enthaelt(s, "Noch nicht versendet"));
    // The forms carry the document's id in the field dokument. The position and price routes read
    // it to rebuild this document and return to its page.
    EXPECT_TRUE(enthaelt(s, "name=\"dokument\" value=\"" + std::to_string(did) + "\""));
    EXPECT_TRUE(enthaelt(s, "Flughafentransfer")) << "suggestions";
    // the documents folder binds the mail form along with the page
    EXPECT_TRUE(enthaelt(s, "/dokument/" + std::to_string(did) + "/mail")) << "the mail form";
}

// A refresh recalculates the figures in the existing row. Number, date, sent note and language
// belong to the document already issued and must survive it.
TEST(Lebenszyklus, AktualisierenBehaeltNummerDatumVersandUndSprache) {
    leeren();
    const int64_t bid =
        buchung(haus("Düne", 100, 50), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    const std::string b_ = std::to_string(bid);
    Browser b;
    const int64_t did =
        dokument_id(b.post("/buchung/" + b_ + "/dokument/rechnung", {{"sprache", "nl"}}));
    // Both values are written straight into the table and differ from what a new document would
    // get (15.06.2025 and an empty note), so a refresh that reissued the document would be
    // noticed.
    kern::ex(
        "UPDATE documents SET versendet='10.06.2025 an anna@example.org', datum='2025-06-01' "
        "WHERE id=?",
        {did});
    kern::ex("UPDATE bookings SET preis_nacht=120 WHERE id=?", {bid});
    const std::string pfad = "/dokument/" + std::to_string(did);

    const auto r = b.post(pfad + "/aktualisieren");
    ASSERT_EQ(r.status, 302);
    EXPECT_EQ(Browser::ort(r), pfad);
    EXPECT_TRUE(
        enthaelt(folgen(b, r), "R-2025-001 wurde mit den aktuellen Preisen neu berechnet."));
    const sql::Row d = dokument_von(did);
    EXPECT_EQ(d["nummer"].str(), "R-2025-001");
    EXPECT_EQ(d["datum"].str(), "2025-06-01");
    EXPECT_EQ(d["versendet"].str(), "10.06.2025 an anna@example.org");
    // The new total is 7 × 120 + 50 = 890. The language stays Dutch although the refresh names
    // none.
    const json x = json::parse(d["daten"].str());
    EXPECT_EQ(x["sprache"], "nl") << "a refresh keeps the document's language";
    EXPECT_EQ(x["tot"]["brutto"].get<double>(), 890.0);

    kern::ex("UPDATE bookings SET preis_nacht=130 WHERE id=?", {bid});
    // The field still drops the message but not the work: the total below becomes 7 × 130 + 50 =
    // 960. The earlier message was already shown by the page fetched above, so it cannot turn up
    // here.
    const auto still = b.post(pfad + "/aktualisieren", {{"still", "1"}});
    EXPECT_FALSE(enthaelt(folgen(b, still), "neu berechnet"));
    EXPECT_EQ(daten_von(did)["tot"]["brutto"].get<double>(), 960.0);
}

// A utility statement cannot be calculated without meter readings. When they vanish after issue,
// the refresh must report that and leave the stored snapshot as it was.
TEST(Lebenszyklus, AktualisierenOhneZaehlerstaendeBehaeltDenAltenStand) {
    leeren();
    const int64_t bid = buchung(haus("Düne"), gast("Anna Schulz"), "2025-08-01", "2025-08-08");
    zaehler(bid);
    Browser b;
    const int64_t did =
        dokument_id(b.post("/buchung/" + std::to_string(bid) + "/dokument/nebenkosten"));
    ASSERT_GT(did, 0);
    // The raw text is kept rather than a parsed value, so even a partly rewritten snapshot would
    // fail the comparison at the end.
    const std::string vorher = dokument_von(did)["daten"].str();
    kern::ex("UPDATE bookings SET strom_ende=NULL, wasser_ende=NULL WHERE id=?", {bid});
    const auto r = b.post("/dokument/" + std::to_string(did) + "/aktualisieren");
    EXPECT_EQ(Browser::ort(r), "/dokument/" + std::to_string(did));
    EXPECT_TRUE(
        enthaelt(folgen(b, r), "Dokument konnte nicht aktualisiert werden (Zählerstände fehlen)."));
    EXPECT_EQ(dokument_von(did)["daten"].str(), vorher);
}

// Ensuring a document picks the newest of its kind, rebuilds it in place and returns its row. If
// there is none, it issues one. Without a language argument the guest's language counts, not the
// stored one.
TEST(Lebenszyklus, SicherstellenBautDasNeuesteInDerGewuenschtenSprache) {
    leeren();
    const int64_t gid = gast("Anna Schulz", "de");
    const int64_t bid = buchung(haus("Düne"), gid, "2025-08-01", "2025-08-08");
    // Both snapshots are stored as Dutch for a German guest, so the language alone tells which of
    // them was rebuilt.
    const int64_t alt =
        dokument_zeile(bid, "rechnung", "R-2025-001", "2025-05-01", R"({"sprache":"nl"})");
    const int64_t neu =
        dokument_zeile(bid, "rechnung", "R-2025-002", "2025-05-02", R"({"sprache":"nl"})");
    kern::ex("UPDATE documents SET versendet='gesendet' WHERE id=?", {neu});

    const auto d = dokumente::dokument_sicherstellen(bid, "rechnung");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["id"].as_int(), neu);
    EXPECT_EQ((*d)["nummer"].str(), "R-2025-002");
    EXPECT_EQ((*d)["versendet"].str(), "gesendet");
    EXPECT_EQ(json::parse((*d)["daten"].str())["sprache"], "de") << "the guest's language";
    EXPECT_EQ(daten_von(alt)["sprache"], "nl") << "only the newest is rebuilt";

    // A language passed by the caller wins over the guest's "de".
    EXPECT_EQ(
        json::parse(
            (*dokumente::dokument_sicherstellen(bid, "rechnung", "en"))["daten"].str())["sprache"],
        "en");
    // No offer exists yet, so one is issued with the first number of the year. The unknown
    // language "xx" falls back to the guest's.
    const auto erstes = dokumente::dokument_sicherstellen(bid, "angebot", "xx");
    ASSERT_TRUE(erstes);
    EXPECT_EQ((*erstes)["nummer"].str(), "A-2025-001");
    EXPECT_EQ(json::parse((*erstes)["daten"].str())["sprache"], "de");
    // The booking has no meter readings, so nothing is returned and no row is written. That leaves
    // the two inserted confirmations and the new offer, three in all.
    EXPECT_FALSE(dokumente::dokument_sicherstellen(bid, "nebenkosten"));
    EXPECT_EQ(anzahl_dokumente(), 3);
}
