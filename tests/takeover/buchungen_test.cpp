// The booking list of the spreadsheet merged with the stored bookings and guests, and the
// matching of houses and guests it relies on.
#include "takeover/buchungen.hpp"

#include "core/fehler.hpp"
#include "takeover/abgleich.hpp"
#include "tests/hilfe/zeilen.hpp"
#include "tests/takeover/hilfe.hpp"

namespace {

namespace fs = std::filesystem;

using uebernahmetest::Umgebung;

// Builds house rows without a database; the ids follow the position, starting at 1, so 0 is free
// to mean "no match" below.
std::vector<sql::Row> haeuser(const std::vector<std::string>& namen) {
    std::vector<sql::Row> out;
    auto spalten =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "name"});
    for (size_t i = 0; i < namen.size(); ++i)
        out.emplace_back(spalten, std::vector<sql::Value>{static_cast<int64_t>(i + 1), namen[i]});
    return out;
}

TEST(Abgleich, HausVonText) {
    struct Fall {
        std::vector<std::string> haeuser;
        std::string text;
        int64_t id;  // 0: none
    };
    // An exact name wins over a looser match: "Haus 1" finds id 2 behind "Haus 10", while "Haus 1
    // " with a trailing blank is no longer exact and gets the earlier "Haus 10". In the same way
    // "Wohnung Ost" ends at "Ostsee", the first name that contains its last word. Of houses with
    // equal names the last one counts, in the exact and in the loose match. Blank text finds
    // nothing, and letter case is ignored for umlauts too.
    const Fall faelle[] = {
        {{"Haus 1", "Haus 2"}, "Haus 2", 2},
        {{"Haus 1", "Haus 2"}, "haus 2", 2},
        {{"Haus 1", "Haus 2"}, "Wohnung 2", 2},
        {{"Haus 1", "Haus 2"}, "Haus", 1},
        {{"Haus 1", "Haus 2"}, "Villa 7", 0},
        {{"Haus 1", "Haus 2"}, "", 0},
        {{"Haus 1", "Haus 2"}, " \t ", 0},
        {{"Haus 10", "Haus 1"}, "Wohnung 1", 1},
        {{"Haus 10", "Haus 1"}, "Haus 1", 2},
        {{"Haus 10", "Haus 1"}, "Haus 1 ", 1},
        {{"Ostsee", "Ost"}, "Wohnung Ost", 1},
        {{"A", "B", "A"}, "A", 3},
        {{"B", "A", "A"}, "x a", 3},
        {{"Strandhaus", "Ärger"}, "ÄRGER", 2},
    };
    for (const Fall& f : faelle) {
        const uebernahme::HausIndex index(haeuser(f.haeuser));
        const sql::Row* h = index.haus_von(f.text);
        EXPECT_EQ(h ? (*h)["id"].as_int() : 0, f.id) << "„" << f.text << "“ in " << f.haeuser[0];
    }
}

TEST(Abgleich, Schluessel) {
    // Each pair differs in one kind of noise: the portal prefix, letter case with runs of white
    // space, full-width letters, and a leading no-break space.
    const std::vector<std::pair<std::string, std::string>> gleich = {
        {"Boeking 1234 door Jan de Vries", "Jan de Vries"},
        {"JAN  de\tvries ", "jan de vries"},
        {"Ｊａｎ de Vries", "Jan de Vries"},
        {"\u00a0Jan de Vries", "jan de vries"},
    };
    for (const auto& [a, b] : gleich) EXPECT_EQ(uebernahme::key(a), uebernahme::key(b)) << a;
    EXPECT_EQ(uebernahme::key("Boeking 1234 door Jan de Vries"), "jan de vries");
    // Only the spelling is evened out; a missing word makes a different person.
    EXPECT_NE(uebernahme::key("Jan de Vries"), uebernahme::key("Jan Vries"));
}

