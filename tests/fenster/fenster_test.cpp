// Pages that show a window of the history read only the window's rows: on years of mixed
// stays (every status, ties on arrival, stays across New Year and around today, portal
// links, old booking numbers, meters read or not, blocked periods) each window gives what
// the full reading of every row gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bookings/liste.hpp"
#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "guests/such_datum.hpp"
#include "guests/suche.hpp"
#include "launcher/zusammenbau.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "payments/zahlungsliste.hpp"
#include "pricing/zaehler.hpp"
#include "statistics/auswahl.hpp"
#include "statistics/zeilen.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

using json = nlohmann::ordered_json;

// The tests here share one database filled in SetUp, so a test that changes bookings or houses
// puts them back before it ends.
struct Umgebung : testhilfe::KernUmgebung {
    Umgebung() : testhilfe::KernUmgebung("fenster", starter::registrierungen()) {}
    void SetUp() override {
        // The day is fixed before the base class sets up, so whatever it reads of the clock
        // already sees 15 June 2025. The expectations below spell out this day and dates counted
        // from it; a change here means changing them too.
        testhilfe::heute_setzen(2025, 6, 15);
        testhilfe::KernUmgebung::SetUp();
        fuellen();
    }
    void TearDown() override {
        testhilfe::KernUmgebung::TearDown();
        // Lifted last, so the base class still tears down under the fixed day.
        platform::set_fixed_now(std::nullopt);
    }

    // Four houses, stays back to back with gaps from 2017 to a year ahead; two houses share
    // their arrival days, so arrivals tie across houses.
    static void fuellen() {
        // A fixed seed makes the same rows on each run. The C++ standard prescribes the numbers
        // mt19937 yields, and taking remainders instead of a std distribution, whose results may
        // differ between libraries, keeps the rows equal everywhere.
        std::mt19937 zufall(46);
        auto con = kern::db();
        // The houses are inserted with ids 1 to 4 given outright, so any house already there would
        // clash or add rows of its own.
        con.execute("DELETE FROM houses");
        for (int h = 1; h <= 4; ++h)
            con.execute("INSERT INTO houses(id,name,strom_preis,wasser_preis) VALUES(?,?,0.4,5)",
                        {h, "Haus " + std::to_string(h)});
        // The guests 13, 26, 39 and 52 are named Blockierung; a booking for one of them stands for
        // a blocked period.
        for (int g = 1; g <= 60; ++g)
            con.execute("INSERT INTO guests(id,name,email) VALUES(?,?,?)",
                        {g, g % 13 ? "Gast " + std::to_string(g) : std::string("Blockierung"),
                         "g" + std::to_string(g) + "@example.org"});
        const text::Date heute{2025, 6, 15};
        // Indexed by z % 5, so three in five stays are confirmed, one is an offer and one is
        // cancelled.
        const char* const STATUS[] = {"bestaetigt", "bestaetigt", "bestaetigt", "angebot",
                                      "storniert"};
        for (int h = 1; h <= 4; ++h) {
            // This generator gives only lengths and gaps, while the other columns come from the
            // one running through all houses. So houses 1 and 2 have equal dates but different
            // statuses, guests and readings.
            std::mt19937 tage(h <= 2 ? 7 : 7 + h);  // houses 1 and 2 alike
            text::Date an{2017, 3, 1};
            // The last arrival lies before 15 June 2026, so the year 2026 has stays as well.
            for (int i = 0; an < heute.plus_days(365); ++i) {
                // Two to ten nights; the gap drawn at the end of the loop is zero to two days, and
                // zero means one stay arrives on the day the last one leaves.
                const text::Date ab = an.plus_days(2 + static_cast<int>(tage() % 9));
                const bool vorbei = ab <= heute;
                // One draw decides the rest of the row through different remainders. With z = 47
                // and i = 5 a past stay is confirmed (47 % 5 = 2), belongs to guest 48, has
                // electricity 1005 to 1022 and water 55 to 58.5, costs 200 a night, is not settled
                // and has no note or portal id.
                const unsigned z = zufall();
                // The readings start out as NULL, which is how an unread meter is stored; the
                // settled date is an empty string instead, and the open view's rule further down
                // compares it with "".
                sql::Value ss, se, ws, we, erledigt = "";
                if (vorbei && z % 5 != 0) {
                    ss = 1000.0 + i;
                    se = 1010.0 + i + z % 40;
                }
                if (vorbei && z % 3 != 0) {
                    ws = 50.0 + i;
                    we = 51.0 + i + (z % 7) / 2.0;
                }
                if (vorbei && z % 4 == 0) erledigt = ab.plus_days(9).iso();
                // The number repeats after fifty stays, so a search for one booking number can
                // find several stays from different years and houses besides the booking with that
                // id.
                std::string notiz = z % 11 == 0 ? "Import, Buchungsnr. " + std::to_string(i % 50)
                                                : (z % 17 == 0 ? "Hund" : "");
                con.execute(
                    "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,erwachsene,"
                    "kinder,preis_nacht,endreinigung,anzahlung,strom_start,strom_ende,strom_preis,"
                    "wasser_start,wasser_ende,wasser_preis,nk_erledigt,notizen,micazu_uid,"
                    "anzahlung_bezahlt,erstellt) "
                    "VALUES(?,?,?,?,?,2,?,90,40,?,?,?,0.4,?,?,5,?,?,?,?,?)",
                    {h, 1 + static_cast<int>(z % 60), an.iso(), ab.iso(), STATUS[z % 5],
                     static_cast<int>(z % 3), z % 2 ? 200.0 : 0.0, ss, se, ws, we, erledigt, notiz,
                     z % 7 == 0 ? sql::Value("p" + std::to_string(i)) : sql::Value(),
                     z % 9 == 0 ? sql::Value(an.plus_days(-20).iso()) : sql::Value(""),
                     an.plus_days(-60).iso() + "T10:00:00"});
                an = ab.plus_days(static_cast<int>(tage() % 3));
            }
        }
        // the day's edges: departing today and yesterday, arriving today
        for (const auto& [an, ab] : {std::pair{"2025-06-10", "2025-06-15"},
                                     {"2025-06-08", "2025-06-14"},
                                     {"2025-06-15", "2025-06-18"}})
            con.execute(
                "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,strom_start,"
                "strom_ende,strom_preis) VALUES(3,5,?,?,'bestaetigt',1,9,0.4)",
                {an, ab});
        // Until the commit another connection would not see these rows.
        con.commit();
    }
};
// Initialised before main runs, so the environment is known before the first test starts; holen
// reaches the program through this pointer.
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

