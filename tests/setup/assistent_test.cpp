// The setup assistant through HTTP: the page's values, the save with its houses, messages
// and sample data, and the way a fresh installation is led to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "calendar_feeds/oeffentlich.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"
#include "setup/assistent.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/variablen.hpp"
#include "tests/hilfe/zeilen.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Looks a key up in DEFAULT_SETTINGS by walking the pairs. An unknown key gives an empty string,
// so a misspelt key looks the same as a default that is empty.
std::string standard(const std::string& k) {
    for (const auto& [key, v] : kern::DEFAULT_SETTINGS)
        if (key == k) return v;
    return "";
}

// A new installation: the seeded landlord and calendar settings, no houses, setup unfinished.
void frisch() {
    leeren();
    // The defaults are written after leeren(), so they are what the test starts from. They come
    // from the same table the program uses, so a changed default needs no change here.
    for (const char* k : {"vermieter_name", "vermieter_adresse", "vermieter_kontakt", "bank",
                          "kalender_dienst", "kalender_ordner", "einrichtung_fertig"})
        setzen(k, standard(k));
}

// Everything the assistant could change, as text.
std::string stand() {
    std::string out;
    // Sorted by key, so two snapshots differ only when a value differs and not because rows were
    // rewritten in another order.
    for (const auto& r : kern::q("SELECT key, value FROM settings ORDER BY key"))
        out += r[0].str() + "=" + r[1].str() + "\n";
    // SELECT * takes in columns added later without a change here, and the JSON form keeps a null
    // apart from an empty text.
    for (const auto& r : kern::q("SELECT * FROM houses ORDER BY id"))
        out += r.to_json().dump() + "\n";
    return out;
}

// Reads the listed columns of one house as a single text joined by "|". The column list is pasted
// into the SQL, the id is bound. A null is spelled out as "null", so a cleared feed link ("") and
// an unset price ("null") stay distinguishable; a missing house gives "(fehlt)".
std::string spalten(int64_t h, const std::string& s) {
    const auto r = kern::q1("SELECT " + s + " FROM houses WHERE id=?", {h});
    if (!r) return "(fehlt)";
    std::string out;
    for (size_t i = 0; i < r->size(); ++i)
        out += (i ? "|" : "") + ((*r)[i].is_null() ? std::string("null") : (*r)[i].str());
    return out;
}

// Ascending ids put the stored houses before those a save inserts, which is what lets the cases
// address new rows as ids[1] and ids[2].
std::vector<int64_t> haus_ids() {
    std::vector<int64_t> ids;
    for (const auto& r : kern::q("SELECT id FROM houses ORDER BY id")) ids.push_back(r[0].as_int());
    return ids;
}

// A table name cannot be bound as a parameter, so it is concatenated. COUNT(*) yields one row even
// for an empty table, hence the dereference without a check.
int64_t anzahl(const std::string& tabelle) {
    return (*kern::q1("SELECT COUNT(*) FROM " + tabelle))[0].as_int();
}

// The booking is cancelled on purpose: it shows that even a cancelled stay keeps its house from
// being removed and blocks the sample data.
int64_t buchung(int64_t haus) {
    const int64_t g = kern::ex("INSERT INTO guests(name) VALUES('Ada Beispiel')");
    return testhilfe::buchung_anlegen(haus, g, "2025-07-01", "2025-07-08", "storniert");
}

// Posts the assistant's form; the messages of the next page.
struct Assistent {
    testhilfe::Browser b{umgebung().port()};
    httplib::Response antwort;
    // The answer to the POST is kept in antwort so that a test can still check status and redirect
    // target. The GET that follows uses the same browser, because the messages wait in its
    // session, and reading them after each post keeps them from turning up in the next result.
    std::string senden(httplib::Params form) {
        antwort = b.post("/einrichtung", form);
        return testhilfe::meldungen(b.get("/einrichtung").body);
    }
};

// Holds the name Ada, so a form that expects this message must post that name. The line break at
// the end matches the output of meldungen(), which ends each message with one.
const std::string WILLKOMMEN =
    "ok: Fertig eingerichtet – willkommen, Ada! Alle Werte können Sie jederzeit unter "
    "„Einstellungen“ ändern.\n";

}  // namespace

