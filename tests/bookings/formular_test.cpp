// The booking form through HTTP: refusals, the overlap question, the field rules, what a
// create and an edit write, positions, the automatic deposit and the new-booking prefill.
#include <gtest/gtest.h>

#include "bookings/formular.hpp"
#include "bookings/formular_daten.hpp"
#include "core/einstellungen.hpp"
#include "tests/bookings/umgebung.hpp"

using namespace buchungstest;

namespace {

// Ids of the one house and one guest that the form in these tests points to.
struct Stand {
    int64_t h, g;
};

// Empties the data, then creates the house and the guest. The braces run left to right, so the
// house is inserted first.
Stand grundstand() {
    leeren();
    return {haus("Seeblick", 100, 50, 2), gast("Anna Schulz")};
}

// A complete form that saves as it stands: seven nights, confirmed, priced per night. It holds no
// `kaution_auto`, `trotzdem` or `pos_*` field, so a test that needs one must add it. Every call
// builds a new copy.
httplib::Params formular(const Stand& s, const std::string& an = "2026-08-01",
                         const std::string& ab = "2026-08-08") {
    // The decimal comma in `kurtaxe` is deliberate input: a refused save must send back the text
    // "1,50", not a reformatted number.
    return {{"house_id", std::to_string(s.h)},
            {"guest_id", std::to_string(s.g)},
            {"anreise", an},
            {"abreise", ab},
            {"erwachsene", "2"},
            {"kinder", "0"},
            {"status", "bestaetigt"},
            {"preisart", "nacht"},
            {"preis_nacht", "120"},
            {"endreinigung", "60"},
            {"kurtaxe", "1,50"},
            {"anzahlung", "300"},
            {"notizen", ""}};
}

// Takes the form by value, so the caller's copy stays as it was. Keys the form does not have yet
// are simply added.
httplib::Params mit(httplib::Params p, const std::vector<std::pair<std::string, std::string>>& f) {
    for (const auto& [k, v] : f) {
        // Params is a multimap: without the erase, emplace would put a second value beside the old
        // one and the server could still read the old one.
        p.erase(k);
        p.emplace(k, v);
    }
    return p;
}

// The table name is joined into the SQL because a name cannot be bound as a parameter, so pass
// literals only. COUNT(*) yields a row even for an empty table, which is why the result is
// dereferenced unchecked.
int64_t anzahl(const char* tabelle) {
    return (*kern::q1(std::string("SELECT COUNT(*) AS n FROM ") + tabelle))["n"].as_int();
}

// Reads the booking with the highest id. That is the one just created, but not necessarily the one
// just edited; after an edit, select by id instead.
sql::Row gespeichert() {
    const auto b = kern::q1("SELECT * FROM bookings ORDER BY id DESC LIMIT 1");
    // ASSERT_* works only in functions returning void, so this records the failure and hands back
    // an empty row.
    EXPECT_TRUE(b);
    return b ? *b : sql::Row{};
}

}  // namespace

