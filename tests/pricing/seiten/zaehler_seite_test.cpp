// The meter-readings page through HTTP: views and the remembered filter, statuses and
// suggested start readings, and saving with its messages. Today is 15.06.2025.
#include <functional>
#include <map>
#include <vector>

#include "pricing/zaehler.hpp"
#include "tests/pricing/aufenthalte.hpp"
#include "tests/pricing/seiten/server.hpp"

using aufenthalte::Stay;
using seiten::Browser;
using seiten::enthaelt;

namespace {

// The booking ids that have a row on the page, in page order.
std::vector<long long> zeilen_der_seite(const std::string& seite) {
    std::vector<long long> ids;
    const std::string m = "name=\"strom_start_";
    // The id follows the marker directly, and stoll stops at the closing quote. The search resumes
    // at p + 1, since starting at p would find the same hit forever. A row counts once because the
    // marker matches just its strom_start_ field.
    for (size_t p = seite.find(m); p != std::string::npos; p = seite.find(m, p + 1))
        ids.push_back(std::stoll(seite.substr(p + m.size())));
    return ids;
}

}  // namespace

// Runs each query in a browser of its own first, then follows one browser through several requests
// to see what its session keeps. The stays sit on both sides of each limit of the open view.
TEST(ZaehlerSeite, AnsichtenUndGemerkterFilter) {
    seiten::leeren();
    const long long a = aufenthalte::haus("Möwe"), b = aufenthalte::haus("Düne");
    std::map<char, long long> id;
    const struct {
        char k;
        long long haus;
        const char *an, *ab, *status, *gast, *erledigt;
    } stays[] = {
        {'a', a, "2024-05-01", "2024-05-10", "bestaetigt", "Alt", ""},     // left 401 days ago
        {'b', a, "2024-05-04", "2024-05-11", "bestaetigt", "Grenze", ""},  // 400 days ago
        {'c', a, "2025-06-01", "2025-06-08", "bestaetigt", "Erledigt", "2025-06-10"},
        {'d', a, "2025-06-29", "2025-07-02", "bestaetigt", "Bald", ""},    // in 14 days
        {'e', a, "2025-06-30", "2025-07-05", "bestaetigt", "Später", ""},  // in 15 days
        {'f', a, "2024-12-28", "2025-01-03", "bestaetigt", "Silvester", ""},
        {'g', a, "2025-06-01", "2025-06-05", "angebot", "Angebot", ""},
        {'h', a, "2025-06-02", "2025-06-04", "bestaetigt", "Booking 7 door Eigen gebruik", ""},
        {'i', b, "2025-06-10", "2025-06-12", "bestaetigt", "Düne-Gast", ""},
    };
    for (const auto& s : stays) {
        Stay st{s.haus, s.an, s.ab};
        st.status = s.status;
        st.gast = s.gast;
        id[s.k] = aufenthalte::anlegen(st);
        // The empty string means not settled. Stay c has a date here and so drops out of the open
        // view, while the year and full views still list it.
        kern::ex("UPDATE bookings SET nk_erledigt=? WHERE id=?", {s.erledigt, id[s.k]});
    }
    // Turns letters into booking ids, so an expectation reads as page order. "bfdi" is b, f and d
    // of the house created first, by arrival, then i of the second house, although Düne comes
    // before Möwe by name. A letter without a stay would give id 0, as the map inserts it.
    const auto ids = [&](std::string ks) {
        std::vector<long long> v;
        for (char k : ks) v.push_back(id[k]);
        return v;
    };
    const std::string A = std::to_string(a);
    // The year view goes by departure: f arrives in 2024 but leaves on 2025-01-03 and is listed
    // under 2025 only. A house with a leading zero still matches and one that is not a number is
    // ignored, whereas an unknown house, a malformed year or an unknown view gives no rows. The
    // offer g and the own-use stay h appear in no view.
    const struct {
        std::string anfrage;
        std::vector<long long> zeilen;
    } faelle[] = {
        {"?ansicht=offen", ids("bfdi")},  // by house, then arrival
        {"?ansicht=jahr&jahr=2025", ids("fcdei")},
        {"?ansicht=jahr&jahr=2024", ids("ab")},
        {"?ansicht=jahr&jahr=20x5", {}},
        {"?ansicht=alle", ids("abfcdei")},
        {"?haus=" + A + "&ansicht=alle", ids("abfcde")},
        {"?haus=0" + A + "&ansicht=alle", ids("abfcde")},
        {"?haus=abc&ansicht=alle", ids("abfcdei")},
        {"?haus=999&ansicht=alle", {}},
        {"?ansicht=quatsch", {}},
        {"?haus=", ids("bfdi")},  // every value empty: the defaults
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.anfrage);
        // A new browser has no session cookie yet, so the filter of one case cannot shape the
        // result of the next.
        Browser br;
        const auto r = br.get("/nebenkosten" + f.anfrage);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(zeilen_der_seite(r.body), f.zeilen);
    }

    // The filter stays in the session until a query names one of its values.
    Browser br;
    br.get("/nebenkosten?haus=" + A + "&ansicht=jahr&jahr=2024");
    // Without a query the page falls back on the remembered house, view and year, and the year
    // list shows 2024 as selected.
    const auto gemerkt = br.get("/nebenkosten");
    EXPECT_EQ(zeilen_der_seite(gemerkt.body), ids("ab"));
    EXPECT_TRUE(enthaelt(gemerkt.body, "<option value=\"2024\" selected>"));
    const auto nur_ansicht = br.get("/nebenkosten?ansicht=alle");  // clears house and year
    EXPECT_EQ(zeilen_der_seite(nur_ansicht.body), ids("abfcdei"));
    // With the year cleared, the list selects 2025, the year of the pinned today.
    EXPECT_TRUE(enthaelt(nur_ansicht.body, "<option value=\"2025\" selected>"));
    // The shorter query has replaced the remembered filter as a whole; house a and 2024 do not
    // come back.
    EXPECT_EQ(zeilen_der_seite(br.get("/nebenkosten").body), ids("abfcdei"));
}