TEST(Abgleich, PlatzhalterUndReihenfolge) {
    auto spalten = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "name", "notizen"});
    // The note marks a placeholder, not the name: all four rows below have the same name, but only
    // ids 7 and 2 carry this text.
    const std::string p = "Aus Micazu-Kalender angelegt – Kontaktdaten bitte ergänzen.";
    std::vector<sql::Row> g;
    for (const auto& [id, notiz] : std::vector<std::pair<int64_t, sql::Value>>{
             {7, p}, {3, sql::Value()}, {9, "Micazu-Gast 2024"}, {2, p}})
        g.emplace_back(spalten, std::vector<sql::Value>{id, "Micazu-Gast 2024-01-01", notiz});
    // Checked before the sort, because merge_ordnung() reorders g in place and the positions would
    // then mean other rows.
    EXPECT_FALSE(uebernahme::platzhalter(g[1]));
    EXPECT_FALSE(uebernahme::platzhalter(g[2]));
    EXPECT_TRUE(uebernahme::platzhalter(g[0]));
    uebernahme::merge_ordnung(g);
    std::vector<int64_t> ids;
    for (const auto& r : g) ids.push_back(r["id"].as_int());
    // Real guests come first and placeholders after them, so 2 stands behind 9; the placeholders 7
    // and 2 also swap to ascending ids.
    EXPECT_EQ(ids, (std::vector<int64_t>{3, 9, 2, 7}));
}

struct GastId : Umgebung {};

TEST_F(GastId, FindenErgaenzenAnlegen) {
    // The stored e-mail differs from the list's in letter case, the phone is blank but not NULL,
    // the street is filled and the town is NULL: one column for each way of treating a field.
    const int64_t alt = kern::ex(
        "INSERT INTO guests(name, email, telefon, strasse, ort) VALUES('Anna A', 'Anna@X.de', "
        "'  ', 'Weg 1', NULL)");
    sql::Connection con = kern::db();
    uebernahme::Abgleich a(con);
    // The entries are keyed by the normalised name, the same text that gast_id() gets as its
    // second argument.
    a.excel_gast["anna b"] = uebernahme::Json::parse(
        R"({"name": "Anna B", "email": "anna@x.de", "telefon": "0170", "strasse": "Gasse 2",
            "ort": "  ", "sprache": ""})");
    a.excel_gast["neu"] = uebernahme::Json::parse(
        R"({"name": "Nora Neu", "telefon": "1", "notizen": "n", "sprache": "nl", "plz": 4711})");
    // by e-mail, any letter case: empty or blank fields filled, others kept, not indexed
    EXPECT_EQ(a.gast_id("Anna B", "anna b"), alt);
    // The guest was not put into the index, so the repeat has to find the same row by e-mail
    // again.
    EXPECT_EQ(a.gast_id("Anna B", "anna b"), alt);
    EXPECT_TRUE(a.gaeste.empty());
    const sql::Row r = *con.query_one("SELECT * FROM guests WHERE id=?", {alt});
    EXPECT_EQ(r["name"].str(), "Anna A");
    EXPECT_EQ(r["telefon"].str(), "0170");
    EXPECT_EQ(r["strasse"].str(), "Weg 1");
    // NULL counts as empty and takes the list's value as it stands, even two blanks.
    EXPECT_EQ(r["ort"].str(), "  ");
    // a new guest from the entry, once
    const int64_t nora = a.gast_id("N. Neu", "neu");
    // The e-mail is missing here, so the second call cannot rely on it and must still not add
    // another guest.
    EXPECT_EQ(a.gast_id("N. Neu", "neu"), nora);
    const sql::Row n = *con.query_one("SELECT * FROM guests WHERE id=?", {nora});
    EXPECT_EQ(n["name"].str(), "Nora Neu");
    // The list has the postcode as a number; it must read back as the text "4711".
    EXPECT_EQ(n["plz"].str(), "4711");
    EXPECT_EQ(n["sprache"].str(), "nl");
    EXPECT_EQ(n["email"].str(), "");
    // no entry, no stored guest: the booking's name, language "de"
    const int64_t ohne = a.gast_id("Otto Ohne", "otto ohne");
    const sql::Row o = *con.query_one("SELECT * FROM guests WHERE id=?", {ohne});
    EXPECT_EQ(o["name"].str(), "Otto Ohne");
    EXPECT_EQ(o["sprache"].str(), "de");
    EXPECT_EQ(o["notizen"].str(), "");
    // Anna, Nora and Otto: five calls, three guests.
    EXPECT_EQ(con.query_one("SELECT COUNT(*) FROM guests")->operator[](0).as_int(), 3);
}

