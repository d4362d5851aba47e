// The guest import through HTTP against the program's own server: upload, preview,
// takeover, and the refusals that must leave an existing preview alone.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/import_datei.hpp"
#include "guests/einrichten.hpp"
#include "guests/gaeste_import_seite.hpp"
#include "guests/import_abgleich.hpp"
#include "language/filter.hpp"
#include "lib/web/server.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/webserver.hpp"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

using testhilfe::lesen;

// Registered before main runs. The server is set up with the language filter and the guests part
// alone, so pages of other parts are not to be expected here.
testhilfe::WebUmgebung* umgebung = testhilfe::anmelden<testhilfe::WebUmgebung>(
    "import-seite", kern::Registrierungen{i18n::einrichten_filter, {gaeste::einrichten}});

// A browser in small: keeps the session cookie, so flashed messages show on the next page.
struct Browser {
    // The port is asked for when a Browser is made, so one can only be made inside a test, once
    // the server is running.
    httplib::Client c{"127.0.0.1", umgebung->port()};
    // Name and value alone, as they go back to the server; empty until the first answer that sets
    // a cookie. Two Browser objects are therefore two separate sessions.
    std::string cookie;

    httplib::Headers kopf() const {
        if (cookie.empty()) return {};
        return {{"Cookie", cookie}};
    }
    // Each request passes its answer through here, so the session follows the latest cookie. "s=1;
    // Path=/" is kept as "s=1"; without a semicolon the whole header is kept. A request that
    // failed has no answer to read and leaves the cookie alone.
    httplib::Result merken(httplib::Result r) {
        if (r && r->has_header("Set-Cookie")) {
            const std::string sc = r->get_header_value("Set-Cookie");
            cookie = sc.substr(0, sc.find(';'));
        }
        return r;
    }
    // The client does not follow redirects by default, so tests see the 302 itself and fetch the
    // next page, with its message, on their own.
    httplib::Result get(const std::string& pfad) { return merken(c.Get(pfad, kopf())); }
    // With name and content both empty no file part is sent, which stands for a form without a
    // chosen file. The field x keeps the form from being empty then.
    httplib::Result hochladen(const std::string& dateiname, const std::string& inhalt) {
        httplib::MultipartFormDataItems teile;
        if (!dateiname.empty() || !inhalt.empty())
            teile.push_back({"datei", inhalt, dateiname, "application/octet-stream"});
        teile.push_back({"x", "1", "", ""});
        // a 50 MB upload on a loaded machine takes longer than the client's 5 s default
        c.set_write_timeout(60);
        c.set_read_timeout(60);
        return merken(c.Post("/gaeste/import", kopf(), teile));
    }
    // Params is a multimap, so "auswahl" can be given once for each ticked row.
    httplib::Result uebernehmen(const httplib::Params& felder) {
        return merken(c.Post("/gaeste/import/uebernehmen", kopf(), felder));
    }
};

// Builds a real workbook and returns its bytes. The library writes to a path, so the file takes a
// detour over the disk; the process id in its name keeps test programs running side by side apart.
// A nullptr leaves its cell out.
std::string arbeitsmappe(const std::vector<std::vector<const char*>>& zeilen) {
    const fs::path pfad = umgebung->daten / ("liste_" + std::to_string(::getpid()) + ".xlsx");
    lxw_workbook* wb = workbook_new(pfad.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Buchungen Haus Nord");
    for (size_t r = 0; r < zeilen.size(); ++r)
        for (size_t c = 0; c < zeilen[r].size(); ++c)
            if (zeilen[r][c])
                worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                       zeilen[r][c], nullptr);
    // Closing is what writes the file and frees the workbook, so it must come before the reading,
    // and ws is not usable afterwards.
    workbook_close(wb);
    std::string bytes = lesen(pfad);
    fs::remove(pfad);
    return bytes;
}