TEST(ZaehlerSeite, StatusUndVorschlaege) {
    seiten::leeren();
    const long long h = aufenthalte::haus();
    // A suggestion is the last end reading before the stay in the same house, traced for each
    // meter on its own: E gets 170.0 from D but 12.0 from A, since D has no water reading.
    // Cancelled and blocked stays are passed over, so 999 and 888 never show up. A stay too old
    // for the view still supplies one: A gets 50.0 from it, and null for water because nothing
    // precedes it.
    const struct {
        const char *an, *ab;
        aufenthalte::Meter strom, wasser;
        const char* status;
        const char* gast;
        const char* erledigt;
        // Dates against today decide the status where readings are lacking: E leaves today and is
        // "fehlt", F arrives today and is "laeuft", G arrives tomorrow and is "kommt". D has an
        // end reading but no start and stays "fehlt".
        const char* erwartet;  // status and suggestions; "" when the stay has no row
    } stays[] = {
        {"2024-01-01", "2024-01-05", {0, 50}, {}, "bestaetigt", "Verborgen", "", ""},
        {"2025-05-01",
         "2025-05-05",
         {100, 150},
         {10, 12},
         "bestaetigt",
         "A",
         "",
         "abgerechnet 50.0 null"},
        {"2025-05-10", "2025-05-12", {}, {}, "bestaetigt", "B", "", "fehlt 150.0 12.0"},
        {"2025-05-12", "2025-05-13", {0, 999}, {0, 999}, "storniert", "C", "", ""},
        {"2025-05-13", "2025-05-14", {0, 888}, {0, 888}, "bestaetigt", "Blockierung", "", ""},
        {"2025-05-20", "2025-05-25", {nullptr, 170}, {}, "bestaetigt", "D", "", "fehlt 150.0 12.0"},
        {"2025-06-13", "2025-06-15", {}, {}, "bestaetigt", "E", "", "fehlt 170.0 12.0"},
        {"2025-06-15", "2025-06-16", {}, {}, "bestaetigt", "F", "", "laeuft 170.0 12.0"},
        {"2025-06-16", "2025-06-20", {}, {}, "bestaetigt", "G", "", "kommt 170.0 12.0"},
        {"2025-05-26", "2025-05-28", {}, {}, "bestaetigt", "H", "2025-06-01", ""},
    };
    std::vector<std::string> erwartet;
    for (const auto& s : stays) {
        Stay st{h, s.an, s.ab};
        st.strom = s.strom;
        st.wasser = s.wasser;
        st.status = s.status;
        st.gast = s.gast;
        const long long bid = aufenthalte::anlegen(st);
        kern::ex("UPDATE bookings SET nk_erledigt=? WHERE id=?", {s.erledigt, bid});
        if (*s.erwartet) erwartet.push_back(std::to_string(bid) + " " + s.erwartet);
    }
    // Both lists are sorted by the number in front, so the order of the rows does not matter here.
    // As plain text, "10" would come before "9".
    std::sort(erwartet.begin(), erwartet.end(), [](const std::string& x, const std::string& y) {
        return std::stoll(x) < std::stoll(y);
    });
    const auto daten = zaehler::zaehler_zeilen("", "offen", "");
    // The rows come grouped by house, and there is one house. The check must stop the test, as
    // daten[0] is read next.
    ASSERT_EQ(daten.size(), 1u);
    std::vector<std::string> ist;
    // dump() writes numbers as JSON, hence "50.0" and "null" in the expectations; the status is
    // taken as a string because dump() would put quotes around it.
    for (const auto& z : daten[0]["zeilen"])
        ist.push_back(z["b"]["id"].dump() + " " + z["status"].get<std::string>() + " " +
                      z["vorschlag_strom"].dump() + " " + z["vorschlag_wasser"].dump());
    std::sort(ist.begin(), ist.end(), [](const std::string& x, const std::string& y) {
        return std::stoll(x) < std::stoll(y);
    });
    EXPECT_EQ(ist, erwartet);

    // The page shows the suggestion as a button beside the empty start field.
    Browser br;
    const auto seite = br.get("/nebenkosten?ansicht=offen");
    // The button writes the whole number without the decimal that the JSON shows as 170.0.
    EXPECT_TRUE(enthaelt(seite.body, "data-wert=\"170\""));
    // The three are B, D and E, the rows with status "fehlt".
    EXPECT_TRUE(enthaelt(seite.body, "3 abgereiste Aufenthalte haben noch keine Zählerstände."));
}