// One list against a database that the portal import and the landlord filled.
struct Liste : Umgebung {
    int64_t h1 = 0, h2 = 0;
    std::map<std::string, int64_t> b;  // stored bookings by name
    std::map<std::string, int64_t> g;  // stored guests by name
    // Must be the exact note that platzhalter() looks for, or the guests below would count as real
    // people.
    const std::string PLATZ = "Aus Micazu-Kalender angelegt – Kontaktdaten bitte ergänzen.";

    void SetUp() override {
        // Has to run first: it creates the database and deletes the houses that come with it.
        Umgebung::SetUp();
        // At 7 percent the list's gross amounts give easy net prices, 107 becoming 100.
        setzen("steuer_prozent", "7");
        h1 = haus("Haus 1");
        h2 = haus("Haus 2");
        g["p1"] = gast("Micazu-Gast 2024-07-01", PLATZ);
        g["bert"] = gast("Bert Berg");
        // Stored with the portal prefix; the list names the same man "Carl Cox".
        g["carl"] = gast("Boeking 99 door Carl Cox");
        g["eve"] = gast("Eve Egg");
        g["hans"] = gast("Hans Holz");
        // Two placeholders whose names have the same key as the real Hans, each with its own
        // e-mail, so that the test can tell which address he ends up with.
        g["q1"] = gast("Hans Holz", PLATZ, "a@x");
        g["q2"] = gast("hans  holz", PLATZ, "b@x");
        // A placeholder without a namesake, so there is nobody to merge it into.
        g["ida"] = gast("Ida Ink", PLATZ);
        b["portal"] = buchung(h1, g["p1"], "2024-07-01", "2024-07-08", "micazu",
                              ", endreinigung=40, tagespauschale=55, anzahlung=100");
        b["hand"] = buchung(h1, g["bert"], "2024-08-01", "2024-08-10", "manuell",
                            ", anzahlung=200, anzahlung_bezahlt='2024-06-01', notizen='alt', "
                            "erwachsene=3");
        // Same house and arrival as the list's Dora, but stored for Carl, whom the list puts into
        // the other house that day.
        b["tausch"] = buchung(h1, g["carl"], "2024-09-01", "2024-09-05", "micazu", "");
        // Same house and arrival as the list's Fritz, but Eve does not occur in the list.
        b["fremd"] = buchung(h2, g["eve"], "2024-10-01", "2024-10-04", "micazu", "");
        b["q1"] = buchung(h2, g["q1"], "2023-05-01", "2023-05-03", "micazu", "");
        b["q2"] = buchung(h2, g["q2"], "2023-06-01", "2023-06-03", "micazu", "");
        b["ida"] = buchung(h2, g["ida"], "2023-01-01", "2023-01-03", "micazu", "");
        datei("excel_buchungen.json", LISTE);
    }
    int64_t buchung(int64_t h, int64_t gid, const std::string& an, const std::string& ab,
                    const std::string& quelle, const std::string& mehr) const {
        const int64_t id = testhilfe::buchung_mit(h, gid, an, ab, {{"quelle", quelle}});
        // mehr is either empty or starts with ", ", which substr(2) cuts off; the rest goes into
        // the statement as SQL text, so it can set several columns at once.
        if (!mehr.empty()) kern::ex("UPDATE bookings SET " + mehr.substr(2) + " WHERE id=?", {id});
        return id;
    }
    static sql::Row zeile(int64_t id) {
        // The join drops a booking whose guest is gone, and the result is dereferenced unchecked,
        // so the id must belong to a booking with an existing guest.
        return *kern::q1(
            "SELECT b.*, g.name AS gname FROM bookings b JOIN guests g ON g.id=b.guest_id "
            "WHERE b.id=?",
            {id});
    }
    // Stays added by the run, by arrival.
    static sql::Row neue(const std::string& anreise, const std::string& status = "") {
        // Returns the first hit. Where an arrival is not unique among the added stays, pass the
        // status too; an empty one switches that condition off.
        return *kern::q1(
            "SELECT b.*, g.name AS gname FROM bookings b JOIN guests g ON g.id=b.guest_id "
            "WHERE quelle='excel' AND anreise=? AND (?='' OR status=?)",
            {anreise, status, status});
    }

