/*
 * Gives each takeover test its own folder and database. SetUp() points the program at the folder
 * and pins the day before init_db() builds the schema; datei() then puts the input files where the
 * program looks for them. wert() and stand() read the outcome back from the database, and
 * TearDown() restores the base path and the real clock.
 */
#pragma once
// A fresh database with the program's schema and a temporary program folder for the
// takeover files, the clock pinned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "core/pfade.hpp"
#include "core/start_db.hpp"
#include "lib/platform/clock.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"

namespace uebernahmetest {

namespace fs = std::filesystem;

struct Umgebung : ::testing::Test {
    testhilfe::TempDaten daten;
    testhilfe::TempOrdner programm;
    // Read while the fixture is constructed, before SetUp() changes it.
    fs::path base_vorher = kern::BASE;

    void SetUp() override {
        kern::BASE = programm.pfad;
        // the key of stored passwords lives here, never in the user's own profile
        ::setenv("LOCALAPPDATA", (programm.pfad / "profil").c_str(), 1);
        // Copies the path, because the function stays in the global kern::A beyond this fixture's
        // life.
        kern::A.schluesselordner = [p = programm.pfad] { return p / "profil" / "Merinta"; };
        kern::A.start_schritte = {};
        testhilfe::heute_setzen(2025, 3, 1);
        kern::init_db();
        // Removes the houses that init_db() brings, so name matching sees only those a test adds.
        kern::ex("DELETE FROM houses");
    }
    void TearDown() override {
        platform::set_fixed_now(std::nullopt);
        kern::A.start_schritte = {};
        kern::BASE = base_vorher;
    }
    void datei(const std::string& name, const std::string& inhalt) const {
        // Binary mode keeps the bytes as given; the temporary stream closes the file at the end of
        // the statement.
        std::ofstream(programm.pfad / name, std::ios::binary) << inhalt;
    }
    static std::string wert(const char* key) {
        const auto r = kern::q1("SELECT value FROM settings WHERE key=?", {key});
        // Tells a missing key from an empty value.
        return r ? (*r)[0].str() : "<fehlt>";
    }
    static void setzen(const char* key, const std::string& v) {
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, v});
    }
    // Guests, bookings and settings as text, to see that nothing changed.
    static std::string stand() {
        std::string s;
        // Sorted by the first column, so equal contents give equal text; changes to houses do not
        // show.
        for (const char* t : {"guests", "bookings", "settings"})
            for (const auto& r : kern::q(std::string("SELECT * FROM ") + t + " ORDER BY 1"))
                s += r.to_json().dump() + "\n";
        return s;
    }
    static int64_t haus(const std::string& name) {
        return kern::ex("INSERT INTO houses(name, preis_nacht, endreinigung) VALUES(?, 80, 40)",
                        {name});
    }
    static int64_t gast(const std::string& name, const std::string& notizen = "",
                        const std::string& email = "") {
        return kern::ex("INSERT INTO guests(name, notizen, email) VALUES(?,?,?)",
                        {name, notizen, email});
    }
};

}  // namespace uebernahmetest