// Each refusal must give exactly one message, return the typed input and leave both tables empty.
// The counts come after all the posts, so a single stray insert fails the test.
TEST(BuchungFormular, FalscheEingabenSchreibenNichts) {
    const Stand s = grundstand();
    struct Fall {
        std::vector<std::pair<std::string, std::string>> felder;
        std::string meldung;
    };
    // Each case spoils one field of the valid form. 2026-02-30 has the right shape but is no
    // calendar day, and a leading space is enough to refuse an arrival date. Equal dates are
    // refused as well, since a stay needs at least one night. Ids must be whole numbers of
    // existing rows: "1x" is not read as 1.
    const std::vector<Fall> faelle{
        {{{"anreise", ""}}, "Bitte gültige Reisedaten angeben."},
        {{{"abreise", "2026-02-30"}}, "Bitte gültige Reisedaten angeben."},
        {{{"anreise", "01.08.2026"}}, "Bitte gültige Reisedaten angeben."},
        {{{"anreise", " 2026-08-01"}}, "Bitte gültige Reisedaten angeben."},
        {{{"abreise", "2026-08-01"}}, "Abreise muss nach der Anreise liegen."},
        {{{"abreise", "2026-07-30"}}, "Abreise muss nach der Anreise liegen."},
        {{{"house_id", ""}}, "Bitte ein Haus auswählen."},
        {{{"house_id", "9999"}}, "Bitte ein Haus auswählen."},
        {{{"house_id", "1x"}}, "Bitte ein Haus auswählen."},
        {{{"guest_id", "9999"}}, "Bitte einen Gast auswählen."},
        {{{"guest_id", "abc"}}, "Bitte einen Gast auswählen."},
        {{{"erwachsene", "2,5"}}, "Bitte ganze Zahlen für die Gäste eingeben."},
        {{{"kinder", "eins"}}, "Bitte ganze Zahlen für die Gäste eingeben."},
    };
    Browser b;
    for (const auto& f : faelle) {
        const auto r = b.post("/buchung/neu", mit(formular(s), f.felder));
        // A refusal answers 200 with the form again; a successful save answers 302.
        EXPECT_EQ(r.status, 200) << f.meldung;
        // Comparing the whole text also rules out a second message.
        EXPECT_EQ(meldungen(r.body), "err: " + f.meldung + "\n") << f.felder[0].second;
        EXPECT_TRUE(enthaelt(r.body, "value=\"1,50\"")) << "the typed input comes back";
        // Saving anyway is offered for overlaps, not for input that cannot be stored.
        EXPECT_FALSE(enthaelt(r.body, "Trotzdem speichern"));
    }
    // Missing fields altogether
    auto ohne = formular(s);
    // A field that is absent takes another path than one sent empty, yet must end in the same
    // message.
    ohne.erase("abreise");
    EXPECT_EQ(meldungen(b.post("/buchung/neu", ohne).body),
              "err: Bitte gültige Reisedaten angeben.\n");
    ohne = formular(s);
    ohne.erase("guest_id");
    EXPECT_EQ(meldungen(b.post("/buchung/neu", ohne).body), "err: Bitte einen Gast auswählen.\n");
    EXPECT_EQ(anzahl("bookings"), 0);
    EXPECT_EQ(anzahl("positionen"), 0);

    // The edit address of a booking that does not exist creates nothing under its number.
    auto mit_pos = formular(s);
    // The form carries a position so that the count of `positionen` below means something: without
    // one it would be 0 even if the handler wrote the rows.
    mit_pos.emplace("pos_typ", "zuschlag");
    mit_pos.emplace("pos_text", "Haustier");
    mit_pos.emplace("pos_menge", "1");
    mit_pos.emplace("pos_preis", "30");
    // Only the POST answers 404; a GET of the same kind of address shows the form for a new
    // booking.
    EXPECT_EQ(b.post("/buchung/4711/bearbeiten", mit_pos).status, 404);
    EXPECT_EQ(anzahl("bookings"), 0);
    EXPECT_EQ(anzahl("positionen"), 0);
}

// An overlap is a question, not a final refusal. The test walks through asking, cancelled stays,
// saving anyway, and editing a booking that would collide with itself.
TEST(BuchungFormular, UeberschneidungFragtNach) {
    const Stand s = grundstand();
    const int64_t jan = gast("Jan de Vries");
    // Shares the nights of 5, 6 and 7 August with the form's stay from 1 to 8 August. The blocked
    // period in the next line shares the night of 1 August, so both kinds of conflict are
    // reported.
    const int64_t alt = buchung(s.h, jan, "2026-08-05", "2026-08-12");
    sperre(s.h, "2026-07-30", "2026-08-02", nullptr);
    Browser b;

    const auto r = b.post("/buchung/neu", formular(s));
    EXPECT_EQ(r.status, 200);
    // The booking comes before the blocked period, joined by "; ". The blocked period has no name,
    // which leaves the space before its closing bracket. The quotes appear as &#39; because the
    // message is escaped for HTML.
    EXPECT_EQ(meldungen(r.body),
              "err: Zeitraum überschneidet sich: Buchung #" + std::to_string(alt) +
                  " (Jan de Vries, 05.08.2026–12.08.2026); Micazu-Sperrzeit "
                  "(30.07.2026–02.08.2026 ) – zum Speichern &#39;Trotzdem speichern&#39; "
                  "anhaken.\n");
    EXPECT_TRUE(enthaelt(r.body, "name=\"trotzdem\""));
    // Only the stay inserted directly above exists; asking has stored nothing.
    EXPECT_EQ(anzahl("bookings"), 1);

    // A cancelled stay is not checked; a confirmed one goes through when confirmed.
    const auto storno = b.post("/buchung/neu", mit(formular(s), {{"status", "storniert"}}));
    ASSERT_EQ(storno.status, 302);
    // Loading any form page shows the pending message and uses it up.
    EXPECT_EQ(meldungen(b.get("/buchung/neu").body), "ok: Buchung gespeichert.\n");
    const auto trotzdem = b.post("/buchung/neu", mit(formular(s), {{"trotzdem", "1"}}));
    ASSERT_EQ(trotzdem.status, 302);
    const int64_t neu = gespeichert()["id"].as_int();
    EXPECT_EQ(Browser::ort(trotzdem), "/buchung/" + std::to_string(neu));
    // The first stay, the cancelled one and the one saved despite the overlap.
    EXPECT_EQ(anzahl("bookings"), 3);

    // Editing a stay that overlaps only itself asks nothing.
    const auto selbst = b.post("/buchung/" + std::to_string(alt) + "/bearbeiten",
                               mit(formular(s, "2026-08-20", "2026-08-27"), {{"kinder", "1"}}));
    ASSERT_EQ(selbst.status, 302);
    // The stay is now stored as 20 to 27 August, and the new dates 22 to 29 August overlap it. The
    // save succeeds without a question only because the check leaves out the booking being edited.
    const auto zurueck = b.post("/buchung/" + std::to_string(alt) + "/bearbeiten",
                                formular(s, "2026-08-22", "2026-08-29"));
    EXPECT_EQ(zurueck.status, 302);
    // A stay that ends on another's arrival day is free.
    EXPECT_EQ(b.post("/buchung/neu", formular(s, "2026-08-29", "2026-09-02")).status, 302);
}

