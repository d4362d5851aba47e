// Calendar files: names, the folder choice with cloud clients on this PC, and a file run
// that writes only what changed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "calendar_feeds/ical_export.hpp"
#include "calendar_feeds/kalender_dateien_intern.hpp"
#include "calendar_feeds/kalender_freigabe_intern.hpp"
#include "core/einstellungen.hpp"
#include "tests/calendar_feeds/hilfe.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/variablen.hpp"

namespace fs = std::filesystem;
using kalender_test::buchung;
using kalender_test::haus;

namespace {

// Builds a house row by hand, so the naming rules can be tested without a database. Column names
// and values are parallel lists and must keep the same order.
sql::Row haus_zeile(int64_t id, const std::string& name) {
    return sql::Row(
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "name"}),
        {id, name});
}

using Umgebung = testhilfe::Variablen;

// Creates the parent folders first, because ofstream does not. The stream is a temporary, so the
// file is flushed and closed when the statement ends and can be read right after the call.
void schreiben(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

}  // namespace

// Letters are lower-cased, each run of other characters becomes one underscore, and underscores at
// the ends go. "ü" counts as another character, hence strandh_tte_2. If nothing is left, as with
// "Ö", the name is "haus" plus the id.
TEST(Kalenderdateien, Dateinamen) {
    const struct {
        int64_t id;
        const char* name;
        const char* datei;
    } faelle[] = {
        {1, "Haus am See", "haus_am_see.ics"},
        {2, "Strandhütte 2", "strandh_tte_2.ics"},
        {3, " Haus-Nord!", "haus_nord.ics"},
        {7, "", "haus7.ics"},
        {8, "Ö", "haus8.ics"},
        {9, "__A__b__", "a_b.ics"},
        {10, "\u212Aate", "kate.ics"},  // the Kelvin sign lower-cases to "k"
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ical::kalender_dateiname(haus_zeile(f.id, f.name)), f.datei) << f.name;
}

// A name already taken gets the house id appended: house 5 becomes haus_nord_5. House 11 would be
// haus_nord_5 by its own name, finds that taken and becomes haus_nord_5_11. The fallback names
// haus6 and haus9 carry the id already, so they do not clash here.
TEST(Kalenderdateien, GleicherNameUeberschreibtKeinAnderesHaus) {
    const auto namen =
        ical::namen_fuer({haus_zeile(3, "Haus Nord"), haus_zeile(5, "haus-nord"),
                          haus_zeile(6, "Ö"), haus_zeile(9, "Ä"), haus_zeile(11, "Haus Nord 5")});
    EXPECT_EQ(namen.at(3), "haus_nord.ics");
    EXPECT_EQ(namen.at(5), "haus_nord_5.ics");
    EXPECT_EQ(namen.at(6), "haus6.ics");
    EXPECT_EQ(namen.at(9), "haus9.ics");
    // its own name is taken by the second "Haus Nord" already
    EXPECT_EQ(namen.at(11), "haus_nord_5_11.ics");
}

TEST(Kalenderdateien, SchreibtNurWasSichGeaendertHat) {
    kalender_test::leeren();
    testhilfe::Heute heute(2025, 3, 14);
    testhilfe::TempOrdner t;
    // Neither of the two nested folders exists yet, so the first run has to create both.
    const fs::path ordner = t.pfad / "tief" / "kalender";
    kern::einstellung_setzen("kalender_dienst", "ordner");
    // The blanks around the path must be trimmed, which the check of kalender_dir() below shows.
    kern::einstellung_setzen("kalender_ordner", "  " + ordner.string() + " ");
    const int64_t a = haus("Haus A");
    haus("Haus B");
    buchung({a, "2025-04-01", "2025-04-05"});

    EXPECT_EQ(ical::kalender_dir(), ordner.string());
    // The result lists the houses whose file was written, not the houses that have one.
    EXPECT_EQ(ical::kalender_dateien_schreiben(), (std::vector<std::string>{"Haus A", "Haus B"}));
    const fs::path datei = ordner / "haus_a.ics";
    EXPECT_EQ(testhilfe::lesen(datei), ical::build_ical(a));
    const auto zeit = fs::last_write_time(datei);

    // a later run sees only new stamps: nothing is written, the files stay as they were
    testhilfe::Heute morgen(2025, 3, 15);
    // The calendar text now carries the stamp of 15 March while the file holds that of 14 March,
    // so the comparison has to leave the stamps out.
    EXPECT_EQ(ical::kalender_dateien_schreiben(), std::vector<std::string>{});
    EXPECT_EQ(fs::last_write_time(datei), zeit);

    // a stamp edited on disk does not count as a change
    std::string text = testhilfe::lesen(datei);
    // 8 is the length of "DTSTAMP:" and 16 that of a stamp such as 20250314T110000Z, so the text
    // keeps its length and only the stamp changes. House A has one stay, so this is its only
    // stamp.
    const size_t p = text.find("DTSTAMP:") + 8;
    text.replace(p, 16, "19990101T000000Z");
    schreiben(datei, text);
    EXPECT_EQ(ical::kalender_dateien_schreiben(), std::vector<std::string>{});
    EXPECT_EQ(testhilfe::lesen(datei), text);

    // a new stay changes house A only; a deleted file is written anew
    buchung({a, "2025-05-01", "2025-05-03"});
    // House B has no new stay; only the missing file makes it appear in the next result.
    fs::remove(ordner / "haus_b.ics");
    EXPECT_EQ(ical::kalender_dateien_schreiben(), (std::vector<std::string>{"Haus A", "Haus B"}));
    EXPECT_NE(testhilfe::lesen(datei).find("DTSTART;VALUE=DATE:20250501"), std::string::npos);
    EXPECT_TRUE(fs::exists(ordner / "haus_b.ics"));
    // no temporary file is left behind
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 2);
}

