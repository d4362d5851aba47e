// A guest's new language re-creates the snapshots of the current documents, through the
// guest form and directly.
#include <gtest/gtest.h>

#include "documents/sprache.hpp"
#include "tests/documents/web/umgebung.hpp"

using namespace dokumenttest;

namespace {

// The remaining fields are sent empty, so name and language are the only values a test varies.
httplib::Params gastformular(const std::string& name, const std::string& sprache) {
    return {{"name", name},       {"email", ""},      {"telefon", ""}, {"strasse", ""},
            {"plz", ""},          {"ort", ""},        {"land", ""},    {"notizen", ""},
            {"sprache", sprache}, {"geburtstag", ""}, {"anrede", ""},  {"briefanrede", ""}};
}

// Ids of one prepared set of rows. They share one type, so the case table can name a document by a
// pointer to member before any row exists.
struct Stand {
    int64_t gid, heute, gestern, gestern_dok, heute_dok, ohne_sprache, nk_ohne_zaehler, schon_nl;
};

// A guest with a stay departing today, one that departed yesterday, and their documents.
Stand anlegen() {
    leeren();
    const int64_t hid = haus("Düne");
    Stand s{};
    s.gid = gast("Anna Schulz", "de");
    // Today is pinned to 15.06.2025, so this stay departs today and still counts as current, while
    // the next one, departing on the 14th, just misses it.
    s.heute = buchung(hid, s.gid, "2025-06-08", "2025-06-15");
    s.gestern = buchung(hid, s.gid, "2025-06-07", "2025-06-14");
    // The stored snapshot holds no more than a language. Rebuilding it draws on the booking, so
    // the reduced content is enough to decide whether a document is affected.
    s.heute_dok =
        dokument_zeile(s.heute, "rechnung", "R-2025-001", "2025-06-01", R"({"sprache":"de"})");
    s.ohne_sprache = dokument_zeile(s.heute, "angebot", "A-2025-001", "2025-05-01", "{}");
    // The booking gets no meter readings, so no snapshot can be built for this statement and it
    // has to keep its old content.
    s.nk_ohne_zaehler = dokument_zeile(s.heute, "nebenkosten", "N-2025-001", "2025-06-15", "{}");
    s.schon_nl =
        dokument_zeile(s.heute, "gesamt", "G-2025-001", "2025-06-15", R"({"sprache":"nl"})");
    s.gestern_dok = dokument_zeile(s.gestern, "rechnung", "R-2025-002", "2025-06-01", "{}");
    // Marks every document as sent, so that a rebuild that touched the send log would show.
    kern::ex("UPDATE documents SET versendet='gesendet'");
    return s;
}

}  // namespace