    // Ten records. Three meet a stored stay (Anna, Bert's confirmed one, Dora), six become new
    // ones (Carl, Fritz, Bert's cancelled one, Lisa, Paul, Zoe), and the last names a house that
    // does not exist. Changing a record shifts these counts and the record number in the error
    // test.
    static inline const std::string LISTE = R"({
  "gaeste": [
    {"key": "anna alt", "name": "Anna Alt", "email": "anna@alt.de"},
    {"key": "dora dix", "name": "Dora Dix", "telefon": "040 1"}
  ],
  "buchungen": [
    {"haus": "Haus 1", "key": "anna alt", "name": "Anna Alt", "anreise": "2024-07-01",
     "abreise": "2024-07-08", "status": "bestaetigt", "personen": 4, "betrag": 107,
     "anzahlung": 0, "nr": 12},
    {"haus": "Haus 1", "key": "bert berg", "name": "Bert Berg", "anreise": "2024-08-01",
     "abreise": "2024-08-09", "status": "bestaetigt", "personen": 5, "betrag": 214,
     "anz_bez": "2024-05-05", "rest_bez": "2024-07-30", "nka": 77, "portal": "Micazu",
     "status_excel": "ok", "bemerkung": ""},
    {"haus": "Haus 1", "key": "dora dix", "name": "Dora Dix", "anreise": "2024-09-01",
     "abreise": "2024-09-06", "status": "bestaetigt"},
    {"haus": "Haus 2", "key": "carl cox", "name": "Carl Cox", "anreise": "2024-09-01",
     "abreise": "2024-09-05", "status": "bestaetigt", "personen": 3},
    {"haus": "Haus 2", "key": "fritz fox", "name": "Fritz Fox", "anreise": "2024-10-01",
     "abreise": "2024-10-03", "status": "angebot"},
    {"haus": "Haus 1", "key": "bert berg", "name": "Bert Berg", "anreise": "2024-08-01",
     "abreise": "2024-08-10", "status": "storniert"},
    {"haus": "Haus 2", "key": "lisa lot", "name": "Lisa Lot", "anreise": "2025-05-01",
     "abreise": "2025-05-08", "status": "bestaetigt", "eigennutzung": true, "betrag": 50},
    {"haus": "Haus 2", "key": "paul alt", "name": "Paul Alt", "anreise": "2024-11-01",
     "abreise": "2024-11-03", "status": "bestaetigt"},
    {"haus": "Haus 2", "key": "zoe zu", "name": "Zoe Zu", "anreise": "2025-02-25",
     "abreise": "2025-03-01", "status": "bestaetigt", "buchungsdatum": "2025-01-10"},
    {"haus": "Villa", "key": "nobody", "name": "Nobody", "anreise": "2024-01-01",
     "abreise": "2024-01-02", "status": "bestaetigt"}
  ]
})";
};

