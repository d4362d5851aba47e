// Saving flight data from the plan page: the cleaning of typed values, which bookings are
// written, the message and the way back.
#include <gtest/gtest.h>

#include "tests/housekeeping/umgebung.hpp"

namespace {

using namespace hktest;

// Joins arrival flight, arrival time, departure flight and departure time with bars, in that
// order, so one comparison covers all four columns. The id must belong to a stored booking, since
// the row is used without a check.
std::string fluege(int64_t id) {
    const auto r =
        kern::q1("SELECT flug_an, zeit_an, flug_ab, zeit_ab FROM bookings WHERE id=?", {id});
    return (*r)[0].str() + "|" + (*r)[1].str() + "|" + (*r)[2].str() + "|" + (*r)[3].str();
}

// Posts the fields; gives the target of the redirect and the message shown there.
std::pair<std::string, std::string> senden(Browser& b, const httplib::Params& felder) {
    // The message is fetched with a second request from the same browser, and always from
    // /housekeeping, whatever target the redirect names.
    const auto r = b.post("/housekeeping/flug", felder);
    EXPECT_EQ(r.status, 302);
    const std::string ort = testhilfe::Browser::ort(r);
    return {ort, testhilfe::meldungen(b.get("/housekeeping").body)};
}

// Only the two departure fields are posted, so the arrival half of each expected value stays
// empty, hence the leading "||".
TEST(Flug, WerteWerdenBereinigt) {
    leeren();
    const int64_t h = haus("A"), g = gast("Anna");
    const int64_t b = buchung(h, g, "2025-03-12", "2025-03-15");
    Browser br;
    struct Fall {
        std::string flug, zeit, erwartet;
    };
    // The é takes two bytes in UTF-8, which makes 26 bytes. The expected É plus 19 X is 20 code
    // points; a cut after 20 bytes would leave only 18 X.
    const std::string lang = "é" + std::string(24, 'x');  // 25 code points
    // Flights: outer blanks go, inner runs of blanks or tabs become one space, letters turn to
    // capitals, then 20 code points are kept. In the fourth case "AB " and the 16 letters C to R
    // make 19, so the kept text ends in the space that follows. Times: five characters are kept,
    // "12:345" giving "12:34"; without a colon the value becomes empty, while "25:99" is stored as
    // typed.
    for (const Fall& f :
         std::vector<Fall>{{"  kl   1234 é ", "9:30", "KL 1234 É|9:30"},
                           {lang, "09:30", "É" + std::string(19, 'X') + "|09:30"},
                           {"lh\t\t12", "12:345", "LH 12|12:34"},
                           {"ab cdefghijklmnopqr stu", "9:30 Uhr", "AB CDEFGHIJKLMNOPQR |9:30 "},
                           {"x", "9.30", "X|"},
                           {"x", "930", "X|"},
                           {"x", "25:99", "X|25:99"}}) {
        // Each case overwrites the same booking. "9.30" therefore also shows that an unusable time
        // empties the stored one, here the "9:30 " of the case before, instead of leaving it.
        senden(br, {{"flug_ab_" + std::to_string(b), f.flug},
                    {"zeit_ab_" + std::to_string(b), f.zeit}});
        EXPECT_EQ(fluege(b), "||" + f.erwartet) << f.flug;
    }
}

TEST(Flug, NurGeaenderteBuchungenUndDieMeldung) {
    leeren();
    const int64_t h = haus("A"), g = gast("Anna");
    // All four columns are set to NULL explicitly, to tell an untouched NULL from an empty text
    // written over it.
    const int64_t b1 = buchung(
        h, g, "2025-03-01", "2025-03-05",
        {{"flug_an", nullptr}, {"zeit_an", nullptr}, {"flug_ab", nullptr}, {"zeit_ab", nullptr}});
    const int64_t b2 = buchung(h, g, "2025-03-06", "2025-03-09", {{"flug_an", "KL 1"}});
    const int64_t b3 = buchung(h, g, "2025-03-10", "2025-03-12");
    const int64_t weg = buchung(h, g, "2025-03-13", "2025-03-14");
    // Deleting the row gives an id that was valid once but names no booking now; a time posted for
    // it must be ignored.
    kern::ex("DELETE FROM bookings WHERE id=?", {weg});
    const auto n = [](int64_t id) { return std::to_string(id); };
    Browser br;

    // all empty where nothing (or NULL) is stored: no write, no count
    EXPECT_EQ(senden(br, {{"flug_an_" + n(b1), ""}, {"zeit_ab_" + n(weg), "10:00"}}).second,
              "ok: Keine Änderungen an den Flugdaten.\n");
    EXPECT_TRUE(kern::q1("SELECT flug_an FROM bookings WHERE id=?", {b1})->operator[](0).is_null());

    // only the arrival flight posted: the rest is emptied
    kern::ex("UPDATE bookings SET zeit_ab='18:00' WHERE id=?", {b3});
    EXPECT_EQ(senden(br, {{"flug_an_" + n(b3), "AB 7"}}).second,
              "ok: Flugdaten gespeichert (1 Buchung geändert).\n");
    EXPECT_EQ(fluege(b3), "AB 7|||");

    // a name with leading zeros names the same booking once; values come from the plain id
    EXPECT_EQ(senden(br, {{"flug_an_00" + n(b2), "XX 1"},
                          {"flug_an_" + n(b2), "kl 1"},
                          {"flug_ab_" + n(b1), "A 1"},
                          {"flug_ab_" + n(b3), "B 2"},
                          {"flug_an_" + n(b3), "AB 7"},
                          {"zeit_an_x", "10:00"},
                          {"flug_an_" + n(b1) + "x", "Y"}})
                  .second,
              "ok: Flugdaten gespeichert (2 Buchungen geändert).\n");
    EXPECT_EQ(fluege(b1) + " " + fluege(b2) + " " + fluege(b3), "||A 1| KL 1||| AB 7||B 2|");
    // The padded name alone still selects b2, but its value is not read. Nothing was posted under
    // the plain id, so "KL 1" is emptied and that counts as one change.
    EXPECT_EQ(senden(br, {{"flug_an_00" + n(b2), "XX 1"}}).second,
              "ok: Flugdaten gespeichert (1 Buchung geändert).\n");
    EXPECT_EQ(fluege(b2), "|||");
}

TEST(Flug, RueckwegNurAufDiesemServer) {
    leeren();
    Browser br;
    // Only a path with a single leading slash is kept. Browsers read "//host" and "/\host" as
    // another server, so these fall back to /housekeeping, as does a backslash or a tab further
    // inside the path.
    for (const auto& [zurueck, erwartet] : std::vector<std::pair<std::string, std::string>>{
             {"/housekeeping?von=2025-03-01&bis=2025-03-29",
              "/housekeeping?von=2025-03-01&bis=2025-03-29"},
             {"/buchung/3", "/buchung/3"},
             {"", "/housekeeping"},
             {"housekeeping", "/housekeeping"},
             {"http://evil.example/", "/housekeeping"},
             {"//evil.example", "/housekeeping"},
             {"/\\evil.example", "/housekeeping"},
             {"/housekeeping\\..", "/housekeeping"},
             {"/x\tevil", "/housekeeping"}}) {
        const auto r = br.post("/housekeeping/flug", {{"zurueck", zurueck}});
        EXPECT_EQ(r.status, 302);
        EXPECT_EQ(testhilfe::Browser::ort(r), erwartet) << zurueck;
    }
}

}  // namespace