// Saves the form with one field changed per case and compares the stored column. These inputs are
// cleaned up or replaced by a default instead of being refused.
TEST(BuchungFormular, Feldregeln) {
    const Stand s = grundstand();
    // `eingabe` is the typed text, `spalte` the column to read back and `erwartet` its stored
    // value, with nullptr for NULL.
    struct Fall {
        std::string feld, eingabe, spalte;
        sql::Value erwartet;
    };
    // Flight numbers are trimmed, inner runs of spaces become one, and letters are raised before
    // the cut at 20 characters: ß turns into SS and counts twice. A time with a colon keeps its
    // first five characters, so "9:30 Uhr" leaves "9:30 " with its space; without a colon it is
    // dropped. Deadlines are trimmed and padded, and unreadable ones become empty. Prices that
    // cannot be read become 0. Adults are capped at 30, and negative children become 0.
    const std::vector<Fall> faelle{
        {"flug_an", "  kl  1234 x ", "flug_an", "KL 1234 X"},
        {"flug_ab", "abcdefghijklmnopqrstuvwxy", "flug_ab", "ABCDEFGHIJKLMNOPQRST"},
        {"flug_ab", "ßäöüéßäöüéßäöüéßäöüéxyz", "flug_ab", "SSÄÖÜÉSSÄÖÜÉSSÄÖÜÉSS"},
        {"flug_an", "   ", "flug_an", ""},
        {"zeit_an", "7:05", "zeit_an", "7:05"},
        {"zeit_an", "07:05:30", "zeit_an", "07:05"},
        {"zeit_an", "9:30ü", "zeit_an", "9:30ü"},
        {"zeit_an", "9:30 Uhr", "zeit_an", "9:30 "},
        {"zeit_ab", "7.05", "zeit_ab", ""},
        {"anzahlung_frist", "2026-8-1", "anzahlung_frist", "2026-08-01"},
        {"rest_frist", "01.08.2026", "rest_frist", ""},
        {"rest_frist", " 2026-07-20 ", "rest_frist", "2026-07-20"},
        {"anzahlung_frist", "  2026-08-01                    ", "anzahlung_frist", "2026-08-01"},
        {"anreise", "2026-8-1", "anreise", "2026-08-01"},
        {"status", "x", "status", "x"},
        {"preis_nacht", "abc", "preis_nacht", 0.0},
        {"anzahlung", "", "anzahlung", 0.0},
        {"kurtaxe", "2,75", "kurtaxe", 2.75},
        {"pauschale", "900", "pauschale", nullptr},
        {"notizen", "  ruhig \n", "notizen", "ruhig"},
        {"kinder", "", "kinder", 0},
        {"erwachsene", " 3 ", "erwachsene", 3},
        {"erwachsene", "45", "erwachsene", 30},
        {"kinder", "-1", "kinder", 0},
    };
    Browser b;
    for (const auto& f : faelle) {
        const auto r = b.post("/buchung/neu", mit(formular(s), {{f.feld, f.eingabe}}));
        // Stops the test here, since reading back a row makes no sense if nothing was saved.
        ASSERT_EQ(r.status, 302) << f.feld << " " << f.eingabe;
        EXPECT_EQ(gespeichert()[f.spalte], f.erwartet) << f.feld << " " << f.eingabe;
        // The cases use the same dates, so a row left behind would make the next save ask about an
        // overlap and answer 200 instead of 302.
        kern::ex("DELETE FROM bookings");
    }
    auto ohne_status = formular(s);
    // A missing status becomes "angebot", while an unknown one such as "x" above is stored as
    // typed.
    ohne_status.erase("status");
    ASSERT_EQ(b.post("/buchung/neu", ohne_status).status, 302);
    EXPECT_EQ(gespeichert()["status"].str(), "angebot");

    // Price basis: only the chosen one is stored.
    struct Preis {
        // `pauschale` and `tagessatz` are typed in every case, whatever `art` says; `p` and `t`
        // are the values then expected in the columns `pauschale` and `tagespauschale`.
        std::string art, pauschale, tagessatz;
        sql::Value p, t;
    };
    // An amount typed for a basis that is not chosen is stored as NULL. A chosen flat price left
    // empty is NULL too, not 0, unlike the nightly price.
    for (const auto& f : std::vector<Preis>{{"pauschale", "900", "80", 900.0, nullptr},
                                            {"pauschale", "", "80", nullptr, nullptr},
                                            {"langzeit", "900", "80,5", nullptr, 80.5},
                                            {"nacht", "900", "80", nullptr, nullptr}}) {
        // Deleting first also removes the row left by the check without a status, which has the
        // same dates.
        kern::ex("DELETE FROM bookings");
        ASSERT_EQ(b.post("/buchung/neu", mit(formular(s), {{"preisart", f.art},
                                                           {"pauschale", f.pauschale},
                                                           {"tagespauschale", f.tagessatz}}))
                      .status,
                  302);
        EXPECT_EQ(gespeichert()["pauschale"], f.p) << f.art;
        EXPECT_EQ(gespeichert()["tagespauschale"], f.t) << f.art;
    }
}