TEST(Kalenderdateien, OrdnerNichtAnlegbar) {
    kalender_test::leeren();
    testhilfe::TempOrdner t;
    // A plain file stands where the parent folder should be, so the calendar folder cannot be
    // created. The run must then return an empty list and not throw.
    schreiben(t.pfad / "datei", "kein Ordner");
    kern::einstellung_setzen("kalender_dienst", "ordner");
    kern::einstellung_setzen("kalender_ordner", (t.pfad / "datei" / "kalender").string());
    haus("Haus A");
    EXPECT_EQ(ical::kalender_dateien_schreiben(), std::vector<std::string>{});
}

TEST(Kalenderdateien, ZielMitCloudOrdnern) {
    kalender_test::leeren();
    testhilfe::TempOrdner t;
    const fs::path home = t.pfad / "home", app = t.pfad / "appdata", lokal = t.pfad / "local";
    fs::create_directories(home);
    Umgebung u;
    // Home and application folders point into the temporary folder, so cloud clients installed on
    // the machine running the test cannot influence the result.
    u.setzen("HOME", home.string());
    u.setzen("APPDATA", app.string());
    u.setzen("LOCALAPPDATA", lokal.string());
    for (const char* v : {"OneDriveConsumer", "OneDrive", "OneDriveCommercial"}) u.setzen(v, {});
    const std::string base = (t.pfad / "daten").string();
    const std::string standard = base + "/kalender";
    // Returns the chosen folder together with the service that is really in effect, which can
    // differ from the one in the settings.
    const auto ziel = [&](const std::string& dienst, const std::string& ordner = "") {
        return kalender_freigabe::ziel({{"kalender_dienst", dienst}, {"kalender_ordner", ordner}},
                                       base);
    };
    using Paar = std::pair<std::string, std::string>;

    // no client on this PC
    EXPECT_EQ(
        kalender_freigabe::cloud_ordner(),
        (kalender_freigabe::CloudOrdner{
            {"dropbox", std::nullopt}, {"onedrive", std::nullopt}, {"gdrive", std::nullopt}}));
    // A service without its client falls back to the folder under the data path and reports
    // "programm", and so do an empty key, an unknown key and a blank folder. "lokal" shares that
    // folder but keeps its own key. A relative folder is trimmed and otherwise used as given.
    EXPECT_EQ(ziel("dropbox"), (Paar{standard, "programm"}));
    EXPECT_EQ(ziel(""), (Paar{standard, "programm"}));
    EXPECT_EQ(ziel("lokal"), (Paar{standard, "lokal"}));
    EXPECT_EQ(ziel("irgendwas"), (Paar{standard, "programm"}));
    EXPECT_EQ(ziel("ordner", "   "), (Paar{standard, "programm"}));
    EXPECT_EQ(ziel("ordner", " rel/ordner "), (Paar{"rel/ordner", "ordner"}));

    // Dropbox: the personal path does not exist, the business one does
    const fs::path firma = t.pfad / "Dropbox (Firma)";
    fs::create_directories(firma);
    schreiben(app / "Dropbox" / "info.json",
              "{\"personal\": {\"path\": \"" + (t.pfad / "fehlt").string() +
                  "\"}, \"business\": {\"path\": \"" + firma.string() + "\"}}");
    EXPECT_EQ(kalender_freigabe::dropbox(), firma.string());
    // The key is trimmed too, and the calendars go into a subfolder, not into the root of the
    // cloud folder.
    EXPECT_EQ(ziel(" dropbox "), (Paar{(firma / "Tavelund-Kalender").string(), "dropbox"}));
    // broken info.json under APPDATA: the one under LOCALAPPDATA decides
    const fs::path privat = t.pfad / "Dropbox privat";
    fs::create_directories(privat);
    schreiben(app / "Dropbox" / "info.json", "{kein json");
    schreiben(lokal / "Dropbox" / "info.json",
              "{\"personal\": {\"path\": \"" + privat.string() + "\"}}");
    EXPECT_EQ(kalender_freigabe::dropbox(), privat.string());
    // neither yields a folder: the home folder's Dropbox
    schreiben(lokal / "Dropbox" / "info.json", "\xff\xfe");
    // Both info files are unreadable now and the home folder has no Dropbox yet, so there is no
    // result until the folder is created.
    EXPECT_EQ(kalender_freigabe::dropbox(), std::nullopt);
    fs::create_directories(home / "Dropbox");
    EXPECT_EQ(kalender_freigabe::dropbox(), (home / "Dropbox").string());

    // OneDrive: the first variable that names a folder, in fixed order
    const fs::path od = t.pfad / "od", odc = t.pfad / "odc";
    fs::create_directories(od);
    fs::create_directories(odc);
    // An empty variable is skipped, and so is one naming a missing folder: first OneDrive decides,
    // then, once its path is gone, OneDriveCommercial.
    u.setzen("OneDriveConsumer", "");
    u.setzen("OneDrive", od.string());
    u.setzen("OneDriveCommercial", odc.string());
    EXPECT_EQ(kalender_freigabe::onedrive(), od.string());
    u.setzen("OneDrive", (t.pfad / "fehlt").string());
    EXPECT_EQ(kalender_freigabe::onedrive(), odc.string());

    // Google Drive in the home folder
    EXPECT_EQ(kalender_freigabe::gdrive(), std::nullopt);
    // With both folder names present, "My Drive" wins over "Meine Ablage".
    fs::create_directories(home / "Meine Ablage");
    fs::create_directories(home / "My Drive");
    EXPECT_EQ(kalender_freigabe::gdrive(), (home / "My Drive").string());
    EXPECT_EQ(ziel("gdrive"), (Paar{(home / "My Drive" / "Tavelund-Kalender").string(), "gdrive"}));
}