TEST(Sprache, NurAktuelleDokumenteInAndererSprache) {
    using Dok = int64_t Stand::*;
    struct Fall {
        const char* name;
        const char* lang;
        bool von_gestern;  // changed from the booking that departed yesterday
        int anzahl;
        std::vector<Dok> neu;  // the documents rebuilt in the new language
    };
    // A snapshot without a language counts as German; a statement without readings is skipped.
    const Fall faelle[] = {
        {"to German: only the Dutch one", "de", false, 1, {&Stand::schon_nl}},
        {"to Dutch: today's two German ones",
         "nl",
         false,
         2,
         {&Stand::heute_dok, &Stand::ohne_sprache}},
        {"unknown code is German", "fr", false, 1, {&Stand::schon_nl}},
        {"from yesterday's booking",
         "nl",
         true,
         3,
         {&Stand::heute_dok, &Stand::ohne_sprache, &Stand::gestern_dok}},
    };
    // Rows are created afresh for each case, since a change of language rewrites the snapshots the
    // next case would start from.
    for (const Fall& f : faelle) {
        const Stand s = anlegen();
        // The conversion to std::string makes this a comparison of text; two plain char pointers
        // would be compared by address. The unknown code is expected to be stored as de.
        const std::string lang = f.lang == std::string("fr") ? "de" : f.lang;
        // Naming a booking adds its documents to those of the current stays: for Dutch, two from
        // today's booking plus yesterday's invoice make 3.
        const auto bid = f.von_gestern ? std::optional(s.gestern) : std::nullopt;
        // Today's booking has four documents. For Dutch, the invoice and the offer without a
        // language are rebuilt, the overall invoice is already Dutch and the statement cannot be
        // built, which gives 2. For German only the Dutch overall invoice is left, which gives 1.
        EXPECT_EQ(dokumente::sprache_uebernehmen(s.gid, f.lang, bid), f.anzahl) << f.name;
        // The call stores the guest's language itself; no form is involved here.
        EXPECT_EQ((*kern::q1("SELECT sprache FROM guests WHERE id=?", {s.gid}))["sprache"].str(),
                  lang)
            << f.name;
        for (const Dok d : f.neu) EXPECT_EQ(daten_von(s.*d)["sprache"], lang) << f.name;
        // numbers and send logs stay; the statement without readings is untouched
        EXPECT_EQ(dokument_von(s.heute_dok)["nummer"].str(), "R-2025-001") << f.name;
        for (const auto& d : kern::q("SELECT versendet FROM documents"))
            EXPECT_EQ(d["versendet"].str(), "gesendet") << f.name;
        EXPECT_EQ(dokument_von(s.nk_ohne_zaehler)["daten"].str(), "{}") << f.name;
        // Yesterday's invoice keeps its empty snapshot unless the change came from its own
        // booking.
        if (!f.von_gestern) {
            EXPECT_EQ(dokument_von(s.gestern_dok)["daten"].str(), "{}") << f.name;
        }
        // the same language once more: nothing left to re-create
        EXPECT_EQ(dokumente::sprache_uebernehmen(s.gid, f.lang, bid), 0) << f.name;
    }
}

TEST(Sprache, GastformularMeldetDieEchteAnzahl) {
    struct Fall {
        const char* lang;
        const char* meldung;
    };
    // English matches neither the German nor the Dutch snapshots, so the overall invoice is
    // rebuilt too and the count is 3 instead of 2. The statement without readings is not counted
    // in either case.
    const Fall faelle[] = {
        {"nl",
         "Sprache auf \U0001F1F3\U0001F1F1 Nederlands umgestellt – 2 Dokumente in der neuen "
         "Sprache neu erstellt (Nummern unverändert)."},
        {"en",
         "Sprache auf \U0001F1FA\U0001F1F8 English (US) umgestellt – 3 Dokumente in der neuen "
         "Sprache neu erstellt (Nummern unverändert)."},
    };
    for (const Fall& f : faelle) {
        const Stand s = anlegen();
        // The post and the page request after it must use the same browser, because the message
        // belongs to its session.
        Browser b;
        const auto r =
            b.post("/gast/" + std::to_string(s.gid), gastformular("Anna Schulz", f.lang));
        // Stops the test here, since the message and the new snapshots depend on the form having
        // been accepted.
        ASSERT_EQ(r.status, 302);
        // the message waits in the session for the next page
        EXPECT_TRUE(enthaelt(b.get("/buchung/" + std::to_string(s.heute)).body, f.meldung))
            << f.lang;
        EXPECT_EQ(daten_von(s.heute_dok)["sprache"], f.lang);
        EXPECT_EQ(dokument_von(s.heute_dok)["nummer"].str(), "R-2025-001");
        EXPECT_EQ(daten_von(s.gestern_dok), json::object()) << "departed yesterday";
    }
    // one document: the singular
    const Stand s = anlegen();
    // Only today's invoice remains, so the message must count 1 and use the singular.
    kern::ex("DELETE FROM documents WHERE id<>?", {s.heute_dok});
    Browser b;
    b.post("/gast/" + std::to_string(s.gid), gastformular("Anna Schulz", "en"));
    EXPECT_TRUE(enthaelt(b.get("/buchung/" + std::to_string(s.heute)).body,
                         "umgestellt – 1 Dokument in der neuen Sprache neu erstellt"));
}