// Browsers do not send an unticked checkbox. The marker `anzahlung_bezahlt_feld` therefore tells
// "unticked" apart from a form that has no checkbox at all.
TEST(BuchungFormular, BezahltDatum) {
    const Stand s = grundstand();
    struct Fall {
        std::vector<std::pair<std::string, std::string>> felder;
        std::string erwartet;
    };
    // With the marker but no tick, the typed date is discarded. With both, a readable date is
    // normalised, and an empty or unreadable one becomes today, 2025-06-15 in these tests. Without
    // the marker the date field alone decides: "2025-6-2" becomes 2025-06-02 and "gestern" becomes
    // empty.
    const std::vector<Fall> faelle{
        {{{"anzahlung_bezahlt_feld", "1"}, {"anzahlung_bezahlt", "2025-06-01"}}, ""},
        {{{"anzahlung_bezahlt_feld", "1"},
          {"anzahlung_bezahlt_check", "1"},
          {"anzahlung_bezahlt", ""}},
         "2025-06-15"},
        {{{"anzahlung_bezahlt_feld", "1"},
          {"anzahlung_bezahlt_check", "1"},
          {"anzahlung_bezahlt", "2025-6-1"}},
         "2025-06-01"},
        {{{"anzahlung_bezahlt_feld", "1"},
          {"anzahlung_bezahlt_check", "1"},
          {"anzahlung_bezahlt", "gestern"}},
         "2025-06-15"},
        {{{"anzahlung_bezahlt", "2025-6-2"}}, "2025-06-02"},
        {{{"anzahlung_bezahlt", "gestern"}}, ""},
    };
    Browser b;
    for (const auto& f : faelle) {
        kern::ex("DELETE FROM bookings");
        ASSERT_EQ(b.post("/buchung/neu", mit(formular(s), f.felder)).status, 302);
        EXPECT_EQ(gespeichert()["anzahlung_bezahlt"].str(), f.erwartet) << f.felder.back().second;
    }
}

