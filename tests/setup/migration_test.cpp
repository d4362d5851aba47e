// The start-up migration of the setup module and what its registration installs.
#include <gtest/gtest.h>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "lib/text/unicode.hpp"
#include "setup/einrichtung.hpp"
#include "tests/setup/umgebung.hpp"

using namespace einrichtung_test;

namespace {

// The order fixes the parts of the string that migriert() builds, so the expected values below
// depend on it.
const char* const SCHLUESSEL[] = {"einrichtung_fertig", "mwst_ausweisen", "mwst_sonstige",
                                  "portal_name"};

// The landlord's name as shipped. The migration takes any other name as a sign of an installation
// already in use, even one that differs by a trailing space or in case.
std::string platzhalter() {
    for (const auto& [k, v] : kern::DEFAULT_SETTINGS)
        if (k == "vermieter_name") return v;
    return "";
}

// The four keys after one migration, as "fertig|ausweisen|sonstige|portal".
std::string migriert() {
    sql::Connection con = kern::db();
    einrichtung::migrieren(con);
    std::string out;
    // Compares pointers, not texts, which works because `k` is a copy of the array's own element.
    // A key the migration did not create appears as "(fehlt)", which keeps it apart from one that
    // exists but is empty.
    for (const char* k : SCHLUESSEL) out += (k == SCHLUESSEL[0] ? "" : "|") + wert(k);
    return out;
}

}  // namespace