// Posts a series of forms from one browser. Each step starts from the readings the step before has
// left, so the steps cannot be reordered or run alone.
TEST(ZaehlerSeite, Speichern) {
    seiten::leeren();
    const long long h = aufenthalte::haus();
    Stay eins{h, "2025-05-01", "2025-05-05"};
    // The messages name this guest as "Jan Jansen", without the part up to "door".
    eins.gast = "Booking 1 door Jan Jansen";
    eins.strom = {100, 150};
    eins.wasser = {10, 12};
    const long long b1 = aufenthalte::anlegen(eins);
    Stay zwei{h, "2025-05-10", "2025-05-12"};
    zwei.gast = "Anna";
    zwei.status = "storniert";  // saving does not look at the status
    const long long b2 = aufenthalte::anlegen(zwei);

    // Reads the booking afresh and joins its four readings, with "-" for NULL, for example
    // "7|7|-|-".
    const auto stand = [](long long bid) {
        const auto b = aufenthalte::buchung(bid);
        std::string s;
        for (const char* k : {"strom_start", "strom_ende", "wasser_start", "wasser_ende"})
            s += (s.empty() ? "" : "|") + (b[k].is_null() ? std::string("-") : b[k].str());
        return s;
    };
    const std::string n1 = std::to_string(b1), n2 = std::to_string(b2);
    // Numbers are read the German way: "1.234,5" is stored as 1234.5, and blanks around " 7 " are
    // dropped. "100,0" equals the stored 100 and is no change. Fields of other names and of
    // unknown bookings are ignored without a message. An end equal to its start is accepted, as 7
    // and 7 show.
    const struct {
        const char* name;
        httplib::Params felder;
        std::string meldungen, stand1, stand2;
    } schritte[] = {
        {"zwei Buchungen",
         {{"strom_start_" + n1, "100"},
          {"strom_ende_" + n1, "1.234,5"},
          {"wasser_start_" + n1, "10"},
          {"wasser_ende_" + n1, "12"},
          {"strom_start_" + n2, " 7 "},
          {"strom_ende_" + n2, "7"},
          {"wasser_start_" + n2, ""},
          {"wasser_ende_" + n2, ""},
          {"notiz", "x"}},
         "ok: Zählerstände gespeichert (2 Buchungen).\n",
         "100|1234.5|10|12",
         "7|7|-|-"},
        {"unverändert",
         {{"strom_start_" + n1, "100,0"},
          {"strom_ende_" + n1, "1234,5"},
          {"wasser_ende_" + n1, "12"},
          {"strom_ende_999999", "5"}},
         "ok: Keine Änderungen.\n",
         "100|1234.5|10|12",
         "7|7|-|-"},
        {"Endstand kleiner",
         {{"strom_start_" + n1, "1300"},
          {"strom_ende_" + n1, "1299"},
          {"wasser_start_" + n1, "11"},
          {"wasser_ende_" + n1, "9"}},
         "ok: Zählerstände gespeichert (1 Buchung).\n"
         "err: #" +
             n1 +
             " Jan Jansen: Strom – Endstand kleiner als Anfangsstand\n"
             "err: #" +
             n1 + " Jan Jansen: Wasser – Endstand kleiner als Anfangsstand\n",
         "1300|1234.5|11|12",
         "7|7|-|-"},
        {"keine Zahl",
         {{"strom_start_" + n1, "100"},
          {"wasser_ende_" + n1, "zwölf"},
          {"wasser_start_" + n2, "3"}},
         "ok: Zählerstände gespeichert (1 Buchung).\nerr: #" + n1 + " Jan Jansen: ungültige Zahl\n",
         "1300|1234.5|11|12",
         "7|7|3|-"},
        {"nur Fehler",
         {{"strom_ende_" + n2, "6"}},
         "err: #" + n2 + " Anna: Strom – Endstand kleiner als Anfangsstand\n",
         "1300|1234.5|11|12",
         "7|7|3|-"},
        {"leer gesendet löscht, fehlend bleibt",
         {{"strom_start_" + n1, ""}, {"wasser_start_" + n1, "1234"}},
         "ok: Zählerstände gespeichert (1 Buchung).\nerr: #" + n1 +
             " Jan Jansen: Wasser – Endstand kleiner als Anfangsstand\n",
         "-|1234.5|1234|12",
         "7|7|3|-"},
    };
    Browser br;
    for (const auto& s : schritte) {
        SCOPED_TRACE(s.name);
        // Saving answers with a redirect, and the messages appear on the next page the same
        // browser loads. That page shows them once: each step expects its own messages alone.
        const auto r = br.post("/nebenkosten/speichern", s.felder);
        ASSERT_EQ(r.status, 302);
        EXPECT_EQ(Browser::ort(r), "/nebenkosten");
        EXPECT_EQ(seiten::meldungen(br.get("/nebenkosten").body), s.meldungen);
        // An end below its start is reported, yet the start is stored: 1300 with 1299 leaves
        // 1300|1234.5. A field that was not sent is checked by its stored value, so the end 6
        // fails against the stored 7. An invalid number holds back all fields of its booking, here
        // also the start of 100, while the other booking is still saved.
        EXPECT_EQ(stand(b1), s.stand1);
        EXPECT_EQ(stand(b2), s.stand2);
    }
}
