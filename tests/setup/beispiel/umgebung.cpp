/*
 * Runs the program's modules in one test environment with a pinned date and gives tests its core,
 * its rows and a way back to empty tables. The environment is registered at static initialisation,
 * and A() dereferences it, so A() works only once SetUp has run.
 */
#include "tests/setup/beispiel/umgebung.hpp"

#include <filesystem>

#include "core/datenbank.hpp"
#include "documents/wasserzeichen.hpp"
#include "launcher/zusammenbau.hpp"
#include "tests/hilfe/webserver.hpp"

namespace beispiel_test {

namespace {

struct Umgebung : testhilfe::KernUmgebung {
    Umgebung() : testhilfe::KernUmgebung("beispieldaten", starter::registrierungen()) {}
    void SetUp() override {
        // The date is set before the base starts up, so start-up code already sees 15 January
        // 2025.
        testhilfe::heute_setzen(2025, 1, 15);
        testhilfe::KernUmgebung::SetUp();
    }
    void TearDown() override {
        testhilfe::KernUmgebung::TearDown();
        platform::set_fixed_now(std::nullopt);
    }
};

Umgebung* u = testhilfe::anmelden<Umgebung>();

}  // namespace

kern::Kern& A() {
    return *u->app_kern;
}

std::string zeilen(const std::string& sql) {
    std::string out;
    for (const auto& r : kern::q(sql)) {
        for (size_t i = 0; i < r.size(); ++i)
            out += (i ? "|" : "") + (r[i].is_null() ? std::string("null") : r[i].str());
        out += "\n";
    }
    return out;
}

void leeren() {
    // Triggers go first, so none of them can fire on the deletes below.
    for (const char* t : {"ohne_zaehler", "ohne_anrede", "ohne_flug"})
        kern::ex(std::string("DROP TRIGGER IF EXISTS ") + t);
    for (const char* t : {"documents", "positionen", "teilzahlungen", "blocks", "saisonpreise",
                          "bookings", "guests", "houses", "sqlite_sequence"})
        kern::ex(std::string("DELETE FROM ") + t);
    std::filesystem::remove_all(dokumente::wz_dir());
}

}  // namespace beispiel_test