// Calls the context function directly and also fetches the page, with a growing set of cloud
// folders in a temporary home, and checks that neither writes anything.
TEST(Assistent, KontextEinerNeuenInstallation) {
    frisch();
    testhilfe::TempOrdner t;
    const fs::path home = t.pfad / "home";
    fs::create_directories(home);
    testhilfe::Variablen v;
    // The proposal depends on folders found on the machine. HOME and APPDATA point into the
    // temporary folder and the OneDrive variables are removed, so that the cloud folders of
    // whoever runs the test do not change the result.
    v.setzen("HOME", home.string());
    v.setzen("APPDATA", (t.pfad / "app").string());
    for (const char* k : {"OneDriveConsumer", "OneDrive", "OneDriveCommercial"})
        v.setzen(k, std::nullopt);
    // Real values are stored for the three secrets; otherwise the empty strings expected below
    // would prove nothing about their being blanked.
    setzen("smtp_passwort", "geheim1");
    setzen("gast_passwort", "geheim2");
    setzen("ngrok_token", "geheim3");

    // The folders pile up from row to row, since none is removed. The last row therefore runs with
    // OneDrive, My Drive and Dropbox all present and still expects dropbox, so the table also
    // fixes the precedence. Reordering the rows changes what they test.
    const struct {
        std::vector<const char*> ordner;
        const char* dienst;
    } faelle[] = {
        {{}, "lokal"},
        {{"OneDrive"}, "onedrive"},
        {{"My Drive"}, "gdrive"},
        {{"Dropbox"}, "dropbox"},
    };
    for (const auto& f : faelle) {
        for (const char* o : f.ordner) fs::create_directories(home / o);
        // Taken before the context is built and compared after the page was fetched, so one
        // comparison covers both.
        const std::string vorher = stand();
        const json k = einrichtung::assistent_kontext(kern::get_settings(),
                                                      kern::q("SELECT * FROM houses ORDER BY id"),
                                                      kalender_feeds::kalender_infos());
        // The proposed service appears in the returned settings only; the unchanged snapshot below
        // shows that it was not stored.
        EXPECT_EQ(k["s"]["kalender_dienst"], f.dienst);
        EXPECT_EQ(k["neu"], true) << k.dump();
        EXPECT_EQ(k["name_leer"], true);
        for (const char* feld : {"strasse", "ort", "telefon", "email"})
            EXPECT_EQ(k[feld], "") << feld;
        EXPECT_EQ(k["bank"], json::object());
        for (const char* z : {"smtp_passwort", "gast_passwort", "ngrok_token"})
            EXPECT_EQ(k["s"][z], "");
        EXPECT_EQ(k["farben"].size(), 10u);
        EXPECT_EQ(k["max_haeuser"], 10);
        EXPECT_TRUE(k.contains("kal_dienste") && k.contains("kal_unterordner"));
        // the page itself stores nothing either
        EXPECT_EQ(testhilfe::Browser(umgebung().port()).get("/einrichtung").status, 200);
        EXPECT_EQ(stand(), vorher);
    }
    // a stored target is shown as stored
    setzen("kalender_dienst", "programm");
    // The Dropbox folder from the last round still exists, so detection alone would give dropbox
    // here. The result shows that a stored service wins over it.
    EXPECT_EQ(
        einrichtung::assistent_kontext(kern::get_settings(), {},
                                       kalender_feeds::kalender_infos())["s"]["kalender_dienst"],
        "programm");
}