// Hands the request straight to the program, without a socket. The arguments go in as plain text,
// so "#7" or a space needs no URL encoding.
web::Response holen(const std::string& pfad,
                    const std::vector<std::pair<std::string, std::string>>& args) {
    web::Request r;
    r.method = "GET";
    r.path = pfad;
    for (const auto& [k, v] : args) r.args.add(k, v);
    return umgebung->app_kern->app.handle(r);
}

// Booking ids in the order of the list, and the four folder counts.
std::vector<int64_t> ids(const std::string& seite) {
    // Only a link in the first cell of a table row counts, so other links to bookings on the page
    // do not add ids. A change to the row's markup must be followed here.
    static const text::Regex zeile(
        "<tr class=\"status-[^\"]*\">\\s*<td><a href=\"/buchung/(\\d+)\"");
    std::vector<int64_t> out;
    for (const auto& m : zeile.finditer(seite)) out.push_back(std::stoll(std::string(m.group(1))));
    return out;
}
// Turns a tab reading "Aktuell (12)" into "Aktuell=12 ", in page order and with the trailing
// space. liste_erwartet builds its string the same way, so a missing or moved tab shows as a
// difference.
std::string ordnerzahlen(const std::string& seite) {
    static const text::Regex tab("(Aktuell|Abgeschlossen|Storniert|Alle) \\((\\d+)\\)</a>");
    std::string out;
    for (const auto& m : tab.finditer(seite))
        out += std::string(m.group(1)) + "=" + std::string(m.group(2)) + " ";
    return out;
}

