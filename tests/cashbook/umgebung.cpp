/*
 * Starts one web application for the cash-book tests and gives them a known state and a browser to
 * drive it. The environment is registered during static initialisation, and port() reads from it,
 * so a Browser can be built only once that environment is running. All tests share its database
 * and its date, which is why each begins with leeren() before it adds entries or sends requests.
 */
#include "tests/cashbook/umgebung.hpp"

#include <filesystem>

#include "cashbook/einrichten.hpp"
#include "cashbook/kassenbuch.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/filter.hpp"
#include "tests/hilfe/uhr.hpp"

namespace kassentest {

namespace {

struct Umgebung : testhilfe::WebUmgebungAm {
    Umgebung()
        : testhilfe::WebUmgebungAm(
              "kassenbuch",
              kern::Registrierungen{i18n::einrichten_filter, {kassenbuch::einrichten}}, 2024, 5,
              15) {}
};
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

}  // namespace

int port() {
    return umgebung->port();
}

void leeren() {
    testhilfe::heute_setzen(2024, 5, 15);
    auto con = kern::db();
    // Rows that refer to others go first: payments and items before bookings, bookings before
    // guests and houses.
    con.script(
        "BEGIN; DELETE FROM kasse; DELETE FROM kasse_dauer; DELETE FROM teilzahlungen;"
        " DELETE FROM positionen; DELETE FROM bookings; DELETE FROM guests; DELETE FROM houses;"
        " DELETE FROM settings;");
    kern::einstellungen_vorbelegen(con);
    con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES('steuer_prozent','0')");
    con.execute("INSERT INTO houses(id, name, preis_nacht, endreinigung) VALUES(1,'Möwe',100,50)");
    con.execute("INSERT INTO houses(id, name, preis_nacht, endreinigung) VALUES(2,'Düne',80,40)");
    con.execute("INSERT INTO guests(id, name) VALUES(1,'Jansen')");
    con.commit();
    // Is not handed the connection above, so the reset is committed first. It then adds the cash
    // book's own settings, which the deletion removed.
    kassenbuch::speicher_anlegen();
    std::filesystem::remove_all(kassenbuch::BELEG_DIR);
}

long long eintrag(const std::string& datum, const std::string& typ, double betrag,
                  const std::string& kategorie, const sql::Value& haus, const std::string& zahlweg,
                  const std::string& text) {
    return kern::ex(
        "INSERT INTO kasse(datum,typ,kategorie,betrag,house_id,zahlweg,text) VALUES(?,?,?,?,?,?,?)",
        {datum, typ, kategorie, betrag, haus, zahlweg, text});
}

std::string Browser::folgen(const httplib::Response& r) {
    // Anything but a 302 is reported as text, so a failed request shows up in the comparison.
    if (r.status != 302) return "status " + std::to_string(r.status);
    return testhilfe::meldungen(get(ort(r)).body);
}

std::string Browser::senden(const std::string& pfad, const httplib::Params& felder) {
    return folgen(post(pfad, felder));
}

httplib::Response Browser::mehrteilig(const std::string& pfad, const httplib::Params& felder,
                                      const std::string& dateiname, const std::string& inhalt) {
    httplib::MultipartFormDataItems teile;
    for (const auto& [k, v] : felder) teile.push_back({k, v, "", ""});
    // The receipt part is sent only when a file name is given.
    if (!dateiname.empty()) teile.push_back({"beleg", inhalt, dateiname, "application/pdf"});
    auto r = c.Post(pfad, kopf(), teile);
    merken(r);
    return r ? r.value() : httplib::Response{};
}

}  // namespace kassentest