// Follows one booking through create, edit form and edit, to pin down what a create fills in by
// itself and what an edit must leave alone.
TEST(BuchungFormular, AnlegenUndAendern) {
    const Stand s = grundstand();
    // Gives the house tariffs of its own, so the test can see them copied into the new booking.
    kern::ex(
        "UPDATE houses SET strom_preis=0.4, wasser_preis=5, strom_frei=10, wasser_frei=1 "
        "WHERE id=?",
        {s.h});
    const int64_t zweites = haus("Dünenhaus");
    Browser b;
    auto f = formular(s);
    // Each row is type, text, quantity and price.
    for (const auto& [t, x, m, p] : std::vector<std::array<std::string, 4>>{
             {"zuschlag", "Haustier", "1", "30"},
             {"zuschlag", "", "", ""},  // empty row: skipped, but counted for `sort`
             {"zuschlag", "Frühbucherrabatt", "1", "-25"},
             {"rabatt_prozent", "Stammgastrabatt", "3", "5"}}) {
        // Rows are sent as four repeated keys, and the n-th value of each belongs to row n. All
        // four must be added even when empty, or the later rows would shift against each other. A
        // multimap keeps equal keys in insertion order.
        f.emplace("pos_typ", t);
        f.emplace("pos_text", x);
        f.emplace("pos_menge", m);
        f.emplace("pos_preis", p);
    }
    ASSERT_EQ(b.post("/buchung/neu", f).status, 302);
    const sql::Row neu = gespeichert();
    const int64_t id = neu["id"].as_int();
    // The tests run at a fixed time, so the creation stamp can be compared exactly.
    EXPECT_EQ(neu["erstellt"].str(), "2025-06-15T12:00:00");
    EXPECT_EQ(neu["preismodell"].as_int(), 1);
    EXPECT_EQ(neu["quelle"].str(), "manuell");
    // The tariff is copied from the house at creation, so the booking carries its own.
    EXPECT_EQ(neu["strom_preis"].as_double(), 0.4);
    EXPECT_EQ(neu["wasser_frei"].as_double(), 1.0);
    // The form has no `kaution_auto`, which marks the deposit as set by hand.
    EXPECT_EQ(neu["kaution_manuell"].as_int(), 1);
    const auto pos = kern::q(
        "SELECT typ, text, menge, preis, sort FROM positionen "
        "WHERE booking_id=? ORDER BY sort",
        {id});
    // Three of the four rows are stored; stopping here keeps the indexes below in range.
    ASSERT_EQ(pos.size(), 3u);
    // A surcharge with a negative price is turned round: type zuschlag at -25 is stored as rabatt
    // at 25.
    EXPECT_EQ(pos[1]["typ"].str(), "rabatt");
    EXPECT_EQ(pos[1]["preis"].as_double(), 25.0);
    // Position in the posted form, counted from 0: Haustier 0, the empty row 1, Frühbucherrabatt
    // 2.
    EXPECT_EQ(pos[1]["sort"].as_int(), 2);
    EXPECT_EQ(pos[2]["typ"].str(), "rabatt_prozent");
    // A percentage applies once, so the typed quantity 3 is stored as 1.
    EXPECT_EQ(pos[2]["menge"].as_double(), 1.0);

    // The edit form shows the stored row and its positions, whatever the query says.
    const auto seite = b.get("/buchung/" + std::to_string(id) + "/bearbeiten?anreise=2030-01-01");
    EXPECT_EQ(seite.status, 200);
    EXPECT_TRUE(enthaelt(seite.body, "value=\"2026-08-01\""));
    EXPECT_FALSE(enthaelt(seite.body, "2030-01-01"));
    EXPECT_TRUE(enthaelt(seite.body, "value=\"Stammgastrabatt\""));

    // Edit: moved to another house, no positions left on the page.
    kern::ex(
        "UPDATE bookings SET strom_start=100, gebucht_am='2025-06-01', nk_erledigt='x' "
        "WHERE id=?",
        {id});
    // Posts to the booking's own address without any `pos_*` field, and with the automatic deposit
    // ticked.
    ASSERT_EQ(b.post("/buchung/" + std::to_string(id) + "/bearbeiten",
                     mit(formular(s, "2026-09-01", "2026-09-05"),
                         {{"house_id", std::to_string(zweites)}, {"kaution_auto", "1"}}))
                  .status,
              302);
    // Read by id, because the test is about this row and not about the newest one.
    const sql::Row geaendert = *kern::q1("SELECT * FROM bookings WHERE id=?", {id});
    EXPECT_EQ(geaendert["house_id"].as_int(), zweites);
    EXPECT_EQ(geaendert["anreise"].str(), "2026-09-01");
    EXPECT_EQ(geaendert["erstellt"].str(), "2025-06-15T12:00:00");
    // The tariff copied at creation stays although the booking has moved to another house. The
    // meter reading, booking date and utility mark set directly above are not in the form and must
    // survive too.
    EXPECT_EQ(geaendert["strom_preis"].as_double(), 0.4);
    EXPECT_EQ(geaendert["strom_start"].as_double(), 100.0);
    EXPECT_EQ(geaendert["gebucht_am"].str(), "2025-06-01");
    EXPECT_EQ(geaendert["nk_erledigt"].str(), "x");
    EXPECT_EQ(geaendert["kaution_manuell"].as_int(), 0);
    // An edit replaces the positions by the posted set, so a form without any clears them.
    EXPECT_EQ(anzahl("positionen"), 0);
    EXPECT_EQ(anzahl("bookings"), 1);
}

