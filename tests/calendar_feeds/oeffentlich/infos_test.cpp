// Public feed addresses per house and the calendar-folder facts of the settings pages.
#include <gtest/gtest.h>

#include <filesystem>

#include "calendar_feeds/kalender_freigabe.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/pfade.hpp"
#include "tests/calendar_feeds/oeffentlich/umgebung.hpp"
#include "tests/hilfe/variablen.hpp"

namespace fs = std::filesystem;
using oeffentlich_test::haus;

namespace {

// Checks what the settings pages derive from stored settings: the public address of each house's
// feed, and the facts about the calendar folder with its matching instructions. Both tests empty
// the database first and write settings before each query, because the results are computed from
// the current state. The second also redirects the home folder, environment variables and the
// global data folder, since cloud folders are detected from these.
TEST(Oeffentlich, LinksJeHaus) {
    oeffentlich_test::leeren();
    const int64_t a = haus("Haus A"), b = haus("Haus B");
    const std::string token = kern::einstellung(kern::get_settings(), "ical_token");
    ASSERT_FALSE(token.empty());
    // The last value consists of spaces and slashes alone and is empty once these are stripped.
    // Without a domain there are no links at all, not links with an empty host.
    for (const char* leer : {"", "   ", " / // "}) {
        kern::einstellung_setzen("ngrok_domain", leer);
        EXPECT_TRUE(kalender_feeds::oeffentliche_links().empty()) << leer;
    }
    // Scheme and host are lowered and the closing slash is dropped, so joining the path gives no
    // double slash.
    kern::einstellung_setzen("ngrok_domain", " HTTPS://Mein-Haus.NGROK.app/ ");
    const auto links = kalender_feeds::oeffentliche_links();
    const std::string vorn = "https://mein-haus.ngrok.app/ical/";
    EXPECT_EQ(links, (std::map<int64_t, std::string>{
                         {a, vorn + std::to_string(a) + "/" + token + ".ics"},
                         {b, vorn + std::to_string(b) + "/" + token + ".ics"}}));
    // a house added later shares the token
    const int64_t c = haus("Haus C");
    EXPECT_EQ(kalender_feeds::oeffentliche_links().at(c),
              vorn + std::to_string(c) + "/" + token + ".ics");
}

// Starts with no cloud folder present, then puts the data folder inside a Dropbox folder and goes
// through the services.
TEST(Oeffentlich, KalenderInfos) {
    oeffentlich_test::leeren();
    testhilfe::TempOrdner t;
    const fs::path home = t.pfad / "home";
    fs::create_directories(home);
    testhilfe::Variablen v;
    // Points to an empty folder, so that cloud folders on the machine running the test are not
    // found. The variables unset below could lead to them as well.
    v.setzen("HOME", home.string());
    for (const char* n : {"APPDATA", "LOCALAPPDATA", "OneDriveConsumer", "OneDrive",
                          "OneDriveCommercial", "TAVELUND_OHNE_TUNNEL"})
        v.setzen(n, std::nullopt);
    const fs::path daten_vorher = kern::DATEN_DIR;
    const std::string standard = (kern::DATEN_DIR / "kalender").string();
    // Writes both settings on each call, so a folder from one case cannot leak into the next.
    const auto infos = [](const std::string& dienst, const std::string& ordner = "") {
        kern::einstellung_setzen("kalender_dienst", dienst);
        kern::einstellung_setzen("kalender_ordner", ordner);
        return kalender_feeds::kalender_infos();
    };
    using kalender_freigabe::anleitung;

    // no cloud client: the data folder's calendar folder
    const auto i = infos("");
    std::vector<std::string> schluessel;
    for (const auto& [k, _] : i.items()) schluessel.push_back(k);
    // The order of the keys is part of the check; a JSON object sorted by name would begin with
    // kal_anleitung.
    EXPECT_EQ(schluessel, (std::vector<std::string>{"kal_cloud", "kal_dienst", "kal_ordner",
                                                    "kal_dienste", "kal_prog_cloud", "kal_base",
                                                    "kal_anleitung", "kal_unterordner"}));
    EXPECT_EQ(i["kal_cloud"].dump(), R"({"dropbox":null,"onedrive":null,"gdrive":null})");
    EXPECT_EQ(i["kal_dienst"], "programm");
    EXPECT_EQ(i["kal_ordner"], standard);
    EXPECT_EQ(i["kal_dienste"].dump(),
              R"({"programm":"Programmordner","dropbox":"Dropbox","onedrive":"OneDrive",)"
              R"("gdrive":"Google Drive","ordner":"Anderer Ordner","lokal":"Nur auf diesem PC"})");
    EXPECT_TRUE(i["kal_prog_cloud"].is_null());
    EXPECT_EQ(i["kal_base"], kern::BASE.string());
    EXPECT_EQ(i["kal_anleitung"], anleitung("programm"));
    EXPECT_EQ(i["kal_unterordner"], "Tavelund-Kalender");

    // a data folder inside the Dropbox folder, Google Drive chosen but missing
    const fs::path dropbox = home / "Dropbox";
    // Creating the folder under the redirected home is enough for Dropbox to be detected.
    fs::create_directories(dropbox / "Vermietung");
    kern::DATEN_DIR = dropbox / "Vermietung";
    const std::string im_dropbox = (kern::DATEN_DIR / "kalender").string();
    // Google Drive has no folder here, so choosing it falls back to "programm". The instructions
    // are then those for Dropbox, because the program's calendar folder lies inside it.
    const struct {
        std::string dienst, ordner;
        std::string kal_dienst, kal_ordner, kal_anleitung;
        const char* ohne_tunnel = nullptr;
    } faelle[] = {
        {"gdrive", "", "programm", im_dropbox, anleitung("dropbox")},
        {"", "", "programm", im_dropbox, anleitung("dropbox")},
        {" dropbox ", "", "dropbox", (dropbox / "Tavelund-Kalender").string(),
         anleitung("dropbox")},
        {"ordner", " /srv/web ", "ordner", "/srv/web", anleitung("ordner")},
        {"lokal", "", "lokal", im_dropbox, anleitung("lokal")},
        {"lokal", "", "lokal", im_dropbox, "", "1"},
    };
    for (const auto& f : faelle) {
        // Set or unset on each pass before the query, as the instructions depend on it.
        v.setzen("TAVELUND_OHNE_TUNNEL",
                 f.ohne_tunnel ? std::optional<std::string>(f.ohne_tunnel) : std::nullopt);
        const auto j = infos(f.dienst, f.ordner);
        EXPECT_EQ(j["kal_dienst"], f.kal_dienst) << f.dienst;
        EXPECT_EQ(j["kal_ordner"], f.kal_ordner) << f.dienst;
        // Tells where the data folder lies, so it stays the same whichever service is chosen.
        EXPECT_EQ(j["kal_prog_cloud"], "dropbox");
        EXPECT_EQ(j["kal_cloud"]["dropbox"], dropbox.string());
        if (f.ohne_tunnel) {
            // The expected text is built here and not in the table, whose entries were computed
            // while the variable was unset.
            EXPECT_EQ(j["kal_anleitung"], anleitung("lokal"));
            EXPECT_EQ(j["kal_anleitung"].get<std::string>().find("Tunnel"), std::string::npos);
        } else {
            EXPECT_EQ(j["kal_anleitung"], f.kal_anleitung) << f.dienst;
        }
    }
    // The data folder is global; left changed, it would point later tests into a deleted temporary
    // folder.
    kern::DATEN_DIR = daten_vorher;
}

}  // namespace
