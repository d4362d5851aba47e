// The prepared search texts, brought up to date after a change, equal those read anew.
#include "guests/suchbestand.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/datenbank.hpp"
#include "core/pfade.hpp"
#include "tests/hilfe/testdaten.hpp"

using namespace gaeste;

namespace {

// The entries of texte belong to the ids at the same index. Ids are compared with their order, so
// a row brought up to date but put in the wrong place is found too.
void gleiche_liste(const Suchliste& a, const Suchliste& b, const std::string& wo) {
    // These two checks end the function, because the loop below reads both lists with one index
    // and would run past the end of a shorter one. The caller continues with the next list.
    ASSERT_EQ(a.ids, b.ids) << wo;
    ASSERT_EQ(a.texte.size(), b.texte.size()) << wo;
    EXPECT_EQ(a.roh, b.roh) << wo;
    EXPECT_EQ(a.paare, b.paare) << wo;
    for (size_t i = 0; i < a.ids.size(); ++i) {
        const Suchtext& x = a.texte[i];
        const Suchtext& y = b.texte[i];
        EXPECT_EQ(x.text, y.text) << wo << " #" << a.ids[i];
        EXPECT_EQ(x.kurz, y.kurz) << wo << " #" << a.ids[i];
        EXPECT_EQ(x.ziffern, y.ziffern) << wo << " #" << a.ids[i];
    }
}

// The three lists are compared separately because a change in one table can leave another list
// outdated: a guest's name is also part of the texts of their bookings.
void gleich(const Suchbestand& a, const Suchbestand& b, const std::string& wo) {
    gleiche_liste(a.gaeste, b.gaeste, wo + ", Gäste");
    gleiche_liste(a.buchungen, b.buchungen, wo + ", Buchungen");
    gleiche_liste(a.dokumente, b.dokumente, wo + ", Dokumente");
}

// A fresh database for one test; the other tests of the program keep theirs.
struct Datenbank {
    // Members are initialised in the order of declaration, so the paths are saved before daten is
    // set up. Moving these below daten could save paths that are already changed.
    std::filesystem::path vorher_db = kern::DB, vorher_dir = kern::DATEN_DIR;
    testhilfe::TempDaten daten;
    Datenbank() {
        // The schema must be committed here, because the statements of the tests run after this
        // connection has gone and would otherwise find no tables.
        auto con = kern::db();
        con.script(kern::SCHEMA);
        kern::spalten_migrieren(con);
        con.commit();
    }
    // The old paths are put back before daten is destroyed, as members go after the destructor
    // body.
    ~Datenbank() {
        kern::DB = vorher_db;
        kern::DATEN_DIR = vorher_dir;
    }
};

}  // namespace

