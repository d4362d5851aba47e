// The list's dates and texts per language.
#include <gtest/gtest.h>

#include "housekeeping/texte.hpp"
#include "lib/text/brace_format.hpp"

namespace {

using housekeeping::datum_text;
using housekeeping::texte;

TEST(Texte, Datum) {
    struct Fall {
        text::Date d;
        const char* lang;
        bool wt;
        const char* erwartet;
    };
    // 12 May tells day-first from month-first order, and the dates in June and February show that
    // single digits are padded. Both of those are Sundays, the last day of a week counted from
    // Monday. An unknown or empty language is written the German way.
    for (const Fall& f : {Fall{{2025, 5, 12}, "de", true, "Mo 12.05.2025"},
                          Fall{{2025, 5, 12}, "nl", true, "ma 12-05-2025"},
                          Fall{{2025, 5, 12}, "en", true, "Mon 05/12/2025"},
                          Fall{{2025, 5, 12}, "de", false, "12.05.2025"},
                          Fall{{2025, 6, 8}, "nl", true, "zo 08-06-2025"},
                          Fall{{2025, 6, 8}, "nl", false, "08-06-2025"},
                          Fall{{2026, 2, 1}, "en", true, "Sun 02/01/2026"},
                          Fall{{2025, 5, 12}, "fr", true, "Mo 12.05.2025"},
                          Fall{{2025, 5, 12}, "", true, "Mo 12.05.2025"}})
        EXPECT_EQ(datum_text(f.d, f.lang, f.wt), f.erwartet) << f.lang;
}

TEST(Texte, SprachenUndPlatzhalter) {
    // Compares addresses, not contents: an unknown language must return the German table itself,
    // not a copy.
    EXPECT_EQ(&texte("fr"), &texte("de"));
    EXPECT_EQ(&texte(""), &texte("de"));
    // A text added to one language but not the others fails here. Adding one to all three means
    // raising the number.
    for (const char* l : {"de", "nl", "en"}) EXPECT_EQ(texte(l).t.size(), 32u) << l;
    const nlohmann::ordered_json alter = {{"alter", 16}}, zeit = {{"zeit", "15:00"}};
    EXPECT_EQ(text::brace_format(texte("de")["erw"], alter), "über 16");
    EXPECT_EQ(text::brace_format(texte("nl")["erw"], alter), "ouder dan 16");
    EXPECT_EQ(text::brace_format(texte("en")["erw"], alter), "over 16");
    EXPECT_EQ(text::brace_format(texte("de")["wechsel"], zeit),
              "Gästewechsel am selben Tag – Reinigung bis 15:00 Uhr fertig");
    EXPECT_EQ(text::brace_format(texte("en")["wechsel"], zeit),
              "Same-day turnover – cleaning done by 15:00");
    // The unit is empty in English, so times stand there without a word after them.
    EXPECT_EQ(texte("en")["uhr"], "");
}

}  // namespace