// Every listed booking read whole, and the list's rules applied to it in memory.
struct Erwartet {
    std::vector<int64_t> ids;
    // Holds the counts of all four folders, whichever folder was asked for.
    std::string zaehler;
};
// Applies year, source, house and search first, then counts what is left by folder, and last picks
// the rows of the folder asked for. Folder, date and word matching use the program's own
// functions, so the comparison is about which rows are read and in what order.
Erwartet liste_erwartet(const std::string& ordner, const std::string& haus, const std::string& jahr,
                        const std::string& quelle, const std::string& such) {
    // Newest arrival first, with the lower id first among equal arrivals; the steps below keep
    // this order except in the current folder.
    const kern::Rows alle = kern::q(
        "SELECT b.*, g.name AS gast, g.email, g.telefon, h.name AS haus FROM bookings b "
        "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
        "ORDER BY b.anreise DESC, b.id");
    const std::string heute = "2025-06-15";
    // One to six digits, with or without "#", are a number search, and this is tried before a
    // date. So "12" and "#7" are numbers, "12.2024" fails on the dot and goes to such_datum, and
    // "hund" ends as a word search if that finds no date.
    static const text::Regex nummer("#?\\s*(\\d{1,6})");
    const auto m = nummer.fullmatch(such);
    const auto zeitraum = m ? std::nullopt : gaeste::such_datum(such);
    std::map<std::string, int> anzahl;
    std::vector<const sql::Row*> gezeigt;
    for (const auto& b : alle) {
        // The list's year is the year of arrival, unlike the meter page below, which goes by
        // departure.
        if (!jahr.empty() && b["anreise"].str().substr(0, 4) != jahr) continue;
        if (quelle == "micazu" && b["micazu_uid"].is_null()) continue;
        if (quelle == "manuell" && !b["micazu_uid"].is_null()) continue;
        // Compared as text: "2" finds house 2, but "02" equals no printed id, so for that case an
        // empty list and zero counts are expected.
        if (!haus.empty() && std::to_string(b["house_id"].as_int()) != haus) continue;
        if (m) {
            // Going through a number drops leading zeros, so "007" looks for 7.
            const std::string n = std::to_string(std::stoll(std::string(m->group(1))));
            const std::string notizen = b["notizen"].str();
            // The id or the old number in the notes is enough. The word boundary keeps a search
            // for 12 from hitting a note with 120.
            if (std::to_string(b["id"].as_int()) != n &&
                !text::Regex("Buchungsnr\\. " + n + "\\b").search(notizen))
                continue;
        } else if (zeitraum) {
            // ISO dates sort as text in date order. Both comparisons are strict: with von at
            // 2025-06-15 the stay from the 10th to the 15th is out, while one arriving on the 15th
            // is in as long as bis lies later.
            if (!(b["anreise"].str() < zeitraum->bis.iso() &&
                  b["abreise"].str() > zeitraum->von.iso()))
                continue;
        } else if (!such.empty() && !gaeste::such_treffer(gaeste::such_woerter(such),
                                                          gaeste::buchung_such_text(b))) {
            continue;
        }
        const std::string o = buchungen::ordner_von(b, heute);
        // Counted before the folder is chosen, since the tabs show their numbers in each folder.
        ++anzahl[o];
        ++anzahl["alle"];
        // The pointers lead into alle, which is const and outlives them.
        if (ordner == "alle" || o == ordner) gezeigt.push_back(&b);
    }
    // The current folder runs the other way, earliest arrival first. The sort must be stable:
    // houses 1 and 2 arrive on the same days, and those ties have to stay in id order, which
    // reversing the list would turn round.
    if (ordner == "aktuell")
        std::stable_sort(gezeigt.begin(), gezeigt.end(), [](const auto* a, const auto* b) {
            return (*a)["anreise"].str() < (*b)["anreise"].str();
        });
    Erwartet e;
    for (const auto* b : gezeigt) e.ids.push_back((*b)["id"].as_int());
    // A folder without rows has no entry yet, and operator[] then gives 0.
    e.zaehler = "Aktuell=" + std::to_string(anzahl["aktuell"]) +
                " Abgeschlossen=" + std::to_string(anzahl["abgeschlossen"]) +
                " Storniert=" + std::to_string(anzahl["storniert"]) +
                " Alle=" + std::to_string(anzahl["alle"]) + " ";
    return e;
}

}  // namespace