// Compares the same form with and without the tick for the automatic deposit: stored amount,
// manual flag, note and message.
TEST(BuchungFormular, AutomatischeKaution) {
    const Stand s = grundstand();
    Browser b;
    // Ticked: the deposit is worked out (no stays to average: the minimum), and a note says so.
    auto r = b.post("/buchung/neu", mit(formular(s), {{"kaution_auto", "1"}}));
    ASSERT_EQ(r.status, 302);
    // Taken before the second save, after which the newest row is a different one.
    const sql::Row auto_b = gespeichert();
    EXPECT_EQ(auto_b["kaution_manuell"].as_int(), 0);
    EXPECT_NE(auto_b["anzahlung"].as_double(), 300.0);
    const std::string betrag = meldungen(b.get("/buchung/neu").body);
    // rfind with position 0 tests only the beginning, as the calculated amount follows.
    EXPECT_EQ(betrag.rfind("ok: Buchung gespeichert. Kaution automatisch berechnet: ", 0), 0u)
        << betrag;
    // The note names the typed 300,00 even though the column now holds the calculated amount. Only
    // fixed parts of the note are compared.
    EXPECT_TRUE(enthaelt(auto_b["notizen"].str(), ": Kaution/Vorauszahlung automatisch 300,00"));
    EXPECT_TRUE(enthaelt(auto_b["notizen"].str(), "(berechnet)."));

    // Cleared: the typed deposit stays and nothing is noted.
    r = b.post("/buchung/neu", formular(s, "2026-09-01", "2026-09-08"));
    ASSERT_EQ(r.status, 302);
    const sql::Row hand = gespeichert();
    EXPECT_EQ(hand["kaution_manuell"].as_int(), 1);
    EXPECT_EQ(hand["anzahlung"].as_double(), 300.0);
    EXPECT_EQ(hand["notizen"].str(), "");
    EXPECT_EQ(meldungen(b.get("/buchung/neu").body), "ok: Buchung gespeichert.\n");
}

