// The calendar text of a house: exact lines, which stays it carries, escaping, and an
// independent iCal reader's view of it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>

#include "calendar_feeds/ical_export_intern.hpp"
#include "tests/calendar_feeds/hilfe.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"

using kalender_test::buchung;
using kalender_test::haus;
using kalender_test::Stay;

namespace {

// Local time of a zone with an offset, so the UTC stamp has to be converted.
struct Zeitzone {
    // The C library picks up a changed TZ reliably only after tzset(), so the two calls belong
    // together.
    Zeitzone() {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    // TZ is removed again, so tests that run later do not inherit the Berlin offset.
    ~Zeitzone() {
        ::unsetenv("TZ");
        ::tzset();
    }
};

}  // namespace

TEST(Kalendertext, ExakteZeilenMitUtcStempel) {
    kalender_test::leeren();
    Zeitzone z;
    testhilfe::Heute heute(2025, 3, 14);  // midday in Berlin = 11:00 UTC
    const int64_t h = haus("Haus am See");
    // The later stay is inserted first and gets the lower id. The expected text has the April stay
    // first, so the order must come from the dates and not from the ids.
    const int64_t spaeter = buchung({h, "2025-07-01", "2025-07-08"});
    const int64_t frueher = buchung({h, "2025-04-10", "2025-04-12"});
    const std::string uid = "@tavelund.invalid\r\n";
    // Called on the spot to build the event of the earlier stay. DTEND is the departure day
    // itself, because iCal does not count the end date: 10 to 12 April blocks the nights of the
    // 10th and 11th.
    const std::string block = [](int64_t id, const char* an, const char* ab, const std::string& u) {
        return "BEGIN:VEVENT\r\nUID:buchung-" + std::to_string(id) + u +
               "DTSTAMP:20250314T110000Z\r\nDTSTART;VALUE=DATE:" + an +
               "\r\nDTEND;VALUE=DATE:" + ab +
               "\r\nSUMMARY:Belegt\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
    }(frueher, "20250410", "20250412", uid);
    const std::string block2 =
        "BEGIN:VEVENT\r\nUID:buchung-" + std::to_string(spaeter) + uid +
        "DTSTAMP:20250314T110000Z\r\nDTSTART;VALUE=DATE:20250701\r\nDTEND;VALUE=DATE:20250708"
        "\r\nSUMMARY:Belegt\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
    EXPECT_EQ(ical::build_ical(h),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavelund Buchung//DE\r\n"
              "CALSCALE:GREGORIAN\r\nX-WR-CALNAME:Haus am See\r\n" +
                  block + block2 + "END:VCALENDAR\r\n");

    // A house without stays still gives a complete calendar with header and end line, so a
    // subscriber reads an empty calendar and not an error.
    const int64_t leer = haus("Leer");
    EXPECT_EQ(ical::build_ical(leer),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavelund Buchung//DE\r\n"
              "CALSCALE:GREGORIAN\r\nX-WR-CALNAME:Leer\r\nEND:VCALENDAR\r\n");
}

TEST(Kalendertext, AuswahlDerAufenthalte) {
    kalender_test::leeren();
    testhilfe::Heute heute(2025, 6, 30);  // 60 days back: 2025-05-01
    const int64_t h = haus("Auswahl");
    const int64_t anderes = haus("Anderes");
    struct Fall {
        const char* was;
        Stay b;
        bool drin;
    };
    // A stay is exported if it is confirmed, belongs to this house, left no more than 60 days ago
    // and neither comes from the portal nor is linked to it. A linked stay is left out even when
    // its source is "manuell". A missing or empty source counts as the house's own.
    const Fall faelle[] = {
        {"Abreise genau vor 60 Tagen", {h, "2025-04-25", "2025-05-01"}, true},
        {"Abreise vor 61 Tagen", {h, "2025-04-25", "2025-04-30"}, false},
        {"Angebot", {h, "2025-08-01", "2025-08-05", "angebot"}, false},
        {"storniert", {h, "2025-08-01", "2025-08-05", "storniert"}, false},
        {"aus dem Portal", {h, "2025-08-01", "2025-08-05", "bestaetigt", "micazu"}, false},
        {"mit Portal verknüpft",
         {h, "2025-08-01", "2025-08-05", "bestaetigt", "manuell", "x@y"},
         false},
        {"Quelle NULL", {h, "2025-09-01", "2025-09-05", "bestaetigt", nullptr}, true},
        {"Quelle leer", {h, "2025-09-10", "2025-09-15", "bestaetigt", ""}, true},
        {"aus Excel", {h, "2025-10-01", "2025-10-05", "bestaetigt", "excel"}, true},
        {"anderes Haus", {anderes, "2025-10-01", "2025-10-05"}, false},
    };
    for (const Fall& f : faelle) {
        const int64_t id = buchung(f.b);
        // The "@" after the id ends the search text, so booking 1 is not found inside booking 12.
        // That matters because the stays of earlier cases remain in the calendar.
        const bool drin = ical::build_ical(h).find("UID:buchung-" + std::to_string(id) + "@") !=
                          std::string::npos;
        EXPECT_EQ(drin, f.drin) << f.was;
    }
}

// Backslash, semicolon and comma get a backslash in front, and a line feed becomes the two
// characters \n, while a carriage return stays. In the last case the input's own backslash is
// doubled and the semicolon then gets one more, which must not be doubled again. A missing value
// gives an empty text.
TEST(Kalendertext, Escape) {
    const struct {
        std::optional<std::string_view> ein;
        const char* aus;
    } faelle[] = {
        {std::nullopt, ""},
        {"", ""},
        {"Haus am See", "Haus am See"},
        {"a;b,c\\d", "a\\;b\\,c\\\\d"},
        {"Zeile1\nZeile2", "Zeile1\\nZeile2"},
        {"mit\r\nCR", "mit\r\\nCR"},
        {"\\;", "\\\\\\;"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ical::ical_escape(f.ein), f.aus) << f.aus;
}

// python3-icalendar reads the calendar: calendar name, UIDs and dates as we mean them.
TEST(Kalendertext, FremderLeserVerstehtIhn) {
    kalender_test::leeren();
    Zeitzone z;
    testhilfe::Heute heute(2025, 3, 14);
    // The name holds the characters that need escaping, plus quotes and an umlaut, so the reader
    // returns it intact only if the escaping is right.
    const int64_t h = haus("Villa; Sonne, \"Meer\" \\ Nord\nSüd");
    const int64_t a = buchung({h, "2025-04-10", "2025-04-12"});
    // This stay crosses the turn of the year, so both years have to come out right.
    const int64_t b = buchung({h, "2025-12-30", "2026-01-02"});
    testhilfe::TempOrdner t;
    const auto datei = t.pfad / "haus.ics";
    std::ofstream(datei, std::ios::binary) << ical::build_ical(h);
    // repr() prints the name on one line with its backslash doubled and the line feed as \n, which
    // the expected text repeats. The decoded values are Python dates, and the +00:00 shows that
    // the reader took the stamp as UTC.
    const std::string aus = kalender_test::python(
        "import icalendar\n"
        "c = icalendar.Calendar.from_ical(open('" +
        datei.string() +
        "','rb').read())\n"
        "print(repr(str(c['X-WR-CALNAME'])))\n"
        "for e in c.walk('VEVENT'):\n"
        "    print(e['UID'], e.decoded('DTSTART').isoformat(), e.decoded('DTEND').isoformat(),\n"
        "          e['SUMMARY'], e.decoded('DTSTAMP').isoformat())\n");
    const std::string uid = "@tavelund.invalid";
    EXPECT_EQ(aus,
              "'Villa; Sonne, \"Meer\" \\\\ Nord\\nSüd'\n"
              "buchung-" +
                  std::to_string(a) + uid +
                  " 2025-04-10 2025-04-12 Belegt 2025-03-14T11:00:00+00:00\n"
                  "buchung-" +
                  std::to_string(b) + uid +
                  " 2025-12-30 2026-01-02 Belegt 2025-03-14T11:00:00+00:00\n");
}