TEST(Fenster, BuchungslisteJederOrdnerUndJedeSuche) {
    struct Fall {
        std::string haus, jahr, quelle, such;
    };
    // The cases take each filter alone and some together, ids with a leading zero, both number
    // forms, a day, a month, words, part of an e-mail address and a year that is no number.
    const std::vector<Fall> faelle = {
        {"", "", "", ""},          {"2", "", "", ""},          {"02", "", "", ""},
        {"", "2024", "", ""},      {"", "2025", "micazu", ""}, {"3", "", "manuell", ""},
        {"", "", "", "12"},        {"", "", "", "#7"},         {"", "", "", "15.06.2025"},
        {"", "", "", "12.2024"},   {"1", "", "", "Gast 1"},    {"", "", "", "hund"},
        {"", "abc", "", "storno"}, {"4", "2023", "", "g5@"},
    };
    for (const auto& f : faelle)
        for (const std::string ordner : {"aktuell", "abgeschlossen", "storniert", "alle"}) {
            SCOPED_TRACE(ordner + " haus=" + f.haus + " jahr=" + f.jahr + " quelle=" + f.quelle +
                         " q=" + f.such);
            const auto antwort = holen("/buchungen", {{"ordner", ordner},
                                                      {"haus", f.haus},
                                                      {"jahr", f.jahr},
                                                      {"quelle", f.quelle},
                                                      {"q", f.such}});
            ASSERT_EQ(antwort.status, 200);
            // A year with anything but digits is expected to filter nothing: "abc" becomes empty,
            // "2024" stays, and an empty year stays empty because find_first_not_of finds nothing
            // in it.
            const std::string jahr = f.jahr.find_first_not_of("0123456789") == std::string::npos
                                         ? f.jahr
                                         : std::string();
            const Erwartet e = liste_erwartet(ordner, f.haus, jahr, f.quelle, f.such);
            EXPECT_EQ(ids(antwort.body), e.ids);
            EXPECT_EQ(ordnerzahlen(antwort.body), e.zaehler);
        }
}

TEST(Fenster, OrdnerzahlenNachJederAenderung) {
    // The counts are kept between views: a change through the program and one by another
    // connection both show at once.
    const auto zahlen = [] {
        const auto r =
            holen("/buchungen",
                  {{"ordner", "aktuell"}, {"haus", ""}, {"jahr", ""}, {"quelle", ""}, {"q", ""}});
        // An ASSERT returns without a value, so a lambda that returns a string can only use
        // EXPECT.
        EXPECT_EQ(r.status, 200);
        return ordnerzahlen(r.body);
    };
    // A confirmed stay that ended before today changes its folder when it is cancelled, so the
    // counts have to move.
    const auto b = kern::q1(
        "SELECT id, status FROM bookings WHERE status='bestaetigt' AND abreise<'2025-06-15' "
        "ORDER BY id LIMIT 1");
    ASSERT_TRUE(b);
    const sql::Value id = (*b)[0];
    const std::string vorher = zahlen();
    EXPECT_EQ(vorher, liste_erwartet("aktuell", "", "", "", "").zaehler);
    kern::ex("UPDATE bookings SET status='storniert' WHERE id=?", {id});
    const std::string storniert = zahlen();
    // Checked against both the old counts and a fresh full count: the first shows that something
    // moved, the second that it moved to the right place.
    EXPECT_NE(storniert, vorher);
    EXPECT_EQ(storniert, liste_erwartet("aktuell", "", "", "", "").zaehler);
    {
        // A connection of its own to the same database file, closed at the end of the block. It
        // also sets the status back, so the counts must return to the first ones and the later
        // tests find the booking as it was.
        auto andere = sql::Connection::open(kern::DB);
        andere.execute("UPDATE bookings SET status='bestaetigt' WHERE id=?", {id});
        andere.commit();
    }
    EXPECT_EQ(zahlen(), vorher);
}