// Checks what an empty form suggests from the query, the house prices and the setting for the
// usual length of stay.
TEST(BuchungFormular, NeuesFormularVorbelegt) {
    leeren();
    // The two houses differ in all prices, so a value on the page shows which house it came from.
    // Without a `house_id`, this first one is used.
    const int64_t erstes = haus("Seeblick", 95, 40, 1.5);
    const int64_t zweites = haus("Dünenhaus", 130, 70, 2);
    Browser b;
    // `dauer` is written to the setting `standard_dauer` before the request; every entry of
    // `teile` must appear on the page.
    struct Fall {
        std::string abfrage, dauer;
        std::vector<std::string> teile;
    };
    // Departure is arrival plus the setting: 1 August plus 7 days is 8 August, and "10,5" is cut
    // to 10, giving 11 August. Empty, 0, infinite or far too large values fall back to 7. A
    // departure in the query wins over the calculation. An unreadable arrival is shown as typed
    // and leaves the departure empty. An unknown house gives a nightly price of 0 instead of an
    // error.
    const std::vector<Fall> faelle{
        {"?anreise=2026-08-01", "7", {"value=\"2026-08-08\"", "value=\"95.0\""}},
        {"?anreise=2026-08-01", "", {"value=\"2026-08-08\""}},
        {"?anreise=2026-08-01", "0", {"value=\"2026-08-08\""}},
        {"?anreise=2026-08-01", "10,5", {"value=\"2026-08-11\""}},
        {"?anreise=2026-08-01", "1e30", {"value=\"2026-08-08\""}},
        {"?anreise=2026-08-01", "-inf", {"value=\"2026-08-08\""}},
        {"?anreise=2026-08-01", "3652426", {"value=\"2026-08-08\""}},
        {"?anreise=2026-08-01", "365", {"value=\"2027-08-01\""}},
        {"?anreise=2026-8-1", "7", {"value=\"2026-08-08\""}},
        {"?anreise=morgen", "7", {"value=\"morgen\"", "name=\"abreise\" type=\"date\" value=\"\""}},
        {"?anreise=2026-08-01&abreise=2026-08-03", "7", {"value=\"2026-08-03\""}},
        {"?house_id=" + std::to_string(zweites), "7", {"value=\"130.0\"", "value=\"70.0\""}},
        {"?house_id=999",
         "7",
         {"id=\"preis_nacht\" name=\"preis_nacht\" type=\"number\" "
          "step=\"0.01\" value=\"0\""}},
    };
    for (const auto& f : faelle) {
        kern::einstellung_setzen("standard_dauer", f.dauer);
        const auto r = b.get("/buchung/neu" + f.abfrage);
        ASSERT_EQ(r.status, 200) << f.abfrage;
        for (const auto& t : f.teile) EXPECT_TRUE(enthaelt(r.body, t)) << f.abfrage << " " << t;
    }
    // The last case already uses 7; setting it again keeps the checks below independent of the
    // table.
    kern::einstellung_setzen("standard_dauer", "7");
    // The guest is created while the address is built, so the row exists before the request.
    const auto r = b.get("/buchung/neu?guest_id=" + std::to_string(gast("Eva Ek")));
    EXPECT_TRUE(enthaelt(r.body, "value=\"400.0\""));  // anzahlung_betrag
    EXPECT_TRUE(enthaelt(r.body, "value=\"2\""));
    EXPECT_TRUE(enthaelt(r.body, ">Eva Ek</option>"));
    // The check before this one would also pass for an unselected option; this one proves the
    // choice.
    EXPECT_TRUE(enthaelt(r.body, " selected>Eva Ek</option>")) << "the guest chosen by id text";
    EXPECT_TRUE(enthaelt(r.body, "value=\"" + std::to_string(erstes) + "\" data-preis=\"95.0\""));
    EXPECT_TRUE(enthaelt(r.body, "/gast/neu?next=buchung"));
    // A missing edit address shows the new-booking form.
    EXPECT_EQ(b.get("/buchung/4711/bearbeiten").status, 200);
}

