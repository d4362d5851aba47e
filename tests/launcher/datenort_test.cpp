/*
 * Tests where the program keeps its data and how it locks that folder against use from a second
 * PC. A small pointer file below a base folder taken from the environment names the data folder,
 * and a lock file inside the data folder names the PC using it. Each test redirects the
 * environment through Umgebung and works in temporary folders, so the Umgebung object must exist
 * before the first datenort call that reads a variable. The cases are tables that end in either
 * the default or the chosen folder, or in a granted or refused lock.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "launcher/datenort.hpp"
#include "tests/launcher/testprogramm.hpp"

namespace {

namespace fs = std::filesystem;
using testprogramm::lesen;
using testprogramm::schreiben;

// Sets or clears environment variables for one test and restores them afterwards.
struct Umgebung {
    // Values from before the test; an empty optional records that the variable was not set, which
    // differs from being set to "".
    std::map<std::string, std::optional<std::string>> alt;
    void setzen(const std::string& k, const std::optional<std::string>& v) {
        // Saves only on the first change of a variable. A second setzen would otherwise store the
        // test's own value and restore that at the end.
        if (!alt.count(k)) {
            const char* a = std::getenv(k.c_str());
            alt[k] = a ? std::optional<std::string>(a) : std::nullopt;
        }
        if (v) {
            ::setenv(k.c_str(), v->c_str(), 1);
        } else {
            ::unsetenv(k.c_str());
        }
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~Umgebung() {
        for (auto& [k, v] : alt) {
            if (v) {
                ::setenv(k.c_str(), v->c_str(), 1);
            } else {
                ::unsetenv(k.c_str());
            }
        }
    }
};

// Seconds since the epoch from the wall clock, the same scale as "zeit" in the lock file; a steady
// clock could not be compared between PCs.
double jetzt() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(Datenort, ZeigerdateiLiegtUnterDerErstenGesetztenBasis) {
    Umgebung u;
    u.setzen("LOCALAPPDATA", "/l");
    u.setzen("APPDATA", "/a");
    u.setzen("HOME", "/h");
    EXPECT_EQ(datenort::konfig(), fs::path("/l/Merinta/datenordner.txt"));
    // A variable that is set but empty counts as missing, so the search moves on to APPDATA.
    u.setzen("LOCALAPPDATA", "");
    EXPECT_EQ(datenort::konfig(), fs::path("/a/Merinta/datenordner.txt"));
    u.setzen("APPDATA", std::nullopt);
    EXPECT_EQ(datenort::konfig(), fs::path("/h/Merinta/datenordner.txt"));
}

TEST(Datenort, OrdnerAusDemZeiger) {
    testhilfe::TempOrdner t;
    Umgebung u;
    u.setzen("LOCALAPPDATA", t.pfad.string());
    u.setzen("DISPLAY", std::nullopt);
    u.setzen("WAYLAND_DISPLAY", std::nullopt);
    // Deliberately not created here: the first case shows that ordner creates the default folder
    // itself.
    const fs::path standard = t.pfad / "prog" / "daten";
    const fs::path anderer = t.pfad / "wolke";
    fs::create_directories(anderer);
    schreiben(t.pfad / "eine_datei", "x");
    struct Fall {
        const char* name;
        std::optional<std::string> inhalt;
        std::string erwartet;
    };
    // Only a single line naming an existing folder is followed. Trailing line ends are trimmed,
    // but two lines are rejected even though both name a valid folder.
    const Fall faelle[] = {
        {"kein zeiger", std::nullopt, standard.string()},
        {"leer", " \n\t", standard.string()},
        {"mit zeilenende", anderer.string() + "\r\n", anderer.string()},
        {"zwei zeilen", anderer.string() + "\n" + anderer.string(), standard.string()},
        {"fehlt", (t.pfad / "fehlt").string(), standard.string()},
        {"datei statt ordner", (t.pfad / "eine_datei").string(), standard.string()},
    };
    for (const Fall& f : faelle) {
        // Clears the previous case's pointer; otherwise a case without content would read an old
        // one.
        fs::remove_all(t.pfad / "Merinta");
        if (f.inhalt) schreiben(datenort::konfig(), *f.inhalt);
        EXPECT_EQ(datenort::ordner(standard), f.erwartet) << f.name;
        EXPECT_TRUE(fs::is_directory(standard)) << f.name;
        // the pointer is never changed by reading it
        if (f.inhalt) {
            EXPECT_EQ(lesen(datenort::konfig()), *f.inhalt) << f.name;
        }
    }
    fs::remove_all(t.pfad / "Merinta");
    datenort::ordner(standard);
    EXPECT_FALSE(fs::exists(t.pfad / "Merinta")) << "the first start creates no pointer folder";

    datenort::ordner_setzen(anderer.string());
    EXPECT_EQ(lesen(datenort::konfig()), anderer.string());
    EXPECT_EQ(datenort::ordner(standard), anderer.string());
    // Setting an empty path empties the pointer file rather than deleting it, and that leads back
    // to the default folder.
    datenort::ordner_setzen("");
    EXPECT_EQ(lesen(datenort::konfig()), "");
    EXPECT_EQ(datenort::ordner(standard), standard.string());
}

TEST(Datenort, SperreFragtNurBeiFrischerSperreEinesAnderenPCs) {
    const std::string ich = datenort::rechnername();
    const double t = jetzt();
    struct Fall {
        const char* name;
        std::string inhalt;
        const char* antwort;  // unattended answer, nullptr = none
        bool darf;
    };
    auto marke = [](const std::string& pc, double zeit) {
        return nlohmann::json{{"pc", pc}, {"zeit", zeit}}.dump();
    };
    // A lock blocks only if it names another PC and is recent: 179 s is fresh, 181 s is stale, and
    // a time in the future counts as fresh. A time stored as text is still read as a number. An
    // empty PC name, a missing time, broken JSON or a non-object count as no lock. Without an
    // answer, a blocking lock means refusal.
    const Fall faelle[] = {
        {"keine sperre", "", nullptr, true},
        {"anderer pc frisch, keine antwort", marke("anderer", t - 179), nullptr, false},
        {"anderer pc frisch, nein", marke("anderer", t - 10), "nein", false},
        {"anderer pc frisch, ja", marke("anderer", t - 10), "ja", true},
        {"anderer pc in der zukunft", marke("anderer", t + 500), nullptr, false},
        {"anderer pc veraltet", marke("anderer", t - 181), nullptr, true},
        {"eigener pc frisch", marke(ich, t), nullptr, true},
        {"leerer pc", marke("", t), nullptr, true},
        {"ohne zeit", R"({"pc": "anderer"})", nullptr, true},
        {"zeit als text", R"({"pc": "anderer", "zeit": ")" + std::to_string(t) + R"("})", nullptr,
         false},
        {"halb geschrieben", R"({"pc": "and)", nullptr, true},
        {"kein objekt", "[1, 2]", nullptr, true},
    };
    for (const Fall& f : faelle) {
        testhilfe::TempOrdner o;
        Umgebung u;
        u.setzen("DISPLAY", std::nullopt);
        u.setzen("WAYLAND_DISPLAY", std::nullopt);
        u.setzen("TAVELUND_ANTWORT",
                 f.antwort ? std::optional<std::string>(f.antwort) : std::nullopt);
        const fs::path datei = o.pfad / datenort::SPERRE;
        if (!f.inhalt.empty()) schreiben(datei, f.inhalt);
        EXPECT_EQ(datenort::sperre_holen(o.pfad), f.darf) << f.name;
        if (f.darf) {
            const std::string geschrieben = lesen(datei);
            const auto j = nlohmann::json::parse(geschrieben);
            EXPECT_EQ(j["pc"], ich) << f.name;
            EXPECT_NEAR(j["zeit"].get<double>(), jetzt(), 5) << f.name;
            // Compared as raw text because parsing would hide the spacing: the file has a space
            // after each colon, which a plain dump() of the JSON library would not write.
            EXPECT_EQ(geschrieben.rfind("{\"pc\": \"", 0), 0u) << geschrieben;
            EXPECT_NE(geschrieben.find("\", \"zeit\": "), std::string::npos) << geschrieben;
            datenort::sperre_freigeben(o.pfad);
            EXPECT_FALSE(fs::exists(datei)) << f.name;
        } else {
            // A refusal must leave the other PC's lock exactly as it was.
            EXPECT_EQ(lesen(datei), f.inhalt) << f.name;
        }
    }
}

// Releasing checks who holds the lock at that moment, not who took it earlier, so a lock taken
// over by another PC survives.
TEST(Datenort, FreigabeLaesstFremdeSperreStehen) {
    testhilfe::TempOrdner o;
    const fs::path datei = o.pfad / datenort::SPERRE;
    ASSERT_TRUE(datenort::sperre_holen(o.pfad));
    const std::string fremd = R"({"pc": "anderer", "zeit": 1})";
    schreiben(datei, fremd);  // the other PC answered Yes meanwhile
    datenort::sperre_freigeben(o.pfad);
    EXPECT_EQ(lesen(datei), fremd);
}

}  // namespace
