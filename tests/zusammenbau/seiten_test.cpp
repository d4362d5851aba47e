// The real composition in-process: every page a GET can reach renders in German, English
// and Dutch without a server error. The list of pages comes from the bound rules, so it
// grows with each subsystem; route variables are filled from a small fixture database.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "launcher/zusammenbau.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/variablen.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "zusammenbau", starter::registrierungen(), 2025, 6, 15);

// One of each record a route can name; gives the value of every route variable.
std::map<std::string, std::string> fixture() {
    const int64_t hid = kern::q1("SELECT MIN(id) FROM houses")->operator[](0).as_int();
    const int64_t gid = kern::ex(
        "INSERT INTO guests(name, email, ort, sprache, geburtstag) "
        "VALUES('Ada Probe', 'ada@example.org', 'Emden', 'nl', '1980-06-20')");
    const int64_t bid = testhilfe::buchung_mit(hid, gid, "2025-06-10", "2025-06-20",
                                               {{"preis_nacht", 100},
                                                {"anzahlung", 200},
                                                {"strom_start", 10},
                                                {"strom_ende", 60},
                                                {"strom_preis", 0.4},
                                                {"notizen", "n"}});
    const int64_t tid = kern::ex(
        "INSERT INTO teilzahlungen(booking_id, art, datum, betrag) "
        "VALUES(?, 'anzahlung', '2025-05-01', 50)",
        {bid});
    const int64_t pid = kern::ex(
        "INSERT INTO positionen(booking_id, typ, text, menge, preis) "
        "VALUES(?, 'zuschlag', 'Hund', 1, 20)",
        {bid});
    const std::string token =
        kern::q1("SELECT value FROM settings WHERE key='ical_token'")->operator[](0).str();
    return {{"hid", std::to_string(hid)},
            {"gid", std::to_string(gid)},
            {"bid", std::to_string(bid)},
            {"tid", std::to_string(tid)},
            {"pid", std::to_string(pid)},
            {"did", "1"},
            {"token", token},
            {"lang", "de"},
            {"art", "rechnung"},
            {"vorlage", "zahlungserinnerung"},
            {"aktion", "test"},
            {"filename", "style.css"}};
}

// The path of a rule with its variables filled in.
std::string pfad(const web::Rule& r, const std::map<std::string, std::string>& werte,
                 const std::string& sprache) {
    std::string p;
    for (const web::Segment& s : r.segments) {
        p += '/';
        for (const web::Piece& teil : s.pieces) {
            if (!teil.variable) {
                p += teil.text;
            } else if (teil.text == "l") {
                p += sprache;  // the language switch stays on the language under test
            } else {
                const auto it = werte.find(teil.text);
                p += it == werte.end() ? "x" : it->second;
            }
        }
    }
    return p.empty() ? "/" : p;
}

}  // namespace

TEST(Zusammenbau, JedeSeiteInJederSprache) {
    const auto werte = fixture();
    const kern::Kern& A = *umgebung->app_kern;
    int geprueft = 0;
    for (const char* sprache : {"de", "en", "nl"}) {
        kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', ?)", {sprache});
        for (const web::Rule& r : A.app.rules().rules()) {
            if (!r.allows("GET") || !A.app.is_bound(r.endpoint)) continue;
            // opens a dialog on the desktop and waits for it; no page
            if (r.endpoint == "ordner_waehlen") continue;
            const std::string p = pfad(r, werte, sprache);
            SCOPED_TRACE(std::string(sprache) + " " + r.endpoint + " " + p);
            testhilfe::Browser b(umgebung->port());
            const httplib::Response antwort = b.get(p);
            EXPECT_GT(antwort.status, 0);
            EXPECT_LT(antwort.status, 500) << antwort.body.substr(0, 400);
            ++geprueft;
        }
    }
    // the lifecycle, the guest pages, the meter page, the data-folder page and more
    EXPECT_GT(geprueft, 3 * 10);
}

// Every rule the running program has registered has its function: no link the table can
// build leads to a page that answers 404 for want of one.
TEST(Zusammenbau, JedeRegelIstGebunden) {
    int regeln = 0;
    for (const web::App* app : {&kern::app, &kern::ical_app})
        for (const web::Rule& r : app->rules().rules()) {
            EXPECT_TRUE(app->is_bound(r.endpoint)) << r.pattern << " " << r.endpoint;
            ++regeln;
        }
    // the table's rules and the ones the cash book, the language switch and the launcher add
    EXPECT_GT(regeln, 80);
}

// The data-folder page offers the sync clients' folders found on this machine.
TEST(Zusammenbau, DatenordnerSeiteBietetCloudOrdnerAn) {
    testhilfe::TempOrdner heim;
    std::filesystem::create_directories(heim.pfad / "Dropbox");
    testhilfe::Variablen v;
    v.setzen("HOME", heim.pfad.string());
    for (const char* var :
         {"APPDATA", "LOCALAPPDATA", "OneDrive", "OneDriveConsumer", "OneDriveCommercial"})
        v.setzen(var, std::nullopt);
    kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', 'de')");
    testhilfe::Browser b(umgebung->port());
    const httplib::Response antwort = b.get("/datenordner");
    EXPECT_EQ(antwort.status, 200);
    EXPECT_NE(antwort.body.find((heim.pfad / "Dropbox").string()), std::string::npos);
}

namespace {

uint32_t le32(const std::string& s, size_t i) {
    const auto b = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[k]));
    };
    return b(i) | b(i + 1) << 8 | b(i + 2) << 16 | b(i + 3) << 24;
}

}  // namespace

TEST(Zusammenbau, FaviconIstDasProgrammsymbol) {
    testhilfe::Browser b(umgebung->port());
    const auto r = b.get("/favicon.ico");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.get_header_value("Content-Type"), "image/x-icon");
    const std::string& s = r.body;
    ASSERT_GT(s.size(), 22u + 24u);
    EXPECT_EQ(s.substr(0, 6), std::string("\0\0\1\0\1\0", 6));  // an icon with one image
    const uint32_t laenge = le32(s, 6 + 8), ab = le32(s, 6 + 12);
    ASSERT_EQ(ab + laenge, s.size());
    const std::string png = s.substr(ab);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x20\0\0\0\x20", 8));  // 32 × 32
}