TEST(Assistent, KontextNachDerEinrichtung) {
    // A fixed calendar description replaces the detection. Its two entries name different
    // services, so the dropbox expected further down must come from kal_cloud and not from
    // kal_dienst.
    const json kal = {{"kal_cloud", {{"dropbox", "/d"}}}, {"kal_dienst", "programm"}};
    // The settings are passed by value, so the test can go on editing s step by step whatever the
    // function does with its copy.
    const auto kontext = [&](kern::Einstellungen s) {
        return einrichtung::assistent_kontext(s, {}, kal);
    };
    // The landlord's name is still the seeded one, but setup carries a date: that alone makes the
    // installation count as set up, and the stored data is shown.
    kern::Einstellungen s = {{"einrichtung_fertig", "2025-01-01"},
                             {"vermieter_name", standard("vermieter_name")},
                             {"kalender_dienst", ""},
                             {"vermieter_adresse", "Dorfstr. 3\n12345 Heide\nDeutschland"},
                             {"vermieter_kontakt", "Tel. 0521 778\nada@example.org"},
                             {"bank",
                              "IBAN: DE00 1234\nBIC : GENODE\nKontoinhaber Ada\nBank: Alt\n"
                              "bank:  Volksbank  "}};
    json k = kontext(s);
    EXPECT_FALSE(k["neu"].get<bool>());
    // The first address line becomes the street; the remaining lines are joined with a space, so
    // "12345 Heide" and "Deutschland" end up together in ort.
    EXPECT_EQ(k["strasse"], "Dorfstr. 3");
    EXPECT_EQ(k["ort"], "12345 Heide Deutschland");
    EXPECT_EQ(k["telefon"], "0521 778");
    EXPECT_EQ(k["email"], "ada@example.org");
    // Names before the colon are trimmed and matched without regard to case, so "BIC " and "bank"
    // both count. A repeated name takes the last value, Volksbank instead of Alt, and
    // "Kontoinhaber Ada" has no colon and is dropped.
    EXPECT_EQ(k["bank"], (json{{"iban", "DE00 1234"}, {"bic", "GENODE"}, {"bank", "Volksbank"}}));
    // no proposal once set up
    EXPECT_EQ(k["s"]["kalender_dienst"], "");

    // the older one-line contact, a one-line address, nothing at all
    s["vermieter_kontakt"] = "Tel. 0521 778 · ada@example.org";
    s["vermieter_adresse"] = "Dorfstr. 3";
    k = kontext(s);
    EXPECT_EQ(k["telefon"], "0521 778");
    EXPECT_EQ(k["email"], "ada@example.org");
    EXPECT_EQ(k["strasse"], "Dorfstr. 3");
    EXPECT_EQ(k["ort"], "");
    // "Tel." goes in one pass, as often as it stands there
    s["vermieter_kontakt"] = " Tel. 05 Tel.7 \nada@example.org";
    // Both "Tel." are cut out and the ends trimmed: " Tel. 05 Tel.7 " leaves "05 7".
    EXPECT_EQ(kontext(s)["telefon"], "05 7");
    s["vermieter_kontakt"] = "TTel.el. 05";
    // Cutting "Tel." out of "TTel.el. 05" joins the remains into a new "Tel. 05". It must stay,
    // because the result is not searched again.
    EXPECT_EQ(kontext(s)["telefon"], "Tel. 05");
    // This contact is not read by the next call, which gets an empty map. It serves the last
    // block, where s is passed again.
    s["vermieter_kontakt"] = "ada@example.org";
    k = kontext({});
    EXPECT_TRUE(k["neu"].get<bool>());
    // An absent name does not count as the seeded one, so name_leer is false although the
    // installation is new.
    EXPECT_FALSE(k["name_leer"].get<bool>());
    EXPECT_EQ(k["s"]["kalender_dienst"], "dropbox");
    EXPECT_EQ(k["strasse"], "");

    // a new installation with its own name keeps its data
    s["einrichtung_fertig"] = "";
    s["vermieter_name"] = "Ada";
    k = kontext(s);
    EXPECT_EQ(k["email"], "ada@example.org");
    EXPECT_EQ(k["bank"]["iban"], "DE00 1234");
}

// The count is held between 1 and 10. Surrounding spaces and a plus sign are accepted, but text
// that is not one whole number gives 1 rather than its leading digits: "2.5" and "3 4" both end at
// 1. A number too large for an integer ends at 10, not at 1.
TEST(Assistent, AnzahlDerHaeuser) {
    const std::pair<const char*, int> faelle[] = {
        {"", 1},    {"0", 1},  {"25", 10}, {"2.5", 1}, {"zwei", 1},
        {" 3 ", 3}, {"-2", 1}, {"+4", 4},  {"10", 10}, {"99999999999999999999", 10},
        {"3 4", 1},
    };
    for (const auto& [feld, n] : faelle) EXPECT_EQ(einrichtung::anzahl_haeuser(feld), n) << feld;
}

