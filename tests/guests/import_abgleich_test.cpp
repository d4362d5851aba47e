// Matching imported guests against the register, the preview file, and the takeover,
// on a real database file.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/datenbank.hpp"
#include "core/start_db.hpp"
#include "core/transaktion.hpp"
#include "guests/import_abgleich.hpp"
#include "tests/hilfe/testdaten.hpp"

using namespace gaeste_import;
namespace fs = std::filesystem;

namespace {

using Spalten = std::vector<std::pair<std::string, sql::Value>>;

// TempDaten, the base, is constructed before the constructor body runs, so init_db() opens the
// register after the temporary data setup is in place. Declare a Register first in a test, before
// the first call that touches the database.
struct Register : testhilfe::TempDaten {
    Register() { kern::init_db(); }
};

// Builds the INSERT from the given columns and returns the result of kern::ex, which the tests use
// as the new guest's id. Column names go into the SQL text, values are bound as parameters, so a
// nullptr value stores NULL. Columns left out get the table's own default, which the cases about
// the default country depend on.
int64_t gast_anlegen(const Spalten& spalten) {
    std::string namen, fragen;
    sql::Params werte;
    for (const auto& [k, v] : spalten) {
        // The separator is put in front from the second column on: name and email give
        // "name,email" and "?,?". Both strings and werte grow in the same pass, so the n-th
        // placeholder belongs to the n-th name.
        namen += (namen.empty() ? "" : ",") + k;
        fragen += fragen.empty() ? "?" : ",?";
        werte.push_back(v);
    }
    return kern::ex("INSERT INTO guests(" + namen + ") VALUES(" + fragen + ")", werte);
}

// Smallest usable import record: German, one stay, and the other fields as ImportGast initialises
// them.
ImportGast gast(std::string name, std::string email = "") {
    ImportGast g;
    g.name = std::move(name);
    g.email = std::move(email);
    g.sprache = "de";
    g.anzahl = 1;
    return g;
}

// Works on its own copy and returns it, so calls can be nested around gast(). A key outside the
// seven listed here is ignored without an error, so a misspelt key leaves its field empty. The
// e-mail is set through gast() instead.
ImportGast mit(ImportGast g, const std::map<std::string, std::string>& felder) {
    for (const auto& [k, v] : felder) {
        if (k == "telefon") g.telefon = v;
        if (k == "strasse") g.strasse = v;
        if (k == "plz") g.plz = v;
        if (k == "ort") g.ort = v;
        if (k == "land") g.land = v;
        if (k == "notizen") g.notizen = v;
        if (k == "sprache") g.sprache = v;
    }
    return g;
}

using Liste = std::vector<std::string>;

struct Fall {
    const char* was;
    std::vector<Spalten> bestand;  // ids 1, 2, ... in this order
    ImportGast satz;
    // nullopt means that no stored guest may match.
    std::optional<int64_t> bestand_id;
    const char* aktion;
    // Compared as a vector, so the order of the field names counts as well as their presence.
    Liste ergaenzt;
};

TEST(ImportAbgleich, MatchesByNameFirstThenEmailAndListsFillableFields) {
    // A guest with nothing left to fill. The street matters here: it makes "Deutschland" a real
    // country and not a replaceable placeholder.
    const Spalten voll{{"name", "Voll"},       {"email", "voll@x.de"}, {"telefon", "+49 1"},
                       {"strasse", "Weg 1"},   {"plz", "12345"},       {"ort", "Berlin"},
                       {"land", "Deutschland"}};
    const std::vector<Fall> faelle{
        {"letter case, blank runs and compatibility forms of the name",
         {{{"name", "Anna  Müller"}}},
         gast("ＡNNA MÜLLER"),
         1,
         "vorhanden",
         {}},
        {"the name decides before another guest's e-mail",
         {{{"name", "Anna Müller"}}, {{"name", "Bert"}, {"email", "anna@x.de"}}},
         mit(gast("anna müller", "anna@x.de"), {{"ort", "Köln"}}),
         1,
         "ergaenzen",
         {"email", "ort"}},
        {"e-mail stored with capitals and blanks",
         {{{"name", "P. van Dam"}, {"email", "  Piet@Example.NL "}}},
         gast("Piet van Dam", "piet@example.nl"),
         1,
         "vorhanden",
         {}},
        {"empty e-mail never matches guests without e-mail",
         {{{"name", "X"}, {"email", ""}}, {{"name", "Y"}}},
         gast("Neu"),
         std::nullopt,
         "neu",
         {}},
        {"same name key twice: the higher id",
         {{{"name", "Jan Jansen"}}, {{"name", "JAN JANSEN"}}},
         gast("Jan Jansen"),
         2,
         "vorhanden",
         {}},
        {"same e-mail twice: the higher id",
         {{{"name", "A"}, {"email", "j@x.nl"}}, {{"name", "B"}, {"email", "J@x.nl"}}},
         gast("Jan", "j@x.nl"),
         2,
         "vorhanden",
         {}},
        {"telefon of blanks counts as empty",
         {{{"name", "T"}, {"telefon", "   "}}},
         mit(gast("T"), {{"telefon", "+31 6 1"}}),
         1,
         "ergaenzen",
         {"telefon"}},
        {"default country without street is a placeholder",
         {{{"name", "L"}, {"ort", "Utrecht"}}},
         mit(gast("L"), {{"ort", "Utrecht"}, {"land", "Niederlande"}}),
         1,
         "ergaenzen",
         {"land"}},
        {"default country with street is kept",
         {{{"name", "L"}, {"strasse", "Weg 1"}}},
         mit(gast("L"), {{"land", "Niederlande"}}),
         1,
         "vorhanden",
         {}},
        {"imported Deutschland replaces nothing",
         {{{"name", "L"}}},
         mit(gast("L"), {{"land", "Deutschland"}}),
         1,
         "vorhanden",
         {}},
        {"the country word in other letter case is no placeholder",
         {{{"name", "L"}, {"land", "deutschland"}}},
         mit(gast("L"), {{"land", "Niederlande"}}),
         1,
         "vorhanden",
         {}},
        {"empty stored country: listed once at its place",
         {{{"name", "L"}, {"land", ""}}},
         mit(gast("L"), {{"land", "Niederlande"}, {"ort", "Gouda"}, {"strasse", "Markt 1"}}),
         1,
         "ergaenzen",
         {"strasse", "ort", "land"}},
        {"all six fields filled",
         {voll},
         mit(gast("Voll", "neu@x.de"), {{"telefon", "+31 6 2"},
                                        {"strasse", "Gracht 2"},
                                        {"plz", "1234 AB"},
                                        {"ort", "Amsterdam"},
                                        {"land", "Niederlande"}}),
         1,
         "vorhanden",
         {}},
    };
    // One database serves all cases; the loop empties it before each one.
    Register reg;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        kern::ex("DELETE FROM guests");
        // SQLite keeps the last AUTOINCREMENT id in sqlite_sequence even after the rows are gone.
        // Without this line the second case would start at id 2, and its expected id 1 would not
        // exist.
        kern::ex("DELETE FROM sqlite_sequence WHERE name='guests'");
        for (const Spalten& s : f.bestand) gast_anlegen(s);
        // stale values from an earlier matching are replaced
        ImportGast satz = f.satz;
        // No case creates a guest 99, so a leftover id would show up at once. Likewise "plz" is in
        // no expected list.
        satz.bestand_id = 99;
        satz.aktion = "vorhanden";
        satz.ergaenzt = {"plz"};
        std::vector<ImportGast> liste{satz};
        // The matching works in place and returns the same vector, hence the comparison of
        // addresses and not of contents.
        EXPECT_EQ(&import_abgleich(liste), &liste);
        EXPECT_EQ(liste[0].bestand_id, f.bestand_id);
        EXPECT_EQ(liste[0].aktion, f.aktion);
        EXPECT_EQ(liste[0].ergaenzt, f.ergaenzt);
    }
}