TEST(Fenster, ZaehlerseiteWieAusAllenAufenthalten) {
    // The view of every stay reads them all in one pass; a window must show the same rows
    // with the same suggested readings.
    for (const std::string haus : {"", "1", "3"}) {
        std::map<int64_t, json> voll;
        for (const auto& a : zaehler::zaehler_zeilen(haus, "alle", ""))
            for (const auto& z : a["zeilen"]) voll[z["b"]["id"].get<int64_t>()] = z;
        // Guards the reference itself; with few or no rows the comparisons below would say little.
        ASSERT_GT(voll.size(), 150u);
        // The rule of the open view with today at 15 June 2025: arriving at most 14 days ahead (29
        // June), not settled, and departed no more than 400 days ago (11 May 2024). Both limits
        // are inclusive.
        const auto offen = [](const json& z) {
            const std::string an = z["b"]["anreise"], ab = z["b"]["abreise"];
            return an <= "2025-06-29" && z["b"]["nk_erledigt"] == "" && ab >= "2024-05-11";
        };
        // 2017 is where the stays begin, 2025 holds today, and 2031 lies after the last stay and
        // must come back empty.
        for (const auto& [ansicht, jahr] : {std::pair<std::string, std::string>{"offen", ""},
                                            {"jahr", "2017"},
                                            {"jahr", "2019"},
                                            {"jahr", "2022"},
                                            {"jahr", "2025"},
                                            {"jahr", "2031"}}) {
            SCOPED_TRACE(ansicht + jahr + " haus=" + haus);
            std::vector<int64_t> gezeigt;
            for (const auto& a : zaehler::zaehler_zeilen(haus, ansicht, jahr))
                for (const auto& z : a["zeilen"]) {
                    const int64_t id = z["b"]["id"];
                    gezeigt.push_back(id);
                    // Must stop here on an unknown id, because voll[id] below would quietly add an
                    // empty entry for it.
                    ASSERT_TRUE(voll.count(id));
                    // The dump covers all fields and their order, the suggested readings included.
                    // A suggestion can rest on a stay outside the window, which is what could
                    // differ.
                    EXPECT_EQ(z.dump(), voll[id].dump());
                }
            std::vector<int64_t> erwartet;
            // Read again from the full view rather than from voll, since the map is sorted by id
            // and the order of the rows is part of the check.
            for (const auto& a : zaehler::zaehler_zeilen(haus, "alle", ""))
                for (const auto& z : a["zeilen"])
                    if (ansicht == "offen"
                            ? offen(z)
                            : z["b"]["abreise"].get<std::string>().substr(0, 4) == jahr)
                        erwartet.push_back(z["b"]["id"]);
            EXPECT_EQ(gezeigt, erwartet);
            if (jahr != "2031") {
                EXPECT_FALSE(gezeigt.empty());
            }
        }
    }
}

TEST(Fenster, ZaehlerseiteJahrNachDemTagDerAbreise) {
    // A stay belongs to the year it departs in, also across New Year, and the first stay of
    // a year is offered the last reading of the year before.
    kern::ex("INSERT INTO houses(id,name,strom_preis,wasser_preis) VALUES(5,'Haus 5',0.4,5)");
    struct Aufenthalt {
        const char *an, *ab;
        sql::Value strom_ende;
    };
    // Two stays cross New Year without a closing reading. The second leaves on 1 January 2024 and
    // so belongs to 2024, where the reading 100 of the stay before is offered; the fourth gets 250
    // in 2025 in the same way.
    const std::vector<Aufenthalt> aufenthalte = {{"2023-12-27", "2023-12-31", 100.0},
                                                 {"2023-12-31", "2024-01-01", sql::Value()},
                                                 {"2024-12-28", "2024-12-31", 250.0},
                                                 {"2024-12-31", "2025-01-03", sql::Value()}};
    std::vector<int64_t> id;
    for (const auto& a : aufenthalte) {
        kern::ex(
            "INSERT INTO bookings(house_id,guest_id,anreise,abreise,status,strom_start,"
            "strom_ende,strom_preis) VALUES(5,1,?,?,'bestaetigt',1,?,0.4)",
            {a.an, a.ab, a.strom_ende});
        // The row just inserted has the highest id, so id[k] belongs to aufenthalte[k].
        id.push_back(kern::q1("SELECT MAX(id) FROM bookings")->operator[](0).as_int());
    }
    struct Fall {
        std::string jahr;
        std::vector<int64_t> zeilen;
        json vorschlag;  // the first row's suggested reading
    };
    const std::vector<Fall> faelle = {{"2023", {id[0]}, nullptr},
                                      {"2024", {id[1], id[2]}, 100.0},
                                      {"2025", {id[3]}, 250.0},
                                      {"2026", {}, nullptr}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.jahr);
        std::vector<int64_t> gezeigt;
        json vorschlag = nullptr;
        for (const auto& a : zaehler::zaehler_zeilen("5", "jahr", f.jahr))
            for (const auto& z : a["zeilen"]) {
                // Taken before the id is added, so only the first row sets it; a year without rows
                // leaves it null, as 2026 expects.
                if (gezeigt.empty()) vorschlag = z["vorschlag_strom"];
                gezeigt.push_back(z["b"]["id"]);
            }
        EXPECT_EQ(gezeigt, f.zeilen);
        EXPECT_EQ(vorschlag, f.vorschlag);
    }
    // The bookings go before the house they refer to. Afterwards the other tests see their four
    // houses again.
    kern::ex("DELETE FROM bookings WHERE house_id=5");
    kern::ex("DELETE FROM houses WHERE id=5");
}