// The cases run in table order on one database and build on each other, so a later case may expect
// values an earlier one stored. Moving, removing or filtering a case can break those after it.
TEST(Assistent, SpeichernInSchritten) {
    struct Fall {
        const char* name;
        std::function<void()> vorher;
        httplib::Params form;
        std::function<void(const std::string& meldungen)> pruefen;
    };
    // Captured by reference: the ids are not known when the table is built, they are filled in
    // when a case's vorher runs and read in its pruefen or in a later case.
    int64_t h1 = 0, h2 = 0, h3 = 0;
    const auto drei_haeuser = [&] {
        h1 = haus("Eins");
        h2 = haus("Zwei");
        h3 = haus("Drei");
    };
    const Fall faelle[] = {
        {"blank name stores nothing",
         [] { setzen("einrichtung_fertig", ""); },
         {{"vermieter_name", "  "}, {"strasse", "Weg 1"}, {"anzahl_haeuser", "3"}},
         [](const std::string& m) {
             // The form also carries a street and three houses. That none of it was stored is
             // checked in the loop below, by comparing snapshots.
             EXPECT_EQ(m, "err: Bitte mindestens den Namen des Vermieters eintragen.\n");
         }},
        {"blocks in the decided order",
         [] {},
         {{"vermieter_name", " Ada "},
          {"strasse", " Dorfstr. 3 "},
          {"ort", ""},
          {"land", "NL"},
          {"telefon", " 0521 778 "},
          {"email", "ada@example.org"},
          {"iban", " DE00 1 "},
          {"kontoinhaber_zeile", " Kontoinhaber: Ada "}},
         [](const std::string& m) {
             EXPECT_EQ(m, WILLKOMMEN);
             EXPECT_EQ(wert("vermieter_name"), "Ada");
             // The blank town leaves no empty line behind; street and country follow each other
             // directly.
             EXPECT_EQ(wert("vermieter_adresse"), "Dorfstr. 3\nNL");
             // The mail address comes first and the phone gets its "Tel. " prefix, which the
             // context takes off again when it reads the block back.
             EXPECT_EQ(wert("vermieter_kontakt"), "ada@example.org\nTel. 0521 778");
             // The IBAN gets its label on saving, while kontoinhaber_zeile arrives as a complete
             // line and is only trimmed.
             EXPECT_EQ(wert("bank"), "IBAN: DE00 1\nKontoinhaber: Ada");
             EXPECT_EQ(wert("einrichtung_fertig"), "2025-06-15");
         }},
        {"mail alone, bank without IBAN",
         [] {},
         {{"vermieter_name", "Ada"}, {"email", "ada@example.org"}, {"bic", "B"}, {"bank", " N "}},
         [](const std::string&) {
             EXPECT_EQ(wert("vermieter_kontakt"), "ada@example.org");
             EXPECT_EQ(wert("bank"), "BIC: B\nBank: N");
             // The case before stored an address and this form has no address fields. The composed
             // blocks are rebuilt at every save, so missing parts empty them, unlike the plain
             // text fields further down.
             EXPECT_EQ(wert("vermieter_adresse"), "");
         }},
        {"all blank blocks",
         [] {},
         {{"vermieter_name", "Ada"}, {"telefon", "  "}, {"iban", " "}, {"kontoinhaber_zeile", " "}},
         [](const std::string&) {
             EXPECT_EQ(wert("vermieter_kontakt"), "");
             EXPECT_EQ(wert("bank"), "");
         }},
        {"text fields only when posted, ticks, password, backup folder",
         [] {
             // Browsers leave an unticked box out of the form, so absence has to mean off. All
             // three start at "1" to make the switching off visible.
             for (const char* k : {"steuer_auf_zusatzpersonen", "kaution_auto", "mwst_ausweisen"})
                 setzen(k, "1");
             setzen("steuernummer", "alt");
             setzen("fusszeile", "alt");
             setzen("gast_passwort", geheimnisse::passwort_schuetzen("alt"));
             setzen("backup_ordner", "/alt");
             setzen("backup_aktiv", "1");
         },
         {{"vermieter_name", "Ada"},
          {"fusszeile", "  neu  "},
          {"kaution_auto", "on"},
          {"gast_passwort", ""},
          {"backup_ordner", "  "}},
         [](const std::string&) {
             EXPECT_EQ(wert("steuernummer"), "alt");
             EXPECT_EQ(wert("fusszeile"), "neu");
             EXPECT_EQ(wert("steuer_auf_zusatzpersonen"), "");
             EXPECT_EQ(wert("kaution_auto"), "1");
             EXPECT_EQ(wert("mwst_ausweisen"), "");
             // The page shows the password field empty, so an empty field must mean unchanged;
             // otherwise each save from the page would wipe the password.
             EXPECT_EQ(geheimnisse::passwort_lesen(wert("gast_passwort")), "alt");
             // A folder field that is sent but blank clears the path and also switches the backup
             // off.
             EXPECT_EQ(wert("backup_ordner"), "");
             EXPECT_EQ(wert("backup_aktiv"), "");
         }},
        {"new password stored protected, backup on; without the folder field both stay",
         [] {},
         {{"vermieter_name", "Ada"}, {"gast_passwort", "neu pw"}, {"backup_ordner", "/sich"}},
         [](const std::string&) {
             EXPECT_EQ(wert("gast_passwort").rfind("enc1:", 0), 0u);
             EXPECT_EQ(geheimnisse::passwort_lesen(wert("gast_passwort")), "neu pw");
             EXPECT_EQ(wert("backup_aktiv"), "1");
             // A marker that no save writes: were the next case to set the flag again, to "1" or
             // to empty, the "x" would be gone.
             setzen("backup_aktiv", "x");
         }},
        {"no folder field",
         [] {},
         {{"vermieter_name", "Ada"}},
         [](const std::string&) {
             EXPECT_EQ(wert("backup_ordner"), "/sich");
             EXPECT_EQ(wert("backup_aktiv"), "x");
         }},
        {"one stored house, three rows: update and two inserts",
         [&] {
             leeren();
             h1 = haus("Alt");
             // Neither column has a field in the form below, so both must survive the update of
             // this house.
             kern::ex("UPDATE houses SET kurtaxe=2, ical_import_url='http://feed' WHERE id=?",
                      {h1});
         },
         {{"vermieter_name", "Ada"},
          {"anzahl_haeuser", " 3 "},
          {"neu0_name", " Seeblick "},
          {"neu0_farbe", "#A1b2C3"},
          {"neu0_adresse", " Weg 2 "},
          {"neu0_preis_nacht", "95,5"},
          {"neu0_endreinigung", "x"},
          {"neu0_langzeit_art", "woche"},
          {"neu0_langzeit_wert", "70"},
          {"neu0_strom_einkauf", "0,31"},
          {"neu1_farbe", "#zzzzzz"},
          {"neu1_langzeit_art", "rabatt"},
          {"neu1_langzeit_wert", "10"},
          {"neu1_preis_nacht", "100"},
          {"neu1_ical_import_url", " http://neu "},
          {"neu2_farbe", "b45309"}},
         [&](const std::string&) {
             const auto ids = haus_ids();
             ASSERT_EQ(ids.size(), 3u);
             EXPECT_EQ(ids[0], h1);
             // Decimal commas are read (95,5 gives 95.5) and the unreadable cleaning fee becomes
             // 0. The unknown kind "woche" falls back to "tag", where the value 70 is itself the
             // long-stay price.
             EXPECT_EQ(spalten(h1,
                               "name, adresse, preis_nacht, endreinigung, farbe, kurtaxe, "
                               "langzeit_art, langzeit_wert, langzeit_preis, ical_import_url, "
                               "strom_einkauf, wasser_einkauf"),
                       "Seeblick|Weg 2|95.5|0|#A1b2C3|2|tag|70|70|http://feed|0.31|null");
             // A row without a name is called after its position. The invalid colour is replaced
             // by the one for this position, and a discount of 10 percent on 100 gives the
             // long-stay price 90.
             EXPECT_EQ(spalten(ids[1],
                               "name, farbe, kurtaxe, langzeit_art, langzeit_preis, "
                               "ical_import_url"),
                       "Ferienhaus 2|#b45309|0|rabatt|90|http://neu");
             // "b45309" lacks the "#" and is refused. It would have given the second house's
             // colour, so the third position's own colour shows that it was not used.
             EXPECT_EQ(spalten(ids[2], "name, farbe, kurtaxe, langzeit_wert, langzeit_preis"),
                       "Ferienhaus 3|#7c3aed|0|null|null");
         }},
        {"feed link sent empty clears it",
         [] {},
         {{"vermieter_name", "Ada"}, {"anzahl_haeuser", "3"}, {"neu0_ical_import_url", ""}},
         [&](const std::string&) { EXPECT_EQ(spalten(h1, "ical_import_url"), ""); }},
        {"three stored, two rows: the third goes",
         [&] {
             leeren();
             drei_haeuser();
         },
         {{"vermieter_name", "Ada"}, {"anzahl_haeuser", "2"}},
         [&](const std::string& m) {
             EXPECT_EQ(haus_ids(), (std::vector<int64_t>{h1, h2}));
             // Kept houses are updated as well: the form sends no name for the second row, so
             // "Zwei" is replaced by the positional name.
             EXPECT_EQ(spalten(h2, "name"), "Ferienhaus 2");
             EXPECT_EQ(m, WILLKOMMEN);
         }},
        {"three stored, one row: a house with a (cancelled) booking stays",
         [&] {
             leeren();
             drei_haeuser();
             buchung(h3);
         },
         {{"vermieter_name", "Ada"}, {"anzahl_haeuser", "zwei"}},
         [&](const std::string& m) {
             // "zwei" is no number and counts as one row. The second house has no booking and is
             // removed; the third lies beyond the rows too, but its booking holds it and its name
             // stays untouched.
             EXPECT_EQ(haus_ids(), (std::vector<int64_t>{h1, h3}));
             EXPECT_EQ(spalten(h3, "name"), "Drei");
             EXPECT_EQ(m,
                       "err: Nicht entfernt, weil dort schon Buchungen sind: Drei\n" + WILLKOMMEN);
         }},
        {"sample data while bookings exist: nothing added, no message",
         [] {},
         {{"vermieter_name", "Ada"}, {"anzahl_haeuser", "2"}, {"beispieldaten", "1"}},
         [&](const std::string& m) {
             EXPECT_EQ(m, WILLKOMMEN);
             // Guest and booking are left over from the case before, which is why vorher does
             // nothing here.
             EXPECT_EQ(anzahl("guests"), 1);
             EXPECT_EQ(anzahl("bookings"), 1);
         }},
    };
    leeren();
    Assistent a;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        f.vorher();
        // Taken after vorher, so the comparison covers the POST and not the preparation.
        const std::string vorher = stand();
        const std::string m = a.senden(f.form);
        EXPECT_EQ(a.antwort.status, 302);
        // Relies on vermieter_name being in every form of the table; without it find() would
        // return end() and the dereference would be undefined.
        const bool abgelehnt =
            f.form.find("vermieter_name")->second.find_first_not_of(' ') == std::string::npos;
        // Refusal and success both answer 302, so only the target tells them apart.
        EXPECT_EQ(testhilfe::Browser::ort(a.antwort), abgelehnt ? "/einrichtung" : "/");
        if (abgelehnt) {
            EXPECT_EQ(stand(), vorher);
        }
        f.pruefen(m);
    }
}

