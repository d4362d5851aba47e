#!/usr/bin/python3
"""Reference figures for bench/kalender_bench.cpp: python3-icalendar builds a calendar of 400 all-day
stays (to_ical) and reads a 1,000-event portal feed shaped like the bench's (from_ical)."""
import datetime
import time

import icalendar


def kalender_400():
    c = icalendar.Calendar()
    for k, v in (("version", "2.0"), ("prodid", "-//Tavelund Buchung//DE"),
                 ("calscale", "GREGORIAN"), ("x-wr-calname", "Haus 1")):
        c.add(k, v)
    d = datetime.date(2016, 1, 4)
    stamp = datetime.datetime(2025, 3, 14, 8, 15, tzinfo=datetime.timezone.utc)
    for i in range(400):
        ab = d + datetime.timedelta(days=3 + i % 10)
        e = icalendar.Event()
        e.add("uid", f"buchung-{i}@tavelund.invalid")
        e.add("dtstamp", stamp)
        e.add("dtstart", d)
        e.add("dtend", ab)
        e.add("summary", "Belegt")
        e.add("transp", "OPAQUE")
        c.add_component(e)
        d = ab
    return c


def feed_1000():
    zeilen = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Portal//NL"]
    d = datetime.date(2020, 1, 4)
    for i in range(1000):
        ab = d + datetime.timedelta(days=3 + i % 7)
        titel = "Eigen gebruik" if i % 3 == 2 else f"Boeking {4000 + i} door Familie de Vries-Müller"
        for z in ["BEGIN:VEVENT", f"UID:micazu-{100000 + i}@portal.example", "DTSTAMP:20250101T120000Z",
                  "DTSTART;VALUE=DATE:" + d.strftime("%Y%m%d"), "DTEND;VALUE=DATE:" + ab.strftime("%Y%m%d"),
                  "SUMMARY:" + titel,
                  f"DESCRIPTION:Aankomst 15:00\\nGast: Jan de Vries\\, jan.devries{i}"
                  f"@example.nl\\nTelefoon: +31 6 {10000000 + i}\\nOpmerking: "
                  "hond\\; kinderbed.", "STATUS:CONFIRMED", "END:VEVENT"]:
            zeilen += [(" " if a else "") + z[a:a + 74] for a in range(0, len(z), 74)]
        d = ab
    zeilen.append("END:VCALENDAR")
    return ("\r\n".join(zeilen) + "\r\n").encode()


def messen(name, f, n):
    f()
    t = time.perf_counter()
    for _ in range(n):
        f()
    print(f"{name}: {(time.perf_counter() - t) / n * 1000:.1f} ms")


c = kalender_400()
messen("to_ical, 400 stays", c.to_ical, 20)
feed = feed_1000()
print(f"feed: {len(feed)} bytes")
messen("from_ical, 1000 events", lambda: icalendar.Calendar.from_ical(feed), 5)