// After each step the state is obtained in several ways, by comparing rows, by updating a copy and
// by updating the old state itself, and each must equal one read from nothing. The full reading is
// the measure, so a step needs no expected texts of its own.
TEST(Suchbestand, NachJederAenderungWieNeuGelesen) {
    const Datenbank d;
    // The rows hold awkward values on purpose: NULL beside empty text, a number as a note, accents
    // and a gap at guest 4 that is filled later. Booking 6 names house 9, which does not exist
    // yet, and document 4 belongs to that booking.
    for (const char* s : {
             "INSERT INTO houses(id, name) VALUES (1, 'Seeblick'), (2, 'Strandhaus')",
             "INSERT INTO guests(id, name, email, telefon, ort, notizen) VALUES "
             "(1, 'Anna Müller', 'anna@example.org', '+49 171 2345678', 'Köln', NULL), "
             "(2, 'Herr und Frau Jan de Vries', NULL, '0031 6 1234567', 'Utrecht', 'Hund'), "
             "(3, 'Björn Weiß', '', NULL, 'Leer', 42), "
             "(5, 'Chloé Martin', 'c@example.org', NULL, NULL, NULL)",
             "INSERT INTO bookings(id, house_id, guest_id, anreise, abreise, status, notizen, "
             "flug_an, micazu_uid, quelle) VALUES "
             "(1, 1, 1, '2025-05-01', '2025-05-08', 'bestaetigt', 'Kinderbett', '', NULL, "
             "'manuell'), "
             "(2, 2, 2, '2025-06-01', '2025-06-08', 'angebot', '', 'KL1775', 'abc', 'excel'), "
             "(3, 1, 3, '2025-07-01', '2025-07-08', 'storniert', NULL, NULL, NULL, NULL), "
             "(4, 2, 5, '2025-08-01', '2025-08-08', 'bestaetigt', 'spät', NULL, NULL, 'manuell'),"
             "(6, 9, 1, '2025-09-01', '2025-09-08', 'bestaetigt', 'ohne Haus', NULL, NULL, '')",
             "INSERT INTO documents(id, booking_id, art, nummer, datum, daten) VALUES "
             "(1, 1, 'rechnung', 'R-2025-001', '2025-05-01', '{}'), "
             "(2, 2, 'angebot', 'A-2025-002', '2025-05-02', '{}'), "
             "(3, 3, 'rechnung', 'R-2025-003', '2025-05-03', '{}'), "
             "(4, 6, 'rechnung', 'R-2025-004', '2025-05-04', '{}')",
         })
        kern::ex(s);

    // Each step is applied to what the steps before left; `nachgetragen`: the changed rows
    // alone are enough to bring the state up to date. A change of a house, or an update of a
    // row that was not listed (it may be a row given a new id), has every row read again.
    struct Schritt {
        // was names the step in failure messages. The sql may hold several statements, with or
        // without a transaction of their own.
        std::string was, sql;
        bool nachgetragen;
    };
    // The expected flag depends on what earlier steps left behind, so inserting or moving a step
    // can change later ones. For example, deleting house 2 takes booking 2 out of the list, and
    // with it document 2. When that document is moved to booking 5 it was not listed before, so
    // everything is read again. Deleting rows needs no full reading, nor does a change that is
    // rolled back.
    const std::vector<Schritt> schritte{
        {"Gast neu", "INSERT INTO guests(id, name, email) VALUES (4, 'Jürgen Groß', 'jg@x.de')",
         true},
        {"Name", "UPDATE guests SET name='Anna Schulz' WHERE id=1", true},
        {"Anrede im Namen", "UPDATE guests SET name='Frau Anna Schulz' WHERE id=1", true},
        {"Notiz", "UPDATE guests SET notizen='Allergie' WHERE id=5", true},
        {"Telefon als Blob", "UPDATE guests SET telefon=CAST('4917012345' AS BLOB) WHERE id=2",
         true},
        {"dieselben Ziffern als Text", "UPDATE guests SET telefon='4917012345' WHERE id=2", true},
        {"E-Mail leer", "UPDATE guests SET email=NULL WHERE id=1", true},
        {"ungültige Bytes", "UPDATE guests SET name=CAST(X'C34D' AS TEXT) || 'eier' WHERE id=5",
         true},
        {"Gast gelöscht", "DELETE FROM guests WHERE id=3", true},
        {"Gast mit alter Nummer neu", "INSERT INTO guests(id, name) VALUES (3, 'Ole Krüger')",
         true},
        {"Haus umbenannt", "UPDATE houses SET name='Dünenhaus' WHERE id=1", false},
        {"Buchung ohne Haus geändert", "UPDATE bookings SET notizen='Terrasse' WHERE id=6", false},
        {"Haus neu", "INSERT INTO houses(id, name) VALUES (9, 'Waldhaus')", false},
        {"Haus gelöscht", "DELETE FROM houses WHERE id=2", false},
        {"Buchung neu",
         "INSERT INTO bookings(id, house_id, guest_id, anreise, abreise, status, notizen) VALUES "
         "(5, 1, 4, '2025-10-01', '2025-10-05', 'angebot', 'Hochstuhl')",
         true},
        {"Buchung anderer Gast", "UPDATE bookings SET guest_id=4 WHERE id=1", true},
        {"Buchung anderes Haus", "UPDATE bookings SET house_id=9 WHERE id=3", true},
        {"Status", "UPDATE bookings SET status='storniert' WHERE id=5", true},
        {"Flug", "UPDATE bookings SET flug_ab='LH 2024' WHERE id=5", true},
        {"Portal", "UPDATE bookings SET micazu_uid='x1' WHERE id=3", true},
        {"Quelle als Zahl", "UPDATE bookings SET quelle=7 WHERE id=5", true},
        {"Buchung gelöscht", "DELETE FROM bookings WHERE id=3", true},
        {"Dokumentnummer", "UPDATE documents SET nummer='R-2025-0099' WHERE id=1", true},
        {"Dokument einer anderen Buchung", "UPDATE documents SET booking_id=5 WHERE id=2", false},
        {"Dokument neu",
         "INSERT INTO documents(id, booking_id, art, nummer, datum, daten) VALUES "
         "(7, 1, 'rechnung', 'R-2025-007', '2025-05-07', '{}')",
         true},
        {"Dokument gelöscht", "DELETE FROM documents WHERE id=4", true},
        {"Gast löschen und neu in einem",
         "BEGIN; DELETE FROM guests WHERE id=5; INSERT INTO guests(id, name) VALUES (5, 'Eva'); "
         "COMMIT",
         true},
        {"verworfen", "BEGIN; UPDATE guests SET name='Nie' WHERE id=4; ROLLBACK", true},
        {"Gast mit neuer Nummer", "UPDATE guests SET id=100 WHERE id=4", false},
        {"Buchungen folgen", "UPDATE bookings SET guest_id=100 WHERE guest_id=4", false},
        {"Nummer einer gelöschten Buchung",
         "BEGIN; DELETE FROM bookings WHERE id=2; UPDATE bookings SET id=2 WHERE id=5; COMMIT",
         false},
        {"drei Tabellen",
         "UPDATE guests SET ort='Emden'; UPDATE bookings SET notizen='neu' WHERE id=1; "
         "UPDATE documents SET nummer='R-1' WHERE id=1",
         true},
        {"alles auf einmal",
         "UPDATE guests SET ort='Leer'; UPDATE bookings SET notizen='alt'; "
         "UPDATE documents SET nummer=nummer || 'x'",
         false},
        // Emptied whole: each row is reported all the same.
        {"alles leer", "DELETE FROM documents; DELETE FROM bookings; DELETE FROM guests", true},
    };
    // The null pointer means there is no earlier state to take rows from.
    Suchbestand alt = suchbestand_lesen(nullptr);
    // Booking 6 is missing because its house does not exist, and document 4 below because its
    // booking is not listed. Later steps rely on both starting out unlisted.
    ASSERT_EQ(alt.buchungen.ids, (std::vector<int64_t>{1, 2, 3, 4}));
    ASSERT_EQ(alt.dokumente.ids, (std::vector<int64_t>{1, 2, 3}));
    for (const auto& [was, sql, nachgetragen] : schritte) {
        kern::db().script(sql);
        const Suchbestand voll = suchbestand_lesen(nullptr);
        // Every row compared, taken over as a copy (while a search still reads the old
        // state).
        gleich(suchbestand_lesen(&alt), voll, was);
        // Passing alt as it is leaves it unchanged. That is needed here because the same old state
        // is updated a second time below, then by moving it.
        const Suchbestand kopiert = suchbestand_aktualisieren(alt);
        gleich(kopiert, voll, was + ", aktualisiert");
        // Equal content alone would not show this: reading everything again also gives the right
        // result, only with more work.
        EXPECT_EQ(kopiert.nur_geaenderte, nachgetragen) << was;
        // Here the old lists may be taken over instead of copied. alt must not be read after this
        // until it is assigned again at the end of the round.
        Suchbestand neu = suchbestand_aktualisieren(std::move(alt));
        gleich(neu, voll, was + ", verschoben");
        // With no change in between, a further update must alter nothing.
        gleich(suchbestand_aktualisieren(neu), neu, was + ", unverändert");
        alt = std::move(neu);
    }
    // Confirms that the last step really emptied the tables, so the comparison there was one of
    // empty lists.
    EXPECT_TRUE(alt.gaeste.ids.empty());
}