const std::vector<const char*> KOPF{"Mieter", "E-Mail", "Telefon", "Adresse", "Anreise", "Abreise"};

// One row for each outcome of the first test: Anna is known but lacks data, Piet is known and
// complete, Zora is new. Addresses hold a line break between the street and the postcode with
// town.
std::string buchungsliste() {
    return arbeitsmappe({KOPF,
                         {"Anna Müller", "", "+49 170 1234567", "Hauptstr. 5\n12345 Berlin",
                          "01.03.2024", "08.03.2024"},
                         {"Piet van Dam", "piet@example.nl", "", "", "01.05.2024", "08.05.2024"},
                         {"Zora Neu", "zora@example.nl", "", "Dorpsstraat 12\n1234 AB Amsterdam",
                          "01.06.2024", "08.06.2024"}});
}

// The value of the hidden field `name` on a page.
std::string feldwert(const std::string& seite, const std::string& name) {
    // The match needs name and value side by side in this order. The value comes back as it stands
    // in the page, without undoing HTML escapes, and a missing field gives an empty string.
    const std::string marke = "name=\"" + name + "\" value=\"";
    const size_t a = seite.find(marke);
    if (a == std::string::npos) return {};
    const size_t b = a + marke.size();
    return seite.substr(b, seite.find('"', b) - b);
}

// Gives the size of the list if the name is missing, which the ASSERT_LT checks catch before the
// result is used as an index.
size_t position(const json& liste, std::string_view name) {
    for (size_t i = 0; i < liste.size(); ++i)
        if (liste[i]["name"] == name) return i;
    return liste.size();
}

// The tests share one database and one preview file, so each starts by clearing both. With the
// error code a failed removal does not throw.
void register_leeren() {
    kern::ex("DELETE FROM guests");
    std::error_code ec;
    fs::remove(kern::import_datei(), ec);
}