// Finds the cloud folder that contains the program. Whole path parts are compared, so Dropbox2
// does not count as Dropbox, and ".." is resolved first, so /home/x/Dropbox/../OneDrive/a belongs
// to OneDrive. A trailing slash makes no difference, and the empty gdrive entry matches none of
// these paths.
TEST(Kalenderdateien, ProgrammLiegtIn) {
    const kalender_freigabe::CloudOrdner cloud = {
        {"dropbox", "/home/x/Dropbox"}, {"onedrive", "/home/x/OneDrive/"}, {"gdrive", ""}};
    const struct {
        const char* base;
        std::optional<std::string> dienst;
    } faelle[] = {
        {"/home/x/Dropbox", "dropbox"},
        {"/home/x/Dropbox/Ferien/daten", "dropbox"},
        {"/home/x/Dropbox/../OneDrive/a", "onedrive"},
        {"/home/x/Dropbox2/daten", std::nullopt},
        {"/home/x/dropbox/daten", std::nullopt},  // Linux paths are case-sensitive
        {"/home/x", std::nullopt},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(kalender_freigabe::programm_liegt_in(f.base, cloud), f.dienst) << f.base;
}

TEST(Kalenderdateien, Anleitung) {
    Umgebung u;
    u.setzen("TAVELUND_OHNE_TUNNEL", {});
    EXPECT_NE(kalender_freigabe::anleitung("lokal").find("Tunnel-Link"), std::string::npos);
    u.setzen("TAVELUND_OHNE_TUNNEL", "1");
    // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
    // text begins with these words.
    EXPECT_EQ(
        kalender_freigabe::anleitung("lokal").rfind("Die Datei liegt nur auf diesem PC – ein", 0),
        0u);
    // An unknown key gives an empty text, so the loop below catches a service added to DIENSTE
    // without instructions.
    EXPECT_EQ(kalender_freigabe::anleitung("x"), "");
    for (const auto& [schluessel, label] : kalender_freigabe::DIENSTE)
        EXPECT_NE(kalender_freigabe::anleitung(schluessel), "") << schluessel;
}