TEST(Assistent, BeispieldatenAufDenGespeichertenHaeusern) {
    leeren();
    setzen("einrichtung_fertig", "");
    Assistent a;
    const std::string m = a.senden({{"vermieter_name", "Ada"},
                                    {"anzahl_haeuser", "2"},
                                    {"neu0_name", "Seeblick"},
                                    {"neu1_name", "Düne"},
                                    {"beispieldaten", "1"}});
    EXPECT_EQ(m, WILLKOMMEN);
    // Without this check the comparison of booking counts below would also hold for 0 and 0.
    EXPECT_GT(anzahl("bookings"), 0);
    EXPECT_EQ(anzahl("houses"), 2);
    // Finding all bookings under the two posted names shows that the houses were not renamed, as
    // the full sample run would do.
    EXPECT_EQ((*kern::q1("SELECT COUNT(*) FROM bookings b JOIN houses h ON h.id=b.house_id "
                         "WHERE h.name IN ('Seeblick', 'Düne')"))[0]
                  .as_int(),
              anzahl("bookings"));
    // the landlord stays the one just saved, setup is finished with today's date
    EXPECT_EQ(wert("vermieter_name"), "Ada");
    EXPECT_EQ(wert("einrichtung_fertig"), "2025-06-15");
}

TEST(Assistent, ScheiternderBeispiellaufUndFertig) {
    leeren();
    setzen("einrichtung_fertig", "");
    // The save itself writes settings and houses but no guests, so the trigger lets it through and
    // stops only the sample data after it.
    kern::ex(
        "CREATE TRIGGER abbruch BEFORE INSERT ON guests BEGIN SELECT RAISE(ABORT, 'Testabbruch'); "
        "END");
    Assistent a;
    const std::string m =
        a.senden({{"vermieter_name", "Ada"}, {"anzahl_haeuser", "2"}, {"beispieldaten", "1"}});
    kern::ex("DROP TRIGGER abbruch");
    EXPECT_EQ(m.rfind("err: Beispieldaten konnten nicht angelegt werden: ", 0), 0u) << m;
    EXPECT_NE(m.find("Testabbruch"), std::string::npos) << m;
    // Cuts off the first line, the error; what remains must be exactly the welcome, so the failed
    // sample run does not turn the save into a failure.
    EXPECT_EQ(m.substr(m.find('\n') + 1), WILLKOMMEN);
    EXPECT_EQ(wert("einrichtung_fertig"), "2025-06-15");
    EXPECT_EQ(anzahl("bookings"), 0);
}