// A write through a connection of its own, as another program would make it, makes every
// row be read again.
// A file written anew in place keeps its inode: what was followed for its earlier content must
// not answer for the new one.
TEST(Suchbestand, NeueDateiAmSelbenOrtGiltFuerSich) {
    const Datenbank d;
    // These writes give the program changes to follow in the old file, with row numbers that occur
    // again in the new one: guest 1 exists in both.
    for (int i = 0; i < 6; ++i) kern::ex("INSERT INTO guests(name) VALUES ('Alt')");
    const std::filesystem::path frisch = kern::DATEN_DIR / "frisch.db";
    {
        // The block closes the connection before the file is read as plain bytes, so that its
        // content is complete on disk.
        auto con = sql::Connection::open(frisch);
        con.script(kern::SCHEMA);
        kern::spalten_migrieren(con);
        con.commit();
    }
    {
        std::ifstream in(frisch, std::ios::binary);
        const std::string inhalt((std::istreambuf_iterator<char>(in)), {});
        // Opening with trunc empties the existing file and fills it again, which keeps the inode;
        // renaming frisch over it would not. The temporary stream is closed at the end of the
        // statement, before the next database call.
        std::ofstream(kern::DB, std::ios::binary | std::ios::trunc) << inhalt;
    }
    kern::ex("INSERT INTO houses(id, name) VALUES (1, 'Seeblick')");
    kern::ex("INSERT INTO guests(id, name) VALUES (1, 'Anna Meier')");
    kern::ex(
        "INSERT INTO bookings(id, house_id, guest_id, anreise, abreise) VALUES "
        "(1, 1, 1, '2025-05-01', '2025-05-08')");
    const Suchbestand alt = suchbestand_lesen(nullptr);
    // An ordinary change by this program in the new file. It should be followed like any other,
    // without reading everything again.
    kern::ex("UPDATE guests SET name='Anna Visser' WHERE id=1");
    const Suchbestand neu = suchbestand_aktualisieren(alt);
    EXPECT_TRUE(neu.nur_geaenderte);
    gleich(neu, suchbestand_lesen(nullptr), "neu");
    // The new name is looked for among the bookings, which shows that the changed guest was
    // carried over to the booking that refers to it.
    EXPECT_EQ(neu.buchungen.gefunden(Suchanfrage(such_woerter("visser"))), std::vector<int64_t>{1});
}

