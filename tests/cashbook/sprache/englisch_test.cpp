// The real composition: a cash-book message arrives in the interface language.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "launcher/zusammenbau.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

struct Umgebung : testhilfe::WebUmgebungAm {
    // Takes the launcher's full set of registrations instead of the cash book alone, so the
    // translations are in place as in the real program.
    Umgebung()
        : testhilfe::WebUmgebungAm("kasse-englisch", starter::registrierungen(), 2024, 5, 15) {}
};
Umgebung* umgebung = testhilfe::anmelden<Umgebung>();

}  // namespace

TEST(KassenbuchEnglisch, MeldungenAufEnglisch) {
    // Set before the first request, because the messages below are expected in this language.
    kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES('ui_sprache', 'en')");
    testhilfe::Browser b(umgebung->port());
    auto r = b.post("/kasse/einstellungen", {{"kasse_zahlwege", "Bar"}});
    EXPECT_EQ(testhilfe::meldungen(b.get(testhilfe::Browser::ort(r)).body),
              "ok: Cash book settings saved.\n");
    r = b.post("/kasse/neu", {{"betrag", "7"}, {"datum", "2024-05-05"}, {"monatlich", "1"}});
    // The day comes from the posted date and is placed inside the translated sentence.
    EXPECT_EQ(
        testhilfe::meldungen(b.get(testhilfe::Browser::ort(r)).body),
        "ok: Entry saved – will be entered automatically on day 5 of every month from now on.\n");
    const std::string seite = b.get("/kasse").body;
    EXPECT_NE(seite.find(">Cash book<"), std::string::npos);
    EXPECT_NE(seite.find("Standing orders"), std::string::npos);
}