TEST(GaesteImportSeite, UploadPreviewAndTakeoverOfTheTickedRows) {
    register_leeren();
    // Lower case and a double space, and an address the workbook does not have: the match with
    // "Anna Müller" has to come from the name.
    const int64_t anna = kern::ex("INSERT INTO guests(name,email) VALUES('anna  müller','a@x.de')");
    // Here the name differs and the e-mail address has to match despite its spaces and capitals.
    // The other fields are filled, so there is nothing to add.
    const int64_t piet = kern::ex(
        "INSERT INTO guests(name,email,telefon,strasse,plz,ort,land) VALUES("
        "'P. van Dam',' Piet@Example.NL ','+31 6 1','Gracht 1','1234 AB','Gouda',"
        "'Niederlande')");
    Browser b;
    auto leer = b.get("/gaeste/import");
    ASSERT_TRUE(leer);
    EXPECT_EQ(leer->status, 200);
    EXPECT_NE(leer->body.find("name=\"datei\""), std::string::npos);
    EXPECT_EQ(leer->body.find("name=\"auswahl\""), std::string::npos);

    // The ending in capitals and the macro format have to be accepted too.
    auto vorschau = b.hochladen("Buchungen 2024.XLSM", buchungsliste());
    ASSERT_TRUE(vorschau);
    ASSERT_EQ(vorschau->status, 200) << vorschau->body;
    EXPECT_NE(vorschau->body.find("Buchungen 2024.XLSM"), std::string::npos);

    const std::string datei = lesen(kern::import_datei());
    // The form carries an id worked out from the content of the preview file. The takeover can
    // compare it with the file as it is then and so notice a preview that was replaced.
    EXPECT_EQ(feldwert(vorschau->body, "vorschau"), gaeste_import::vorschau_id(datei));
    const json liste = json::parse(datei);
    ASSERT_EQ(liste.size(), 3u);
    // Looked up by name, so the test does not depend on the order of the preview. These positions
    // are also the row numbers the form uses in "auswahl" and "sprache_".
    const size_t pa = position(liste, "Anna Müller"), pp = position(liste, "Piet van Dam"),
                 pz = position(liste, "Zora Neu");
    ASSERT_LT(pa, 3u);
    ASSERT_LT(pp, 3u);
    ASSERT_LT(pz, 3u);
    EXPECT_EQ(liste[pa]["aktion"], "ergaenzen");
    EXPECT_EQ(liste[pa]["bestand_id"], anna);
    EXPECT_EQ(liste[pa]["ergaenzt"], json({"telefon", "strasse", "plz", "ort"}));
    EXPECT_EQ(liste[pp]["aktion"], "vorhanden");
    EXPECT_EQ(liste[pp]["bestand_id"], piet);
    EXPECT_EQ(liste[pz]["aktion"], "neu");
    EXPECT_TRUE(liste[pz]["bestand_id"].is_null());
    for (const size_t p : {pa, pp, pz})
        EXPECT_NE(vorschau->body.find("name=\"sprache_" + std::to_string(p) + "\""),
                  std::string::npos);

    // Anna and Zora ticked, Zora's language changed; Piet left out.
    const httplib::Params felder{{"vorschau", feldwert(vorschau->body, "vorschau")},
                                 {"auswahl", std::to_string(pa)},
                                 {"auswahl", std::to_string(pz)},
                                 {"sprache_" + std::to_string(pz), "en"}};
    auto fertig = b.uebernehmen(felder);
    ASSERT_TRUE(fertig);
    EXPECT_EQ(fertig->status, 302);
    EXPECT_EQ(fertig->get_header_value("Location"), "/gaeste");
    EXPECT_FALSE(fs::exists(kern::import_datei()));
    // The message was stored in the session by the takeover and shows on the next page read with
    // the same cookie.
    auto seite = b.get("/gaeste/import");
    EXPECT_NE(seite->body.find("Import abgeschlossen: 1 neue Gäste angelegt, 1 vorhandene Gäste "
                               "ergänzt."),
              std::string::npos);

    const auto a = kern::q1("SELECT * FROM guests WHERE id=?", {anna});
    // Filling up only touches empty fields: her name keeps its spelling and her address stays,
    // while telephone and town come from the workbook.
    EXPECT_EQ((*a)["name"].str(), "anna  müller");
    EXPECT_EQ((*a)["email"].str(), "a@x.de");
    EXPECT_EQ((*a)["telefon"].str(), liste[pa]["telefon"]);
    EXPECT_FALSE((*a)["telefon"].str().empty());
    EXPECT_EQ((*a)["ort"].str(), "Berlin");
    EXPECT_EQ(kern::q1("SELECT telefon FROM guests WHERE id=?", {piet})->operator[](0).str(),
              "+31 6 1");
    const auto z = kern::q1("SELECT * FROM guests WHERE name='Zora Neu'");
    ASSERT_TRUE(z);
    EXPECT_EQ((*z)["sprache"].str(), "en");
    EXPECT_EQ((*z)["land"].str(), liste[pz]["land"]);
    // Two guests from the start and Zora; Anna was extended, not added a second time.
    EXPECT_EQ(kern::q("SELECT id FROM guests").size(), 3u);

    // The same form again meets no preview and changes nothing.
    auto nochmal = b.uebernehmen(felder);
    EXPECT_EQ(nochmal->get_header_value("Location"), "/gaeste/import");
    seite = b.get("/gaeste/import");
    EXPECT_NE(
        seite->body.find("Die Import-Vorschau ist abgelaufen. Bitte die Datei erneut hochladen."),
        std::string::npos);
    EXPECT_EQ(kern::q("SELECT id FROM guests").size(), 3u);
}