TEST(Suchbestand, FremderSchreiberLiestAllesNeu) {
    const Datenbank d;
    kern::ex("INSERT INTO houses(id, name) VALUES (1, 'Seeblick')");
    kern::ex("INSERT INTO guests(id, name) VALUES (1, 'Anna Meier')");
    kern::ex(
        "INSERT INTO bookings(id, house_id, guest_id, anreise, abreise) VALUES "
        "(1, 1, 1, '2025-05-01', '2025-05-08')");
    const Suchbestand alt = suchbestand_lesen(nullptr);
    // Without a recorded stand the full reading expected below could have another cause than the
    // foreign write.
    ASSERT_TRUE(alt.stand);
    // A followed change comes first, so that the update meets both kinds together. Its own list of
    // changes is then not empty but incomplete, and must not be taken for the whole.
    kern::ex("UPDATE guests SET notizen='eigene' WHERE id=1");
    // The same commit seen through the file from a connection not followed.
    auto fremd = sql::Connection::open(kern::DB);
    fremd.execute("UPDATE guests SET name='Anna Schulz' WHERE id=1");
    fremd.commit();
    const Suchbestand neu = suchbestand_aktualisieren(alt);
    // The foreign change cannot be traced to single rows, so every row has to be read.
    EXPECT_FALSE(neu.nur_geaenderte);
    gleich(neu, suchbestand_lesen(nullptr), "fremd");
    const Suchanfrage schulz(such_woerter("schulz"));
    EXPECT_EQ(neu.buchungen.gefunden(schulz), std::vector<int64_t>{1});
    // Changes of this process alone again.
    kern::ex("UPDATE guests SET name='Anna Visser' WHERE id=1");
    // The full reading gave a new starting point. From there the program's own changes are enough
    // again; one foreign write must not make later updates slow for good.
    const Suchbestand danach = suchbestand_aktualisieren(neu);
    EXPECT_TRUE(danach.nur_geaenderte);
    EXPECT_EQ(danach.buchungen.gefunden(Suchanfrage(such_woerter("visser"))),
              std::vector<int64_t>{1});
}