// Calls form_extras() directly instead of going through a page: first the defaults, then single
// settings, then the positions of a refused form.
TEST(BuchungFormular, Formulardaten) {
    leeren();
    const int64_t h = haus("Seeblick");
    // A season is given as month and day without a year and may run across New Year.
    kern::ex("INSERT INTO saisonpreise(house_id, name, von, bis, preis) VALUES(?,?,?,?,?)",
             {h, "Winter", "12-01", "02-28", 80});
    kern::ex("INSERT INTO saisonpreise(house_id, name, von, bis, preis) VALUES(?,?,?,?,?)",
             {h, nullptr, "06-01", "08-31", nullptr});
    auto e = buchungen::form_extras();
    // Counts the keys of the result, so adding or removing one must change this number as well.
    EXPECT_EQ(e.size(), 14u);
    // Without arguments the positions are an empty array, not null.
    EXPECT_EQ(e["positionen"], nlohmann::ordered_json::array());
    EXPECT_EQ(e["vorschlaege"].size(), 10u);
    EXPECT_EQ(e["vorschlaege"][1], "Bettwäsche & Handtücher");
    EXPECT_EQ(e["langzeit_ab"], 28);
    EXPECT_EQ(e["standard_dauer"], 7);
    EXPECT_EQ(e["pers_inkl"], 2);
    EXPECT_EQ(e["zuschlag_tag"], 17.0);
    EXPECT_EQ(e["kind_tag"], 0.0);
    EXPECT_EQ(e["steuer_p"], 7.0);
    EXPECT_EQ(e["steuer_zus"], true);
    EXPECT_EQ(e["frist_anz_tage"], 14);
    EXPECT_EQ(e["frist_rest_tage"], 14);
    EXPECT_EQ(e["heute"], "2025-06-15");
    EXPECT_EQ(e["kaution_auto_an"], true);
    // Keyed by the house id as text. The summer season comes first although it was inserted
    // second, and its missing price and name turn into 0.0 and "".
    EXPECT_EQ(e["saison_js"][std::to_string(h)].dump(),
              R"([["06-01","08-31",0.0,""],["12-01","02-28",80.0,"Winter"]])");

    // `key` and `wert` are the setting to write, `feld` the entry of the result that depends on
    // it.
    struct Fall {
        std::string key, wert, feld;
        nlohmann::ordered_json erwartet;
    };
    // Fallbacks differ by setting. `standard_dauer` returns to 7 for 0, unreadable or extreme
    // values but accepts -3. `personen_inklusive` is cut, not rounded, so "2,9" gives 2, and "nan"
    // gives 0. The deadline days accept whole numbers only: "10,5" becomes 14, not 10. The
    // automatic deposit is off either through the mode or through its own empty switch.
    const std::vector<Fall> faelle{
        {"standard_dauer", "0", "standard_dauer", 7},
        {"standard_dauer", "", "standard_dauer", 7},
        {"standard_dauer", "lang", "standard_dauer", 7},
        {"standard_dauer", "7,5", "standard_dauer", 7},
        {"standard_dauer", "1e30", "standard_dauer", 7},
        {"standard_dauer", "-3652426", "standard_dauer", 7},
        {"standard_dauer", "-3", "standard_dauer", -3},
        {"personen_inklusive", "nan", "pers_inkl", 0},
        {"zuschlag_person_tag", "12,50", "zuschlag_tag", 12.5},
        {"personen_inklusive", "2,9", "pers_inkl", 2},
        {"steuer_auf_zusatzpersonen", "", "steuer_zus", false},
        {"anzahlung_frist_tage", "10", "frist_anz_tage", 10},
        {"anzahlung_frist_tage", "10,5", "frist_anz_tage", 14},
        {"rest_frist_tage", "", "frist_rest_tage", 14},
        {"anzahlung_modus", "anzahlung", "kaution_auto_an", false},
        {"kaution_auto", "", "kaution_auto_an", false},
    };
    for (const auto& f : faelle) {
        // Clears the setting of the previous case. Otherwise the mode "anzahlung" would still be
        // in force in the last case and hide whether the empty switch works.
        leeren();
        kern::einstellung_setzen(f.key, f.wert);
        EXPECT_EQ(buchungen::form_extras()[f.feld], f.erwartet) << f.key << "=" << f.wert;
    }
    // A missing row counts as switched on, whereas the empty text in the table above counts as
    // off.
    kern::ex("DELETE FROM settings WHERE key='steuer_auf_zusatzpersonen'");
    EXPECT_EQ(buchungen::form_extras()["steuer_zus"], true);

    // After a refused save the positions are the posted rows, not the stored ones.
    web::MultiDict f;
    // The blank row with an unreadable price is dropped. The unknown type with price -5 becomes a
    // discount.
    for (const auto& [t, x, p] :
         std::vector<std::array<std::string, 3>>{{"rabatt", "Stammgastrabatt", "20"},
                                                 {"zuschlag", " ", "x"},
                                                 {"quatsch", "Boot", "-5"}}) {
        f.add("pos_typ", t);
        f.add("pos_text", x);
        f.add("pos_menge", "");
        f.add("pos_preis", p);
    }
    // One stored surcharge, passed along so that the result shows which source wins.
    const std::vector<sql::Row> gespeicherte = kern::q("SELECT 'zuschlag' AS typ");
    // `auto` copies the array out of the temporary result; a reference would dangle after this
    // line.
    const auto pos = buchungen::form_extras(&f, &gespeicherte)["positionen"];
    ASSERT_EQ(pos.size(), 2u);
    EXPECT_EQ(pos[0]["text"], "Stammgastrabatt");
    EXPECT_EQ(pos[1]["typ"], "rabatt");
    // The second entry returned keeps its place in the posted form, 2, as the dropped row still
    // counts.
    EXPECT_EQ(pos[1]["sort"], 2);
}