// There is one preview file for all sessions, so the second upload takes the place of the first,
// and the first browser still holds the old id.
TEST(GaesteImportSeite, TakeoverRefusesAPreviewReplacedByAnotherUpload) {
    register_leeren();
    Browser erster, zweiter;
    auto alt = erster.hochladen("a.xlsx", buchungsliste());
    ASSERT_EQ(alt->status, 200);
    auto neu = zweiter.hochladen(
        "b.xlsx", arbeitsmappe({KOPF, {"Karl Anders", "", "", "", "01.01.2024", "02.01.2024"}}));
    ASSERT_EQ(neu->status, 200);
    const std::string datei = lesen(kern::import_datei());

    // Row 0 exists in the new list as well. Without the check of the id this form would take over
    // Karl Anders, whom the first browser never saw.
    auto r = erster.uebernehmen(
        {{"vorschau", feldwert(alt->body, "vorschau")}, {"auswahl", "0"}, {"auswahl", "1"}});
    EXPECT_EQ(r->get_header_value("Location"), "/gaeste/import");
    EXPECT_NE(erster.get("/gaeste/import")
                  ->body.find("Die Import-Vorschau ist abgelaufen. Bitte die Datei erneut "
                              "hochladen."),
              std::string::npos);
    // The refusal must not use up the preview, since the second browser still needs it.
    EXPECT_EQ(lesen(kern::import_datei()), datei);
    EXPECT_TRUE(kern::q("SELECT id FROM guests").empty());

    // the second tab still takes its own list over
    r = zweiter.uebernehmen({{"vorschau", feldwert(neu->body, "vorschau")}, {"auswahl", "0"}});
    EXPECT_EQ(r->get_header_value("Location"), "/gaeste");
    EXPECT_EQ(kern::q("SELECT name FROM guests").at(0)["name"].str(), "Karl Anders");
}

TEST(GaesteImportSeite, RefusedUploadsFlashAndKeepThePreview) {
    register_leeren();
    Browser b;
    ASSERT_EQ(b.hochladen("liste.xlsx", buchungsliste())->status, 200);
    // The bytes of a good preview, compared again after each refusal.
    const std::string datei = lesen(kern::import_datei());
    const std::string format =
        "Bitte eine Excel-Datei im Format .xlsx wählen (alte .xls-Dateien vorher in Excel als "
        ".xlsx speichern).";
    struct Fall {
        const char* was;
        // The message is searched for as a part of the page, so one that ends in a colon fits
        // whatever reason follows it.
        std::string name, inhalt, meldung;
    };
    // The .xls case holds a valid workbook, so it must be refused for its name alone. The broken
    // one starts with the signature of a zip file and gets past the name, failing only when it is
    // read. The large one is a single byte over the limit.
    const std::vector<Fall> faelle{
        {"no file chosen", "", "", "Bitte eine Excel-Datei auswählen."},
        {"old format, real workbook inside", "liste.xls", buchungsliste(), format},
        {"csv", "liste.csv", "Mieter;Anreise\n", format},
        {"no workbook", "kaputt.xlsx", "PK\x03\x04 kein zip",
         "Die Datei konnte nicht gelesen werden: "},
        {"over 50 MB", "gross.xlsx", std::string(gaeste_import::MAX_UPLOAD + 1, 'x'),
         "Die Datei konnte nicht gelesen werden: Die Datei ist größer als 50 MB."},
        {"no tenant column", "leer.xlsx", arbeitsmappe({{"Haus", "Preis"}, {"Nord", "100"}}),
         "In der Datei wurde keine Tabelle mit einer Spalte „Mieter“ bzw. „Name“ gefunden."},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        // The same browser sends each case, so its cookie leads to the message of the refusal just
        // made.
        auto r = b.hochladen(f.name, f.inhalt);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 302);
        EXPECT_EQ(r->get_header_value("Location"), "/gaeste/import");
        const std::string seite = b.get("/gaeste/import")->body;
        EXPECT_NE(seite.find("meldung-err"), std::string::npos);
        EXPECT_NE(seite.find(f.meldung), std::string::npos) << seite;
        EXPECT_EQ(lesen(kern::import_datei()), datei);
    }
}

}  // namespace