TEST(Assistent, AbgebrochenesSpeichernLaesstNichtsHalbes) {
    frisch();
    haus("Eins");
    // One house is stored and two are asked for, so the save has to insert the second, and that
    // insert fails while the settings and the first house are also due to change.
    kern::ex("CREATE TRIGGER abbruch BEFORE INSERT ON houses BEGIN SELECT RAISE(ABORT, 'x'); END");
    const std::string vorher = stand();
    Assistent a;
    a.senden({{"vermieter_name", "Ada"}, {"strasse", "Weg 1"}, {"anzahl_haeuser", "2"}});
    kern::ex("DROP TRIGGER abbruch");
    EXPECT_EQ(a.antwort.status, 500);
    // settings and houses go together or not at all; setup stays unfinished
    EXPECT_EQ(stand(), vorher);
    EXPECT_EQ(wert("einrichtung_fertig"), "");
}

TEST(Assistent, NeueInstallationLandetHier) {
    frisch();
    testhilfe::TempOrdner t;
    testhilfe::Variablen v;
    v.setzen("HOME", t.pfad.string());
    testhilfe::Browser b(umgebung().port());
    // The redirect is not followed, so its status and target can be checked.
    auto r = b.get("/");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(testhilfe::Browser::ort(r), "/einrichtung");
    r = b.get("/einrichtung");
    ASSERT_EQ(r.status, 200);
    // The rows count from zero and the page holds all ten from the start, whatever number is
    // selected, so neu9 must be there and neu10 must not.
    EXPECT_NE(r.body.find("name=\"neu9_name\""), std::string::npos);
    EXPECT_EQ(r.body.find("name=\"neu10_name\""), std::string::npos);
    EXPECT_NE(r.body.find("name=\"gast_passwort\" value=\"\""), std::string::npos);
    EXPECT_NE(r.body.find("<option value=\"lokal\" selected"), std::string::npos);
    r = b.post("/einrichtung", {{"vermieter_name", "Ada"}, {"anzahl_haeuser", "2"}});
    EXPECT_EQ(testhilfe::Browser::ort(r), "/");
    r = b.get("/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(testhilfe::meldungen(r.body), WILLKOMMEN);
    // once set up, the page shows what is stored and saves it again, on another day
    r = b.get("/einrichtung");
    EXPECT_NE(r.body.find("value=\"Ada\""), std::string::npos);
    EXPECT_NE(r.body.find("<option value=\"2\" selected"), std::string::npos);
    testhilfe::heute_setzen(2025, 6, 16);
    b.post("/einrichtung", {{"vermieter_name", "Ada"}, {"anzahl_haeuser", "2"}});
    // The pinned day is shared by the tests of this program, and others expect 15 June, so it is
    // put back before the check.
    testhilfe::heute_setzen(2025, 6, 15);
    EXPECT_EQ(wert("einrichtung_fertig"), "2025-06-16");
}