TEST_F(Liste, ZusammenfuehrenErgaenzenEinfuegen) {
    uebernahme::excel_buchungen_import();
    // The tenth record appears in neither number, because no house matches "Villa".
    EXPECT_EQ(wert("excel_buchungen_import"), "2025-03-01: 6 neu, 3 ergänzt");

    // portal stay with a placeholder: list guest, adults, flat price, deposit
    const sql::Row p = zeile(b["portal"]);
    EXPECT_EQ(p["gname"].str(), "Anna Alt");
    EXPECT_EQ(p["erwachsene"].as_int(), 4);
    // 107 gross at 7 percent is 100 net. The flat price replaces the portal's items, so the
    // cleaning fee of 40 drops to 0 and the daily rate of 55 to NULL.
    EXPECT_EQ(p["pauschale"].as_double(), 100);
    EXPECT_EQ(p["endreinigung"].as_double(), 0);
    EXPECT_TRUE(p["tagespauschale"].is_null());
    // The list says 0 outright, and that replaces the stored 100.
    EXPECT_EQ(p["anzahlung"].as_double(), 0);
    EXPECT_EQ(p["notizen"].str(),
              "Aus Excel-Liste übernommen (01.03.2025), Buchungsnr. 12\nBetrag lt. Excel: "
              "107,00\u00a0€");

    // manual stay, other departure: notes, paid dates, settled date; nothing else
    const sql::Row h = zeile(b["hand"]);
    EXPECT_EQ(h["gname"].str(), "Bert Berg");
    // The list has the 9th, five persons and 214; on a stay entered by hand the stored values win.
    EXPECT_EQ(h["abreise"].str(), "2024-08-10");
    EXPECT_EQ(h["erwachsene"].as_int(), 3);
    EXPECT_TRUE(h["pauschale"].is_null());
    EXPECT_EQ(h["anzahlung"].as_double(), 200);
    // The list's 2024-05-05 must not replace a stored payment date; only the empty date of the
    // rest is filled.
    EXPECT_EQ(h["anzahlung_bezahlt"].str(), "2024-06-01");
    EXPECT_EQ(h["rest_bezahlt"].str(), "2024-07-30");
    // The settlement number 77 marks the stay as settled, dated by the list's departure and not by
    // the stored one on the 10th.
    EXPECT_EQ(h["nk_erledigt"].str(), "2024-08-09");
    // New lines go below the existing note; the empty "bemerkung" of the record adds none.
    EXPECT_EQ(h["notizen"].str(),
              "alt\nAus Excel-Liste übernommen (01.03.2025)\nPortal: Micazu\nStatus lt. Excel: "
              "ok\nBetrag lt. Excel: 214,00\u00a0€\nNebenkostenabrechnung Nr. 77 (Excel)");

    // the portal put Carl into house 1; the list has him in house 2 that day
    EXPECT_EQ(zeile(b["tausch"])["gname"].str(), "Dora Dix");
    const sql::Row carl = neue("2024-09-01");
    // Found through the key without the prefix, so Carl keeps his id and no second Carl appears.
    EXPECT_EQ(carl["guest_id"].as_int(), g["carl"]);
    EXPECT_EQ(carl["gname"].str(), "Carl Cox");  // the portal prefix is gone
    EXPECT_EQ(carl["erwachsene"].as_int(), 3);
    EXPECT_EQ(carl["house_id"].as_int(), h2);

    // Eve is nowhere in the list: her stay stays hers, Fritz gets one beside it
    EXPECT_EQ(zeile(b["fremd"])["gname"].str(), "Eve Egg");
    EXPECT_EQ(neue("2024-10-01")["gname"].str(), "Fritz Fox");

    // a cancelled record is inserted, the stored stay untouched by it
    EXPECT_EQ(neue("2024-08-01", "storniert")["guest_id"].as_int(), g["bert"]);

    // own use with an amount; a past stay without one; a stay ending today without one
    const sql::Row eigen = neue("2025-05-01");
    // With an amount in the list the house's standard prices must not be charged on top.
    EXPECT_EQ(eigen["preis_nacht"].as_double() + eigen["endreinigung"].as_double(), 0);
    // 50 / 1.07 = 46.728..., rounded to cents.
    EXPECT_EQ(eigen["pauschale"].as_double(), 46.73);
    EXPECT_EQ(eigen["notizen"].str(),
              "Aus Excel-Liste übernommen (01.03.2025)\nBetrag lt. Excel: 50,00\u00a0€\n"
              "Eigennutzung");
    const sql::Row alt = neue("2024-11-01");
    // The stay left before the pinned 2025-03-01 and has no amount: it costs nothing and gets no
    // made-up standard price, nor the note about one.
    EXPECT_EQ(alt["preis_nacht"].as_double() + alt["endreinigung"].as_double(), 0);
    EXPECT_TRUE(alt["pauschale"].is_null());
    EXPECT_EQ(alt["erwachsene"].as_int(), 2);
    EXPECT_EQ(alt["kinder"].as_int(), 0);
    // Without a booking date in the list the arrival stands in for it.
    EXPECT_EQ(alt["erstellt"].str(), "2024-11-01");
    EXPECT_EQ(alt["anzahlung"].as_double(), 0);
    EXPECT_EQ(alt["notizen"].str().find("Standardpreise"), std::string::npos);
    const sql::Row heute = neue("2025-02-25");
    // Leaving on the pinned day does not count as past, so the 80 and 40 from haus() apply and the
    // note asks for a check.
    EXPECT_EQ(heute["preis_nacht"].as_double(), 80);
    EXPECT_EQ(heute["endreinigung"].as_double(), 40);
    EXPECT_EQ(heute["erstellt"].str(), "2025-01-10");
    EXPECT_EQ(heute["notizen"].str(),
              "Aus Excel-Liste übernommen (01.03.2025)\nKein Betrag in Excel – Standardpreise des "
              "Hauses, bitte prüfen.");

    // placeholders: merged into Hans (the e-mail of the last one), removed once unused
    EXPECT_EQ(zeile(b["q1"])["guest_id"].as_int(), g["hans"]);
    EXPECT_EQ(zeile(b["q2"])["guest_id"].as_int(), g["hans"]);
    // Hans had no e-mail; both placeholders offer one, and the later merge, q2, decides.
    EXPECT_EQ(kern::q1("SELECT email FROM guests WHERE id=?", {g["hans"]})->operator[](0).str(),
              "b@x");
    // p1 lost its only stay to Anna Alt, and q1 and q2 lost theirs to Hans, so nothing points to
    // them any more.
    for (const char* weg : {"p1", "q1", "q2"})
        EXPECT_FALSE(kern::q1("SELECT 1 FROM guests WHERE id=?", {g[weg]})) << weg;
    // Ida's placeholder still has a booking; deleting it would leave that stay without a guest.
    EXPECT_TRUE(kern::q1("SELECT 1 FROM guests WHERE id=?", {g["ida"]}));
    // A record without a house must not leave its guest behind either.
    EXPECT_FALSE(kern::q1("SELECT 1 FROM guests WHERE name='Nobody'"));

    // a second start changes nothing
    const std::string vorher = stand();
    uebernahme::excel_buchungen_import();
    EXPECT_EQ(stand(), vorher);
}