TEST(Fenster, StatistikEinesJahresWieAusAllenZeilen) {
    const nk_statistik::Zeilen alle = nk_statistik::nk_statistik_daten();
    const std::vector<int> jahre = nk_statistik::jahre(alle);
    ASSERT_GE(jahre.size(), 8u);
    EXPECT_EQ(nk_statistik::nk_statistik_jahre(), jahre);
    const kern::Einstellungen s = kern::get_settings();
    // The last two are odd spellings, one with a leading zero and one too large for a 32-bit int;
    // the window must treat them just as auswaehlen does on the full rows.
    for (const std::string jahr :
         {"2017", "2020", "2024", "2025", "2026", "02024", "99999999999"}) {
        SCOPED_TRACE(jahr);
        const nk_statistik::Auswahl a = nk_statistik::auswahl(jahr, s);
        // Evaluated before the rows are compared, so anything auswerten writes into them is
        // compared too.
        nk_statistik::Zeilen erwartet = nk_statistik::auswaehlen(alle, jahr);
        const auto st = nk_statistik::auswerten(erwartet, nk_statistik::voraus_std(s),
                                                nk_statistik::nk_einkauf());
        EXPECT_EQ(a.jahre, jahre);
        // Stops on a difference, because the loop indexes both lists by the same i.
        ASSERT_EQ(a.zeilen.size(), erwartet.size());
        for (size_t i = 0; i < erwartet.size(); ++i)
            EXPECT_EQ(to_json(a.zeilen[i]).dump(), to_json(erwartet[i]).dump());
        EXPECT_EQ(to_json(a.st).dump(), to_json(st).dump());
    }
}

TEST(Fenster, ZahlungenDerLetztenWochenWieAusAllen) {
    const text::Date heute{2025, 6, 15};
    // No house, a house with stays, and a house that does not exist, whose list must be empty. The
    // trace shows 0 for no house.
    for (const std::optional<long long> haus : {std::optional<long long>{}, {2}, {9}}) {
        SCOPED_TRACE(haus ? *haus : 0);
        std::vector<std::string> erwartet;
        // The full list is cut down here to departures from 16 April 2025 on, 60 days before today
        // and inclusive; later departures have no upper limit. Houses are filtered after reading,
        // while the window gets the house as an argument.
        for (const auto& z : zahlungen::zahlungsliste(heute, true))
            if (z.b["abreise"].str() >= heute.plus_days(-60).iso() &&
                (!haus || z.b["house_id"].as_int() == *haus))
                erwartet.push_back(to_json(z).dump());
        std::vector<std::string> fenster;
        for (const auto& z : zahlungen::zahlungsliste(heute, false, haus))
            fenster.push_back(to_json(z).dump());
        EXPECT_EQ(fenster, erwartet);
        // An empty optional also differs from 9, so the size is checked for no house and for house
        // 2.
        if (haus != 9) {
            EXPECT_GT(fenster.size(), 20u);
        }
    }
}

namespace {

// The guest options of the booking form, and the selected one.
std::vector<std::string> gast_optionen(const std::string& seite, std::string* gewaehlt = nullptr) {
    // Cut down to this one select, so options of other fields on the page are not counted.
    const size_t a = seite.find("<select id=\"guest_id\"");
    const std::string auswahl = seite.substr(a, seite.find("</select>", a) - a);
    static const text::Regex option("<option value=\"(\\d*)\"( selected)?>([^<]*)</option>");
    std::vector<std::string> out;
    for (const auto& m : option.finditer(auswahl)) {
        out.push_back(std::string(m.group(3)));
        // Written only if an option is selected; otherwise the caller's string keeps its old
        // value, so it is cleared before it is used again.
        if (gewaehlt && !m.group(2).empty()) *gewaehlt = std::string(m.group(3));
    }
    return out;
}

}  // namespace

