// The statistics page over HTTP: year selection, the years with data, the standard advance,
// the electricity colour, the charts and names shown literally.
#include <gtest/gtest.h>

#include "core/hausfarben.hpp"
#include "lib/text/regex.hpp"
#include "tests/statistics/umgebung.hpp"

using namespace stattest;

namespace {

// Four stays, two per house. One runs over the turn of the year and departs in 2024, so it tells
// selection by departure from selection by arrival. The second house name contains markup and
// shows whether the page escapes it.
struct Seite : ::testing::Test {
    int64_t a = 0, b = 0;
    void SetUp() override {
        leeren();
        a = haus("Villa Seeblick", "#112233");
        b = haus("<b>Dünen & Meer", "#445566");
        const int64_t g = gast("Anna Schulz");
        for (const auto& [hid, an, ab] : std::vector<std::tuple<int64_t, std::string, std::string>>{
                 {a, "2023-07-01", "2023-07-08"},
                 {b, "2023-12-28", "2024-01-04"},
                 {a, "2024-03-01", "2024-03-05"},
                 {b, "2024-08-10", "2024-08-20"}}) {
            // Only house, guest and period are set. The meter readings and prices keep the
            // defaults of the struct, and some expected numbers below depend on them.
            Aufenthalt x;
            x.hid = hid;
            x.gid = g;
            x.an = an;
            x.ab = ab;
            buchung(x);
        }
    }
    std::string seite(const std::string& abfrage = "") {
        Browser br;
        const auto r = br.get("/statistik/nebenkosten" + abfrage);
        // A non-fatal check, since the fatal kind cannot be used in a function that returns a
        // value. The test goes on with whatever body came back.
        EXPECT_EQ(r.status, 200) << abfrage;
        return r.body;
    }
    // Rows of the all-stays list, as their periods.
    static std::vector<std::string> zeitraeume(const std::string& html) {
        // Cutting the page at this heading keeps periods shown further up, such as those in the
        // rankings, out of the result. A page without the list gives an empty vector.
        const size_t start = html.find("<h2>Alle Abrechnungen</h2>");
        std::vector<std::string> out;
        if (start == std::string::npos) return out;
        static const text::Regex zeitraum(R"(<td>(\d\d\.\d\d\.\d{4}) – (\d\d\.\d\d\.\d{4})</td>)");
        const std::string liste = html.substr(start);
        // Only the arrival is kept, which is enough to tell the four stays apart. The matches are
        // read from a named string that lives until the loop ends.
        for (const auto& m : zeitraum.finditer(liste)) out.emplace_back(m.group(1));
        return out;
    }
};

TEST_F(Seite, JahrWaehlt) {
    struct Fall {
        std::string abfrage;
        std::vector<std::string> zeilen;
    };
    // No value or a word selects all years. Leading zeros are ignored, so "02023" means 2023. A
    // number too long for an integer counts as a year without data and does not fall back to all
    // years.
    const std::vector<Fall> faelle = {
        {"", {"10.08.2024", "01.03.2024", "28.12.2023", "01.07.2023"}},
        {"?jahr=", {"10.08.2024", "01.03.2024", "28.12.2023", "01.07.2023"}},
        {"?jahr=Wort", {"10.08.2024", "01.03.2024", "28.12.2023", "01.07.2023"}},
        {"?jahr=2024", {"10.08.2024", "01.03.2024", "28.12.2023"}},
        {"?jahr=02023", {"01.07.2023"}},
        {"?jahr=2030", {}},
        {"?jahr=1234567890123456789012345", {}},
    };
    for (const auto& f : faelle) {
        const std::string html = seite(f.abfrage);
        EXPECT_EQ(zeitraeume(html), f.zeilen) << f.abfrage;
        // the years with data stay offered whatever is chosen, newest first
        const size_t j24 = html.find("?jahr=2024\""), j23 = html.find("?jahr=2023\"");
        EXPECT_NE(j24, std::string::npos) << f.abfrage;
        EXPECT_LT(j24, j23) << f.abfrage;
        if (f.zeilen.empty()) {
            EXPECT_TRUE(enthaelt(html, "Keine Abrechnungen mit Abreise in diesem Jahr."))
                << f.abfrage;
        }
    }
}

// The page is fetched once before the data changes, so a result kept from that first request would
// show up as stale below. The changes go straight to the database, past the program's own forms.
TEST_F(Seite, EinJahrZeigtJedeAenderung) {
    EXPECT_EQ(zeitraeume(seite("?jahr=2024")).size(), 3u);
    // The arrival stays in 2024 but the departure moves to 2025, so the stay leaves the 2024 list
    // and 2025 becomes a year on offer.
    kern::ex(
        "UPDATE bookings SET anreise='2024-12-30', abreise='2025-01-02' "
        "WHERE anreise='2024-08-10'");
    std::string html = seite("?jahr=2024");
    EXPECT_EQ(zeitraeume(html), (std::vector<std::string>{"01.03.2024", "28.12.2023"}));
    EXPECT_TRUE(enthaelt(html, "?jahr=2025\""));
    // The meter starts at 1000 by default, so an end reading of 1234 gives the 234 kWh looked for
    // below.
    kern::ex("UPDATE bookings SET strom_ende=1234 WHERE anreise='2024-03-01'");
    html = seite("?jahr=2024");
    EXPECT_TRUE(enthaelt(html, "<td>234</td>")) << "kWh of the changed reading";
}

// Without any stay there is neither a year to choose nor a chart, which differs from a chosen year
// that happens to be empty.
TEST_F(Seite, OhneAbrechnungen) {
    kern::ex("DELETE FROM bookings");
    const std::string html = seite();
    EXPECT_TRUE(enthaelt(html, "Noch keine Nebenkostenabrechnungen mit Zählerständen vorhanden."));
    EXPECT_FALSE(enthaelt(html, "?jahr="));
    EXPECT_FALSE(enthaelt(html, "<svg"));
}

TEST_F(Seite, StandardVorauszahlung) {
    // A zero, an empty text, a word and a missing row all fall back to 400. A negative amount is a
    // readable number and is kept, and the decimal comma is understood.
    const std::vector<std::pair<sql::Value, std::string>> faelle = {
        {"450,50", "450,50\u00a0€ reichen für"}, {"0", "400,00\u00a0€ reichen für"},
        {"", "400,00\u00a0€ reichen für"},       {"viel", "400,00\u00a0€ reichen für"},
        {nullptr, "400,00\u00a0€ reichen für"},  {"-50", "-50,00\u00a0€ reichen für"}};
    for (const auto& [wert, text] : faelle) {
        // Null stands for a missing row, so the row is deleted here; an empty text is a separate
        // case.
        if (wert.is_null())
            kern::ex("DELETE FROM settings WHERE key='anzahlung_betrag'");
        else
            einstellung("anzahlung_betrag", wert);
        EXPECT_TRUE(enthaelt(seite(), text)) << wert.str();
    }
}

// The name is matched without regard to case. With two matching houses the earlier one decides,
// although it has no colour of its own: its default colour is used and not the stored #abcdef of
// the second. Once it has a colour, that one is shown.
TEST_F(Seite, StromfarbeVomKorsandeHaus) {
    EXPECT_TRUE(enthaelt(seite(), "--stromfarbe: #b45309"));
    const int64_t k1 = haus("Haus korsande", "");
    haus("Korsande Zwei", "#abcdef");
    EXPECT_TRUE(enthaelt(seite(), "--stromfarbe: " + kern::hausfarbe(k1, "")));
    kern::ex("UPDATE houses SET farbe='#0a0b0c' WHERE id=?", {k1});
    EXPECT_TRUE(enthaelt(seite(), "--stromfarbe: #0a0b0c"));
}

TEST_F(Seite, DiagrammeMitZwoelfMonatenUndLegende) {
    const std::string html = seite();
    EXPECT_EQ(anzahl(html, "<svg"), 2u);
    // Two charts with twelve months each; months without stays keep their group, so the axis stays
    // complete.
    EXPECT_EQ(anzahl(html, "<g class=\"monat\""), 24u);
    for (const char* m : {"Jan", "Mär", "Dez"})
        EXPECT_EQ(anzahl(html, std::string("data-monat=\"") + m + "\""), 2u) << m;
    EXPECT_EQ(anzahl(html, "<script"), 1u);  // only the frame's sign-of-life script
    // legend and bars in the house colours, the names escaped
    EXPECT_EQ(anzahl(html, "fill=\"#112233\""), 2u * 13u);
    EXPECT_TRUE(enthaelt(html, ">&lt;b&gt;Dünen &amp; Meer</text>"));
    EXPECT_FALSE(enthaelt(html, "<b>Dünen"));
    EXPECT_TRUE(enthaelt(html, "Villa Seeblick"));
}

TEST_F(Seite, ZahlenWieImPdf) {
    const std::string html = seite();
    // whole values without ",0", missing values as "–", never an empty number cell
    static const text::Regex null_stelle(R"(<td(?: class="zahl-spalte")?>[^<]*,0( l)?</td>)");
    // The text after "<<" is evaluated only when the check fails, so the match is dereferenced
    // only when there is one.
    EXPECT_FALSE(null_stelle.search(html)) << null_stelle.search(html)->group(0);
    EXPECT_FALSE(enthaelt(html, "<td class=\"zahl-spalte\"></td>"));
    EXPECT_TRUE(enthaelt(html, "<td class=\"zahl-spalte\">8</td>"));  // m³ of all four stays
    EXPECT_TRUE(enthaelt(html, "<td class=\"zahl-spalte\">–</td>"));  // months without stays
}

}  // namespace