TEST(Migration, Faelle) {
    const std::string neu = platzhalter();
    struct Fall {
        const char* name;
        std::vector<std::pair<std::string, std::optional<std::string>>> settings;
        // `portal_buchung` has an effect only together with `buchung`, since it merely fills the
        // booking's micazu_uid.
        bool buchung = false, portal_buchung = false;
        const char* feed = "";
        std::string erwartet;
    };
    const std::string heute = "2025-06-15 (bestehend)";
    // A new installation gets VAT shown at 19; one in use gets it switched on only if a rate is
    // not zero. "0,0" counts as zero, while " 7,5 " switches it on and is copied with its spaces.
    // An existing key is kept even if empty: with mwst_ausweisen present, a missing mwst_sonstige
    // is not added either. The portal name comes from a linked booking or from a feed address in
    // any case.
    const Fall faelle[] = {
        {"neue Installation", {{"vermieter_name", neu}}, false, false, "", "|1|19|"},
        {"eine Buchung: bestehend, MwSt. wie vor dem Start noch unbekannt",
         {{"vermieter_name", neu}, {"mwst_uebernachtung", "0"}, {"mwst_strom", ""}},
         true,
         false,
         "",
         heute + "||0|"},
        {"eigener Name, nur durch ein Leerzeichen verschieden",
         {{"vermieter_name", neu + " "}},
         false,
         false,
         "",
         heute + "||0|"},
        {"eigener Name in anderer Schreibung",
         {{"vermieter_name", text::to_lower(neu)}},
         false,
         false,
         "",
         heute + "||0|"},
        {"fertig, alle Sätze 0 oder leer",
         {{"einrichtung_fertig", "2024-01-01"},
          {"mwst_uebernachtung", ""},
          {"mwst_strom", "0"},
          {"mwst_wasser", "0,0"}},
         false,
         false,
         "",
         "2024-01-01||0|"},
        {"fertig, Satz mit Komma",
         {{"einrichtung_fertig", "x"},
          {"mwst_uebernachtung", " 7,5 "},
          {"mwst_strom", "0"},
          {"mwst_wasser", "0"}},
         false,
         false,
         "",
         "x|1| 7,5 |"},
        {"ausweisen schon da, auch leer",
         {{"einrichtung_fertig", "x"},
          {"mwst_ausweisen", ""},
          {"mwst_sonstige", "3"},
          {"mwst_uebernachtung", "7"}},
         false,
         false,
         "",
         "x||3|"},
        {"Portal aus einer verknüpften Buchung",
         {{"einrichtung_fertig", "x"}, {"mwst_ausweisen", "1"}},
         true,
         true,
         "",
         "x|1|(fehlt)|Micazu"},
        {"Portal aus einem Feed-Link in Großbuchstaben",
         {{"einrichtung_fertig", "x"}, {"mwst_ausweisen", "1"}},
         false,
         false,
         "https://www.MICAZU.nl/feed/1.ics",
         "x|1|(fehlt)|Micazu"},
        {"Portalname schon da, auch leer",
         {{"einrichtung_fertig", "x"}, {"mwst_ausweisen", "1"}, {"portal_name", ""}},
         true,
         true,
         "",
         "x|1|(fehlt)|"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        leeren();
        // Deleted, not emptied: the migration treats an empty key as a choice already made and
        // would leave it alone.
        for (const char* k : SCHLUESSEL) loeschen(k);
        for (const char* k : {"mwst_uebernachtung", "mwst_strom", "mwst_wasser"}) loeschen(k);
        setzen("vermieter_name", neu);
        setzen("einrichtung_fertig", "");
        for (const auto& [k, v] : f.settings)
            if (v) setzen(k, *v);
        // The house alone must not mark the installation as in use: every case has one, the new
        // installation included.
        const int64_t h = kern::ex("INSERT INTO houses(name, ical_import_url) VALUES('H', ?)",
                                   {std::string(f.feed)});
        if (f.buchung) {
            const int64_t g = kern::ex("INSERT INTO guests(name) VALUES('G')");
            kern::ex(
                "INSERT INTO bookings(house_id, guest_id, anreise, abreise, micazu_uid) "
                "VALUES(?, ?, '2025-01-01', '2025-01-05', ?)",
                {h, g, f.portal_buchung ? sql::Value("uid-1") : sql::Value()});
        }
        EXPECT_EQ(migriert(), f.erwartet);

        // a second start writes nothing
        sql::Connection con = kern::db();
        // SQLite counts the rows changed through this one connection since it was opened, so both
        // readings must use the same connection. An equal count means that not even an identical
        // value was written again.
        const int vorher = sqlite3_total_changes(con.handle());
        einrichtung::migrieren(con);
        EXPECT_EQ(sqlite3_total_changes(con.handle()), vorher);
    }
    leeren();
}

TEST(Migration, MarkeFolgtSpaeterenDaten) {
    leeren();
    for (const char* k : SCHLUESSEL) loeschen(k);
    for (const char* k : {"mwst_uebernachtung", "mwst_strom", "mwst_wasser"}) loeschen(k);
    setzen("einrichtung_fertig", "");
    setzen("vermieter_name", platzhalter());
    // First start without any data: the mark stays empty and VAT gets the values of a new
    // installation.
    EXPECT_EQ(migriert(), "|1|19|");
    const int64_t h = haus("H");
    const int64_t g = kern::ex("INSERT INTO guests(name) VALUES('G')");
    kern::ex(
        "INSERT INTO bookings(house_id, guest_id, anreise, abreise) "
        "VALUES(?, ?, '2025-01-01', '2025-01-05')",
        {h, g});
    // The booking now sets the mark, but the VAT keys exist since the first run and stay at 1 and
    // 19. Had the booking been there from the start, the result would be "||0|" after the mark, as
    // in the table above.
    EXPECT_EQ(migriert(), "2025-06-15 (bestehend)|1|19|");
    leeren();
}

TEST(Registrierung, HooksInIhrerReihenfolge) {
    const std::vector<std::string> vorher = kern::A.app.before_hook_names();
    const std::vector<std::string> erwartet = {"_update_erkennen",       "ordnerpfade_bereinigen",
                                               "zahlungsziel_speichern", "mwst_speichern",
                                               "portal_name_speichern",  "zum_assistenten"};
    std::vector<std::string> gefunden;
    // Picks our hooks out in the order in which they were registered. Hooks of other modules may
    // stand between them, but one that is missing, doubled or moved makes the lists differ.
    for (const std::string& n : vorher)
        if (std::find(erwartet.begin(), erwartet.end(), n) != erwartet.end()) gefunden.push_back(n);
    EXPECT_EQ(gefunden, erwartet);
    // the portal name is no after-request hook rewriting whole answers
    for (const std::string& n : kern::A.app.after_hook_names())
        EXPECT_EQ(n.find("portal"), std::string::npos) << n;
    EXPECT_TRUE(kern::A.app.is_bound("ordner_waehlen"));
    EXPECT_TRUE(kern::A.app.is_bound("einstellungen"));
    EXPECT_EQ(kern::A.app.url_for("einrichtung"), "/einrichtung");
    // These sizes are pinned, so adding or removing an entry needs a change here too.
    EXPECT_EQ(einrichtung::FARBEN.size(), 10u);
    EXPECT_EQ(einrichtung::TEXT_FELDER.size(), 41u);
    EXPECT_EQ(einrichtung::frei.size(), 9u);
}

TEST(Registrierung, OhneTunnel) {
    // Only the exact text "1" switches the tunnel off: "true" and a 1 with a space before it do
    // not count, and nullopt stands for an unset variable. The environment belongs to the whole
    // process, so the variable is removed again after the loop.
    for (const auto& [wert, erwartet] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"1", true}, {"true", false}, {" 1", false}, {"0", false}, {std::nullopt, false}}) {
        if (wert)
            ::setenv("TAVELUND_OHNE_TUNNEL", wert->c_str(), 1);
        else
            ::unsetenv("TAVELUND_OHNE_TUNNEL");
        EXPECT_EQ(einrichtung::ohne_tunnel(), erwartet) << wert.value_or("(nicht gesetzt)");
    }
    ::unsetenv("TAVELUND_OHNE_TUNNEL");
}