// Sends the text through Python's json module and returns what it writes. If Python cannot be
// started or rejects the text, the result is empty, so the comparison in the test fails and is not
// skipped.
std::string python_json_neu(const std::string& text) {
    // The process id keeps test programs running at the same time from using the same file.
    const fs::path p = fs::temp_directory_path() / ("vorschau_" + std::to_string(::getpid()));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(p, std::ios::binary) << text;
    const std::string cmd =
        "/usr/bin/python3 -c 'import json,sys; "
        "sys.stdout.write(json.dumps(json.load(open(sys.argv[1], "
        "encoding=\"utf-8\")), ensure_ascii=False))' " +
        p.string();
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
        ::pclose(f);
    }
    // Comes after pclose, which waits for Python to end, so the file exists for as long as it may
    // be read.
    fs::remove(p);
    return out;
}

TEST(ImportAbgleich, PreviewFileIsOneCompactLineWithTheFifteenKeys) {
    ImportGast g =
        mit(gast("Zoë \"Z\" Back\\slash", "z@x.nl"),
            {{"land", "Niederlande"}, {"notizen", "Aufenthalte: 01.02.2024\nHund\t\x01"}});
    g.sprache_sicher = true;
    g.anzahl = 2;
    g.letzter = "2024-02-01";
    g.aktion = "ergaenzen";
    g.bestand_id = 7;
    g.ergaenzt = {"land"};
    // Has no matching guest, so bestand_id stays unset and must be written as null, and ergaenzt
    // as an empty list.
    ImportGast n = gast("Neu");
    n.aktion = "neu";
    const std::string text = vorschau_text({g, n});
    // Compared byte for byte: key order, the blank after each comma and colon, and lower-case
    // true, false and null are all part of the format.
    EXPECT_EQ(
        text,
        "[{\"name\": \"Zoë \\\"Z\\\" Back\\\\slash\", \"email\": \"z@x.nl\", \"telefon\": \"\", "
        "\"strasse\": \"\", \"plz\": \"\", \"ort\": \"\", \"land\": \"Niederlande\", "
        "\"sprache\": \"de\", \"sprache_sicher\": true, \"notizen\": \"Aufenthalte: "
        "01.02.2024\\nHund\\t\\u0001\", \"anzahl\": 2, \"letzter\": \"2024-02-01\", "
        "\"bestand_id\": 7, \"aktion\": \"ergaenzen\", \"ergaenzt\": [\"land\"]}, "
        "{\"name\": \"Neu\", \"email\": \"\", \"telefon\": \"\", \"strasse\": \"\", "
        "\"plz\": \"\", \"ort\": \"\", \"land\": \"\", \"sprache\": \"de\", "
        "\"sprache_sicher\": false, \"notizen\": \"\", \"anzahl\": 1, \"letzter\": \"\", "
        "\"bestand_id\": null, \"aktion\": \"neu\", \"ergaenzt\": []}]");
    // Python's own writer with the same settings gives the same bytes.
    EXPECT_EQ(python_json_neu(text), text);
    // The id is the SHA-256 digest of the text in lower-case hex; "abc" is the standard's own test
    // value. Any changed byte in the preview text therefore gives another id.
    EXPECT_EQ(vorschau_id("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The register row as the takeover left it.
std::map<std::string, std::string> zeile(int64_t id) {
    std::map<std::string, std::string> m;
    const auto r = kern::q1("SELECT * FROM guests WHERE id=?", {id});
    // A missing row gives an empty map, so a later at() throws and the test fails.
    if (!r) return m;
    // NULL gets its own marker, because the tests must tell a column that was left alone from one
    // that was written as an empty string.
    for (size_t i = 0; i < r->size(); ++i)
        m[r->columns()[i]] = (*r)[i].is_null() ? "<NULL>" : (*r)[i].str();
    return m;
}

TEST(ImportUebernahme, WritesOnlyChosenRecordsAndNeverOverwritesContactData) {
    Register reg;
    // The blanks around the notes are there on purpose: appending has to trim them.
    const int64_t erg = gast_anlegen({{"name", "Eva Ergänzt"},
                                      {"email", "eva@alt.de"},
                                      {"ort", "Hamburg"},
                                      {"notizen", "  Stammgast  "},
                                      {"sprache", "de"}});
    const int64_t vorh = gast_anlegen(
        {{"name", "Vera Vorhanden"}, {"notizen", "Aufenthalte: 2023"}, {"sprache", "de"}});
    // NULL is stored explicitly, so the column's default does not apply.
    const int64_t gleich = gast_anlegen({{"name", "Gerd Gleich"}, {"sprache", nullptr}});
    const int64_t unberuehrt = gast_anlegen({{"name", "Ulf"}});

    // The position in this vector is the record's identity in the takeover: auswahl names it as
    // text, the language callback receives it as a number.
    std::vector<ImportGast> liste{
        // 0: new guest without country
        mit(gast("Nina Neu", "nina@x.nl"), {{"telefon", "+31 6 5"}, {"notizen", "Hund"}}),
        // 1: completes e-mail? no, stored; fills phone and street, appends notes
        mit(gast("EVA ERGÄNZT", "eva@neu.de"), {{"telefon", "+49 40 1"},
                                                {"strasse", "Alster 3"},
                                                {"ort", "Altona"},
                                                {"notizen", "Aufenthalte: 2024"}}),
        // 2: notes already there, language chosen differently: only sprache
        mit(gast("Vera Vorhanden"), {{"notizen", "Aufenthalte: 2023"}, {"sprache", "nl"}}),
        // 3: stored NULL language and "de": nothing to write
        gast("Gerd Gleich"),
        // 4: not chosen
        mit(gast("Ulf"), {{"telefon", "+49 1"}}),
        // 5: language field with an unknown code
        mit(gast("Fritz Fremd"), {{"sprache", "nl"}}),
    };
    import_abgleich(liste);
    // Position 4 is left out. "x", "17" and "-1" fit none of the positions 0 to 5 and must be
    // passed over without an error or a wrong record.
    const std::set<std::string> auswahl{"0", "1", "2", "3", "5", "x", "17", "-1"};
    // An empty entry and a missing one both reach the takeover as an empty string, which leaves
    // the record's own language in force: "de" for 0, "nl" for 2.
    const std::map<size_t, std::string> sprachen{{0, ""}, {2, ""}, {3, "de"}, {5, "fr"}};
    // All writes of the takeover run on the connection of one transaction.
    const Uebernahme z = kern::transaktion([&](sql::Connection& con) {
        return uebernehmen(con, liste, auswahl, [&](size_t p) {
            const auto it = sprachen.find(p);
            return it == sprachen.end() ? std::string() : it->second;
        });
    });
    // Nina and Fritz are inserted. Eva and Vera count as completed; Gerd was chosen but needs no
    // write, so he is in neither count.
    EXPECT_EQ(z.neu, 2);
    EXPECT_EQ(z.ergaenzt, 2);

    const auto nina = kern::q1("SELECT id FROM guests WHERE name='Nina Neu'");
    ASSERT_TRUE(nina);
    const auto n = zeile((*nina)["id"].as_int());
    // Empty and not the column's default: the takeover writes the country explicitly, so an
    // unknown country does not become a German guest.
    EXPECT_EQ(n.at("land"), "");
    EXPECT_EQ(n.at("email"), "nina@x.nl");
    EXPECT_EQ(n.at("telefon"), "+31 6 5");
    EXPECT_EQ(n.at("notizen"), "Hund");
    EXPECT_EQ(n.at("sprache"), "de");

    const auto e = zeile(erg);
    EXPECT_EQ(e.at("name"), "Eva Ergänzt");
    EXPECT_EQ(e.at("email"), "eva@alt.de");
    EXPECT_EQ(e.at("ort"), "Hamburg");
    EXPECT_EQ(e.at("telefon"), "+49 40 1");
    EXPECT_EQ(e.at("strasse"), "Alster 3");
    // Old notes are trimmed, then a blank line, then the imported notes.
    EXPECT_EQ(e.at("notizen"), "Stammgast\n\nAufenthalte: 2024");

    const auto v = zeile(vorh);
    EXPECT_EQ(v.at("sprache"), "nl");
    // The imported notes were already present, so they are not appended a second time.
    EXPECT_EQ(v.at("notizen"), "Aufenthalte: 2023");

    // NULL counts as "de" in the comparison, so choosing "de" changes nothing and the NULL
    // remains.
    EXPECT_EQ(zeile(gleich).at("sprache"), "<NULL>");
    EXPECT_EQ(zeile(unberuehrt).at("telefon"), "<NULL>");
    const auto fritz = kern::q1("SELECT sprache FROM guests WHERE name='Fritz Fremd'");
    ASSERT_TRUE(fritz);
    // The unknown code "fr" ends as "de", not as the "nl" that the record itself carries.
    EXPECT_EQ((*fritz)["sprache"].str(), "de");
    // Four guests created above plus two new ones.
    EXPECT_EQ(kern::q1("SELECT COUNT(*) AS n FROM guests")->operator[]("n").as_int(), 6);
}

TEST(ImportUebernahme, MatchesAgainWhenTheRegisterChangedSinceTheUpload) {
    Register reg;
    const int64_t weg = gast_anlegen({{"name", "Gelöscht"}, {"email", "g@x.de"}});
    std::vector<ImportGast> liste{mit(gast("Hanna Hand", "h@x.de"), {{"ort", "Emden"}}),
                                  gast("Gelöscht", "g@x.de")};
    // Fixes the state at upload: Hanna is new, and the second record points to the guest that is
    // deleted below.
    import_abgleich(liste);
    ASSERT_EQ(liste[0].aktion, "neu");
    ASSERT_EQ(liste[1].bestand_id, weg);

    // entered by hand and deleted between upload and takeover
    const int64_t hand = gast_anlegen({{"name", "hanna  hand"}});
    kern::ex("DELETE FROM guests WHERE id=?", {weg});

    // The list still carries the old results, "neu" and the id of a deleted row. Using them as
    // they are would create Hanna twice and update a row that no longer exists.
    const Uebernahme z = kern::transaktion([&](sql::Connection& con) {
        return uebernehmen(con, liste, {"0", "1"}, [](size_t) { return std::string(); });
    });
    // The roles have swapped: the deleted guest is inserted again, and Hanna completes the row
    // entered by hand.
    EXPECT_EQ(z.neu, 1);
    EXPECT_EQ(z.ergaenzt, 1);
    EXPECT_EQ(zeile(hand).at("ort"), "Emden");
    EXPECT_EQ(zeile(hand).at("email"), "h@x.de");
    // Asks for both spellings, so a second row would be found under either name.
    EXPECT_EQ(kern::q("SELECT id FROM guests WHERE name='hanna  hand' OR name='Hanna Hand'").size(),
              1u);
    EXPECT_EQ(kern::q("SELECT id FROM guests WHERE name='Gelöscht'").size(), 1u);
}

}  // namespace