TEST(Fenster, BuchungsformularFindetGaesteDurchTippen) {
    // While the guests are few the choice lists them all.
    const auto wenige = holen("/buchung/neu", {});
    // Sixty guests and the placeholder. This has to be read before the three thousand guests below
    // are added, as they stay in the database.
    EXPECT_EQ(gast_optionen(wenige.body).size(), 61u);
    EXPECT_EQ(wenige.body.find("data-suche="), std::string::npos);

    // Odd numbers get an e-mail address; for even ones the CASE has no ELSE and gives NULL. So
    // 2999 reads with an address in brackets and 1000 without.
    kern::ex(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
        "INSERT INTO guests(name,email) SELECT 'Zora Nummer '||i, "
        "CASE WHEN i%2 THEN 'z'||i||'@example.org' END FROM n");
    const int64_t zora =
        kern::q1("SELECT id FROM guests WHERE name='Zora Nummer 2999'")->operator[](0).as_int();
    // With many the page lists the chosen guest alone and stays as small as before.
    std::string gewaehlt;
    const auto viele = holen("/buchung/neu", {{"guest_id", std::to_string(zora)}});
    EXPECT_EQ(
        gast_optionen(viele.body, &gewaehlt),
        (std::vector<std::string>{"– Gast wählen –", "Zora Nummer 2999 (z2999@example.org)"}));
    EXPECT_EQ(gewaehlt, "Zora Nummer 2999 (z2999@example.org)");
    EXPECT_LT(viele.body.size(), wenige.body.size());
    EXPECT_NE(viele.body.find("data-suche=\"/gaeste/auswahl\""), std::string::npos);
    EXPECT_NE(viele.body.find("<noscript><a href=\"/gaeste\">"), std::string::npos);
    // Without a chosen guest only the placeholder is left.
    EXPECT_EQ(gast_optionen(holen("/buchung/neu", {}).body).size(), 1u);
    // the edit form keeps the booking's guest
    const auto b = kern::q1("SELECT id, guest_id FROM bookings WHERE guest_id=7 LIMIT 1");
    gewaehlt.clear();
    gast_optionen(holen("/buchung/" + (*b)[0].str() + "/bearbeiten", {}).body, &gewaehlt);
    EXPECT_EQ(gewaehlt, "Gast 7 (g7@example.org)");

    // The lookup answers the matches by name, as the options read, at most thirty.
    const auto antwort = [](const std::string& q) {
        const auto r = holen("/gaeste/auswahl", {{"q", q}});
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.content_type, "application/json");
        return json::parse(r.body);
    };
    EXPECT_EQ(
        antwort("Nummer 2999").dump(),
        json({{"gaeste",
               json::array({{{"id", zora}, {"text", "Zora Nummer 2999 (z2999@example.org)"}}})},
              {"mehr", false}})
            .dump());
    // Case does not matter and the words need not stand next to each other: "zora 1000" finds
    // "Zora Nummer 1000".
    EXPECT_EQ(antwort("zora 1000")["gaeste"][0]["text"], "Zora Nummer 1000");
    const json alle_zora = antwort("zora");
    // Three thousand guests match, thirty come back, and "mehr" tells that there are others.
    ASSERT_EQ(alle_zora["gaeste"].size(), 30u);
    EXPECT_TRUE(alle_zora["mehr"]);
    EXPECT_EQ(alle_zora["gaeste"][0]["text"], "Zora Nummer 1 (z1@example.org)");
    // Names sort as text, so 10 follows 1 directly and 2 comes much later.
    EXPECT_EQ(alle_zora["gaeste"][1]["text"], "Zora Nummer 10");
    // A blank search answers with nothing rather than with the first thirty guests.
    EXPECT_EQ(antwort("  ").dump(), R"({"gaeste":[],"mehr":false})");
    EXPECT_EQ(antwort("niemand")["gaeste"].size(), 0u);
}