TEST_F(Liste, FehlerImLetztenSatzLaesstAllesWieEsWar) {
    const std::string vorher = stand();
    // Each variant spoils one value of an otherwise valid record: text, a boolean, a negative or a
    // huge number where a plain number belongs, an impossible day, or a date in another notation.
    for (const std::string letzter :
         {R"("betrag": "viel", "anreise": "2024-01-01")", R"("anreise": "2024-02-30")",
          R"("anreise": "1.2.2024")",
          // values of the wrong type would be stored as text and fail the booking's pages
          R"("anzahlung": "abc", "anreise": "2024-01-01")",
          R"("anzahlung": false, "anreise": "2024-01-01")",
          R"("personen": "vier", "anreise": "2024-01-01")",
          R"("personen": -4, "anreise": "2024-01-01")",
          R"("personen": 1e300, "anreise": "2024-01-01")",
          R"("buchungsdatum": "04.03.2025", "anreise": "2024-01-01")",
          R"("buchungsdatum": 20250304, "anreise": "2024-01-01")"}) {
        SCOPED_TRACE(letzter);
        std::string liste = LISTE;
        // The house exists and the name is new, so the record is not skipped and the error can
        // only come from the value under test.
        const std::string satz = R"(, {"haus": "Haus 1", "key": "z", "name": "Z", )" + letzter +
                                 R"(, "abreise": "2024-01-05", "status": "angebot"}]})";
        // The last "]" closes the list of bookings. Everything from there on is replaced by the
        // extra record, which brings its own closing brackets.
        liste.replace(liste.rfind("]"), std::string::npos, satz);
        datei("excel_buchungen.json", liste);
        try {
            uebernahme::excel_buchungen_import();
            ADD_FAILURE() << "kein Fehler";
        } catch (const Fehler& e) {
            // Records are counted from 1, and ten stand before this one; the message must lead the
            // user to the right place.
            EXPECT_NE(std::string(e.what()).find("Datei „excel_buchungen.json“, Buchung 11: "),
                      std::string::npos)
                << e.what();
        }
        // The ten good records before the bad one must leave no trace either, neither a guest nor
        // the result setting.
        EXPECT_EQ(stand(), vorher);
    }
    // A missing list of bookings is an error, unlike the empty one in the next test.
    datei("excel_buchungen.json", R"({"gaeste": []})");
    EXPECT_THROW(uebernahme::excel_buchungen_import(), Fehler);
    EXPECT_EQ(stand(), vorher);
}

TEST_F(Liste, LeereListenRaeumenTrotzdemAuf) {
    datei("excel_buchungen.json", R"({"gaeste": [], "buchungen": []})");
    uebernahme::excel_buchungen_import();
    // The run is recorded even when there was nothing to take over.
    EXPECT_EQ(wert("excel_buchungen_import"), "2025-03-01: 0 neu, 0 ergänzt");
    // Cutting the portal prefix and merging placeholders work on the stored guests and need no
    // record in the list.
    EXPECT_EQ(kern::q1("SELECT name FROM guests WHERE id=?", {g["carl"]})->operator[](0).str(),
              "Carl Cox");
    EXPECT_EQ(zeile(b["q2"])["guest_id"].as_int(), g["hans"]);
}

}  // namespace
