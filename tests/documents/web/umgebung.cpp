/*
 * Sets up the web environment shared by the document tests and writes their starting rows straight
 * into the database. The environment is registered once, before the tests run, and its port is
 * what each test browser connects to. A test first empties the tables, then creates a house and a
 * guest, and then a booking that needs both ids. Readings and document rows hang on that booking,
 * and the readers fetch documents back by id.
 */
#include "tests/documents/web/umgebung.hpp"

#include "bookings/einrichten.hpp"
#include "core/app.hpp"
#include "core/einstellungen.hpp"
#include "documents/einrichten.hpp"
#include "guests/einrichten.hpp"
#include "guests/seiten.hpp"
#include "language/filter.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace dokumenttest {

namespace {

testhilfe::WebUmgebungAm* anmelden() {
    auto* u = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
        "dokumente",
        kern::Registrierungen{i18n::einrichten_filter,
                              {gaeste::einrichten, buchungen::einrichten, dokumente::einrichten}},
        2025, 6, 15);
    // as the program serves: cross-site requests are refused
    u->optionen.guard = true;
    return u;
}

// Initialising this variable is what registers the environment; the port is read through it later,
// while tests run.
auto* umgebung = anmelden();

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    // Rows that refer to others go first: documents and part payments carry a booking id, bookings
    // a guest and a house id.
    for (const char* t : {"documents", "teilzahlungen", "positionen", "saisonpreise", "bookings",
                          "guests", "houses", "settings"})
        kern::ex(std::string("DELETE FROM ") + t);
    kern::ex("DELETE FROM sqlite_sequence");  // ids from 1 again
    auto con = kern::db();
    // The settings table was just emptied, so the defaults must be back before the UPDATE below,
    // which would otherwise match no row.
    kern::einstellungen_vorbelegen(con);
    // no tourist tax: the totals stay easy to check by hand
    con.execute("UPDATE settings SET value='0' WHERE key='steuer_prozent'");
    con.commit();
}

int64_t haus(const std::string& name, double preis, double reinigung) {
    return kern::ex("INSERT INTO houses(name, preis_nacht, endreinigung, kurtaxe) VALUES(?,?,?,0)",
                    {name, preis, reinigung});
}

int64_t gast(const std::string& name, const std::string& sprache) {
    return kern::ex("INSERT INTO guests(name, sprache) VALUES(?,?)", {name, sprache});
}

int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab) {
    const int64_t bid = testhilfe::buchung_anlegen(hid, gid, an, ab);
    // The prices are copied into the booking, so a later change to the house row leaves them as
    // they are.
    kern::ex(
        "UPDATE bookings SET erwachsene=2, kinder=0, preis_nacht=(SELECT preis_nacht FROM houses "
        "WHERE id=?), endreinigung=(SELECT endreinigung FROM houses WHERE id=?), kurtaxe=0 "
        "WHERE id=?",
        {hid, hid, bid});
    return bid;
}

// Gives 100 × 0.5 = 50 for electricity and 2 × 5 = 10 for water, 60 together.
void zaehler(int64_t bid) {
    kern::ex(
        "UPDATE bookings SET strom_start=1000, strom_ende=1100, strom_preis=0.5, strom_frei=0, "
        "wasser_start=10, wasser_ende=12, wasser_preis=5, wasser_frei=0 WHERE id=?",
        {bid});
}

int64_t dokument_zeile(int64_t bid, const std::string& art, const std::string& nummer,
                       const std::string& datum, const std::string& daten) {
    return testhilfe::dokument_anlegen(bid, art, nummer, datum, {{"daten", daten}});
}

sql::Row dokument_von(int64_t did) {
    const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {did});
    EXPECT_TRUE(d) << did;
    return d ? *d : sql::Row();
}

json daten_von(int64_t did) {
    return json::parse(dokument_von(did)["daten"].str());
}

int64_t anzahl_dokumente() {
    return (*kern::q1("SELECT COUNT(*) n FROM documents"))["n"].as_int();
}

int64_t dokument_id(const httplib::Response& r) {
    const std::string o = testhilfe::Browser::ort(r);
    const std::string kopf = "/dokument/";
    // A redirect to another page gives 0, which is no document id. Otherwise the number is read up
    // to the first character that is not a digit, so "/dokument/12?x" gives 12.
    if (o.rfind(kopf, 0) != 0) return 0;
    return std::stoll(o.substr(kopf.size()));
}

}  // namespace dokumenttest
