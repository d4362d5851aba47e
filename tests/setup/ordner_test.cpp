// The folder picker with a stand-in zenity on PATH, and its refusal of other callers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "core/kern.hpp"
#include "tests/hilfe/datei.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;
namespace fs = std::filesystem;

namespace {

// A zenity that answers as ZENITY_FALL says and notes its arguments; PATH and DISPLAY
// point to it while the object lives.
struct FalschesZenity {
    // The folder holds both the script and the argument file that the script writes beside itself
    // through dirname "$0", so the two vanish together with the object.
    testhilfe::TempOrdner ordner;
    std::string path_alt, display_alt;
    FalschesZenity() {
        const fs::path z = ordner.pfad / "zenity";
        std::ofstream(z) << "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argumente\"\n"
                            "case \"$ZENITY_FALL\" in\n"
                            "  abbruch) exit 1 ;;\n"
                            "  fehler) echo kaputt >&2; exit 5 ;;\n"
                            "  *) printf '/home/gast/Mein Ordner\\n'; exit 0 ;;\n"
                            "esac\n";
        ::chmod(z.c_str(), 0755);
        // The old values are copied into strings before setenv replaces them. A null from getenv
        // becomes "", since a std::string must not be built from a null pointer.
        path_alt = std::getenv("PATH") ? std::getenv("PATH") : "";
        display_alt = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        ::setenv("PATH", (ordner.pfad.string() + ":" + path_alt).c_str(), 1);
        ::setenv("DISPLAY", ":99", 1);
    }
    ~FalschesZenity() {
        ::setenv("PATH", path_alt.c_str(), 1);
        // An empty saved value stands for "was not set", so DISPLAY is removed again rather than
        // left as an empty variable.
        if (display_alt.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", display_alt.c_str(), 1);
        ::unsetenv("ZENITY_FALL");
    }
    // The script opens the file with ">", so this returns the arguments of the latest call only,
    // one per line.
    std::string argumente() const { return testhilfe::lesen(ordner.pfad / "argumente"); }
};

// Fetches over HTTP from the test server. A body that is not JSON makes parse throw, which fails
// the calling test.
std::pair<int, nlohmann::json> holen(const std::string& pfad) {
    testhilfe::Browser b(umgebung().port());
    const auto r = b.get(pfad);
    return {r.status, nlohmann::json::parse(r.body)};
}

}  // namespace

TEST(OrdnerWaehlen, MitDemDialog) {
    FalschesZenity z;
    // %20 and %C3%A4 must arrive decoded, as a space and an "ä", in the title that zenity gets.
    auto [status, j] = holen("/ordner_waehlen?titel=Sicherung%20w%C3%A4hlen");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(j, (nlohmann::json{{"pfad", "/home/gast/Mein Ordner"}}));
    // The script prints one argument per line, so the title on a single line shows that its space
    // did not split it in two.
    EXPECT_EQ(z.argumente(), "--file-selection\n--directory\n--title=Sicherung wählen\n");

    // A missing title and an empty one both lead to the default title.
    for (const char* pfad : {"/ordner_waehlen", "/ordner_waehlen?titel="}) {
        holen(pfad);
        EXPECT_EQ(z.argumente(), "--file-selection\n--directory\n--title=Ordner auswählen\n");
    }

    ::setenv("ZENITY_FALL", "abbruch", 1);
    // Cancelling is no error: zenity exits with 1 and prints nothing, and the answer is 200 with
    // an empty path. Comparing the whole object also rules out a "fehler" key.
    std::tie(status, j) = holen("/ordner_waehlen");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(j, (nlohmann::json{{"pfad", ""}}));

    ::setenv("ZENITY_FALL", "fehler", 1);
    // Exit code 5 is a real failure, unlike the 1 of a cancel. The test only asks for some error
    // text, not for its wording.
    std::tie(status, j) = holen("/ordner_waehlen");
    EXPECT_EQ(status, 500);
    EXPECT_EQ(j["pfad"], "");
    EXPECT_FALSE(j["fehler"].get<std::string>().empty());
}

TEST(OrdnerWaehlen, OhneDialog) {
    const char* d = std::getenv("DISPLAY");
    const std::string display_alt = d ? d : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    auto [status, j] = holen("/ordner_waehlen");
    EXPECT_EQ(status, 500);
    EXPECT_EQ(j["pfad"], "");
    EXPECT_FALSE(j["fehler"].get<std::string>().empty());
    {
        // a display, but no zenity anywhere
        testhilfe::TempOrdner leer;
        const std::string path_alt = std::getenv("PATH");
        ::setenv("PATH", leer.pfad.c_str(), 1);
        ::setenv("DISPLAY", ":99", 1);
        std::tie(status, j) = holen("/ordner_waehlen");
        ::setenv("PATH", path_alt.c_str(), 1);
        EXPECT_EQ(status, 500);
        EXPECT_FALSE(j["fehler"].get<std::string>().empty());
    }
    if (display_alt.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", display_alt.c_str(), 1);
}

// The requests go straight to the app's handler instead of through a socket, because only then can
// the test choose remote_addr freely.
TEST(OrdnerWaehlen, NurVomEigenenPc) {
    FalschesZenity z;
    for (const char* adresse : {"::ffff:127.0.0.1", "10.0.0.2", "127.0.0.2", ""}) {
        web::Request req;
        req.method = "GET";
        req.path = "/ordner_waehlen";
        req.remote_addr = adresse;
        const web::Response r = kern::A.app.handle(req);
        EXPECT_EQ(r.status, 403) << adresse;
        EXPECT_EQ(nlohmann::json::parse(r.body),
                  (nlohmann::json{{"pfad", ""}, {"fehler", "Nur direkt am PC möglich."}}));
    }
    // No argument file means that zenity was not started for a refused caller. This has to be
    // checked before the loop below, whose accepted calls create the file.
    EXPECT_FALSE(fs::exists(z.ordner.pfad / "argumente"));
    for (const char* adresse : {"127.0.0.1", "::1"}) {
        web::Request req;
        req.method = "GET";
        req.path = "/ordner_waehlen";
        req.remote_addr = adresse;
        EXPECT_EQ(kern::A.app.handle(req).status, 200) << adresse;
    }
}
