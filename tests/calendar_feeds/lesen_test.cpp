// Reading portal feeds: hand-written fixtures with the quirks as one table, and feeds that an
// independent writer (python3-icalendar) made.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "calendar_feeds/ical_lesen_intern.hpp"
#include "tests/calendar_feeds/hilfe.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/pfade.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace fs = std::filesystem;

namespace {

using Ev = std::vector<std::string>;  // uid, start, end, summary, description

std::vector<Ev> lesen(std::string_view text) {
    std::vector<Ev> out;
    for (const ical::FeedEvent& e : ical::parse_ical(text))
        out.push_back({e.uid, e.start, e.end, e.summary, e.description});
    return out;
}

const fs::path FIXTURES = fs::path(testhilfe::quelle()) / "tests" / "fixtures" / "ical";

}  // namespace

TEST(FeedLesen, Fixtures) {
    const struct {
        const char* datei;
        std::vector<Ev> erwartet;
    } faelle[] = {
        {"falten.ics",
         {{"f1", "2025-03-01", "2025-03-05", "Boeking 12 door Jan de Vries", "zwei Leerzeichen"},
          {"f2", "2025-03-10", "2025-03-12", "Müller", ""}}},
        // all forms of a start give one day; a late UTC time keeps its UTC date; a missing,
        // equal or earlier end becomes the day after
        {"zeiten.ics",
         {{"z1", "2025-03-01", "2025-03-02", "", ""},
          {"z2", "2025-03-01", "2025-03-02", "", ""},
          {"z3", "2025-03-01", "2025-03-02", "", ""},
          {"z4", "2025-03-01", "2025-03-02", "", ""},
          {"z5", "2025-03-01", "2025-03-02", "", ""}}},
        {"status.ics", {{"s4", "2025-04-01", "2025-04-03", "Bezet", ""}}},
        {"ohne_uid.ics",
         {{"ohne-uid-2025-05-01-2025-05-04-Reserved", "2025-05-01", "2025-05-04", "Reserved", ""},
          {"ohne-uid-2025-06-01-2025-06-02-", "2025-06-01", "2025-06-02", "", ""}}},
        // unclosed events dropped, an alarm's description wins, a recurrence as written, an
        // impossible start drops the event, an impossible end gives the day after
        {"gemischt.ics",
         {{"a1", "2025-07-01", "2025-07-08", "", "Reminder"},
          {"r1", "2025-08-01", "2025-08-03", "Weekly", ""},
          {"r1", "2025-08-09", "2025-08-11", "Weekly", ""},
          {"u2", "2025-09-01", "2025-09-02", "Smit, Jan; Familie", "a\\\nb\nc\nd"},
          {"u3", "2025-10-01", "2025-10-03", "", ""}}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(lesen(testhilfe::lesen(FIXTURES / f.datei)), f.erwartet) << f.datei;
}

TEST(FeedLesen, Randfaelle) {
    const std::string kopf = "BEGIN:VEVENT\r\nUID:x\r\n";
    const struct {
        std::string text;
        std::vector<Ev> erwartet;
    } faelle[] = {
        {"", {}},
        {"kein Kalender", {}},
        // a lone CR is no line end; property names in any case, markers only as written
        {kopf + "DTSTART:20250101\rSUMMARY:x\r\nEND:VEVENT",
         {{"x", "2025-01-01", "2025-01-02", "", ""}}},
        {kopf + "dtstart:20250101\r\nsummary:  A  \r\nEND:VEVENT",
         {{"x", "2025-01-01", "2025-01-02", "A", ""}}},
        {"begin:vevent\r\nDTSTART:20250101\r\nEND:VEVENT", {}},
        {kopf + "DTSTART:20250101\r\nend:vevent\r\n", {}},
        // a later line overwrites; a non-date keeps the earlier value
        {kopf + "DTSTART:20250101\r\nDTSTART:20250201\r\nDTEND:nie\r\nEND:VEVENT",
         {{"x", "2025-02-01", "2025-02-02", "", ""}}},
        {kopf + "DTSTART:20240229\r\nEND:VEVENT", {{"x", "2024-02-29", "2024-03-01", "", ""}}},
        {kopf + "DTSTART:20250229\r\nEND:VEVENT", {}},
        {kopf + "DTSTART:2025-12-31T10:00\r\nEND:VEVENT",
         {{"x", "2025-12-31", "2026-01-01", "", ""}}},
        // bytes that are no UTF-8 become replacement characters, after unfolding
        {kopf + "DTSTART:20250101\r\nSUMMARY:a\xff"
                "b\r\nEND:VEVENT",
         {{"x", "2025-01-01", "2025-01-02",
           "a\xEF\xBF\xBD"
           "b",
           ""}}},
        {kopf + "DTSTART:20250101\r\nSUMMARY:Gr\xC3\r\n \xBC"
                "n\r\nEND:VEVENT",
         {{"x", "2025-01-01", "2025-01-02", "Grün", ""}}},
    };
    for (const auto& f : faelle) EXPECT_EQ(lesen(f.text), f.erwartet) << f.text;
}

TEST(FeedLesen, Unescape) {
    const struct {
        const char* ein;
        const char* aus;
    } faelle[] = {
        {"  a\\, b\\; c  ", "a, b; c"}, {"x\\ny\\Nz", "x\ny\nz"}, {"\\\\n", "\\\n"},
        {"\\\\\\\\", "\\\\"},           {"ohne", "ohne"},         {"\\t", "\\t"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ical::ical_unescape(f.ein), f.aus) << f.ein;
}

// Feeds written by python3-icalendar (folded long lines, escaped texts, date-times, a
// cancelled event) read as python3-icalendar reads them.
TEST(FeedLesen, FremdGeschriebeneFeeds) {
    testhilfe::TempOrdner t;
    const std::string datei = (t.pfad / "feed.ics").string();
    const std::string aus = kalender_test::python(
        "import icalendar, datetime, json\n"
        "c = icalendar.Calendar()\n"
        "c.add('prodid', '-//Portal//NL'); c.add('version', '2.0')\n"
        "evs = [\n"
        " ('b-1', datetime.date(2025,7,1), datetime.date(2025,7,8), 'Boeking 4711 door Jörg "
        "Müller-Lüdenscheidt, Familie; Gäste', 'Tel. +49 170 1234567\\nMail: joerg@example.de ' + "
        "'ü' * 60, None),\n"
        " ('b-2', datetime.datetime(2025,8,1,15,0), datetime.datetime(2025,8,5,10,0), "
        "'Geblokkeerd', '', None),\n"
        " ('b-3', datetime.date(2025,9,1), datetime.date(2025,9,3), 'Weg', '', 'CANCELLED'),\n"
        " ('b-4', datetime.datetime(2025,10,1,23,30,tzinfo=datetime.timezone.utc), None, "
        "'Back\\\\slash', '', None),\n"
        "]\n"
        "for uid, s, e, summ, desc, st in evs:\n"
        "    ev = icalendar.Event(); ev.add('uid', uid); ev.add('dtstart', s)\n"
        "    if e: ev.add('dtend', e)\n"
        "    ev.add('summary', summ)\n"
        "    if desc: ev.add('description', desc)\n"
        "    if st: ev.add('status', st)\n"
        "    c.add_component(ev)\n"
        "open('" +
        datei +
        "', 'wb').write(c.to_ical())\n"
        "out = []\n"
        "for ev in icalendar.Calendar.from_ical(open('" +
        datei +
        "','rb').read()).walk('VEVENT'):\n"
        "    if str(ev.get('status', '')).upper() == 'CANCELLED': continue\n"
        "    s = ev.decoded('dtstart'); s = s.date() if isinstance(s, datetime.datetime) else s\n"
        "    e = ev.decoded('dtend') if 'dtend' in ev else s + datetime.timedelta(days=1)\n"
        "    e = e.date() if isinstance(e, datetime.datetime) else e\n"
        "    if e <= s: e = s + datetime.timedelta(days=1)\n"
        "    out.append([str(ev['uid']), s.isoformat(), e.isoformat(), str(ev.get('summary', '')), "
        "str(ev.get('description', ''))])\n"
        "print(json.dumps(out))\n");
    const auto erwartet = nlohmann::json::parse(aus).get<std::vector<Ev>>();
    ASSERT_EQ(erwartet.size(), 3u);
    const std::string text = testhilfe::lesen(datei);
    ASSERT_NE(text.find("\r\n "), std::string::npos) << "the writer folded no line";
    EXPECT_EQ(lesen(text), erwartet);
}
