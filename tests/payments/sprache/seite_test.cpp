// The payments page in the interface language on the real composition: rows kept from an
// earlier view follow a change of language.
#include <gtest/gtest.h>

#include <string>

#include "core/datenbank.hpp"
#include "launcher/zusammenbau.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/hilfe/zeilen.hpp"

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "zahlungen-sprache", starter::registrierungen(), 2025, 6, 15);

// How often `teil` stands in `s`.
size_t anzahl(const std::string& s, const std::string& teil) {
    size_t n = 0;
    for (size_t p = s.find(teil); p != std::string::npos; p = s.find(teil, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(ZahlungenSprache, ZeilenFolgenDerSprache) {
    const int64_t haus = testhilfe::haus_anlegen();
    const int64_t gast = testhilfe::gast_anlegen("Jansen");
    // one recent stay with its rest open, one long past and paid
    testhilfe::buchung_mit(haus, gast, "2025-07-01", "2025-07-05",
                           {{"rest_frist", "2025-06-30"}, {"preis_nacht", 100.0}});
    testhilfe::buchung_mit(haus, gast, "2023-07-01", "2023-07-05",
                           {{"rest_bezahlt", "2023-06-01"}});
    testhilfe::Browser b(umgebung->port());
    const struct {
        const char* sprache;
        const char* erfassen;  // the button of an open item
        const char* oeffnen;   // the button of a paid item
    } faelle[] = {{"de", "Zahlung erfassen", "Wieder öffnen"},
                  {"en", "Record payment", "Reopen"},
                  {"de", "Zahlung erfassen", "Wieder öffnen"}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.sprache);
        kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', ?)",
                 {f.sprache});
        for (int mal = 0; mal < 2; ++mal) {  // the second view takes the kept rows
            const std::string fenster = b.get("/zahlungen").body;
            EXPECT_EQ(anzahl(fenster, f.erfassen), 1u);
            const std::string alle = b.get("/zahlungen?alle=1").body;
            EXPECT_EQ(anzahl(alle, f.erfassen), 1u);
            EXPECT_EQ(anzahl(alle, f.oeffnen), 1u);
        }
    }
}
