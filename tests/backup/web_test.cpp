// The backup gate, the manual backup through the web port and the newest protocol line.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "backup/sicherung.hpp"
#include "backup/zeitgeber.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "launcher/zusammenbau.hpp"
#include "tests/backup/hilfe.hpp"
#include "tests/hilfe/testdaten.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"

namespace {

namespace fs = std::filesystem;
using sicherungstest::schreiben;

// Registered while globals are initialised; the port is asked for later, when a test creates its
// Browser.
testhilfe::WebUmgebung* umgebung =
    testhilfe::anmelden<testhilfe::WebUmgebung>("tavelund-sicherung", starter::registrierungen());

void ordner_setzen(const std::string& o) {
    kern::einstellung_setzen("backup_ordner", o);
}

// Automatic runs only while `backup_aktiv` is exactly "1"; the manual one always.
TEST(Tor, BackupAktiv) {
    struct Fall {
        std::optional<std::string> wert;
        bool automatisch;
    };
    // The value is compared without trimming, so " 1" and "1 " count as off; std::nullopt stands
    // for a missing row. Of the 28 runs, the four with "1" and the six manual ones among the other
    // values write something.
    const Fall faelle[] = {{"1", true},   {"", false},   {"0", false},         {" 1", false},
                           {"1 ", false}, {"ja", false}, {std::nullopt, false}};
    // a small program folder keeps the runs short
    testhilfe::TempOrdner programm;
    schreiben(programm.pfad / "a.html", "a");
    // BASE is shared by the whole process, so the old value is kept here and put back after the
    // loop.
    const fs::path base = kern::BASE;
    kern::BASE = programm.pfad;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wert.value_or("(fehlt)"));
        if (f.wert)
            kern::einstellung_setzen("backup_aktiv", *f.wert);
        else
            kern::ex("DELETE FROM settings WHERE key='backup_aktiv'");
        for (const char* grund : {"Programmstart", "nach Änderung", "Programmende", "von Hand"}) {
            testhilfe::TempOrdner t;
            // Blanks and tabs around the folder must be ignored, unlike those around the switch.
            ordner_setzen(" \t" + t.pfad.string() + " ");
            // The database stays the same from run to run while each target folder is new. Without
            // clearing, a run would trust its memory and leave out the snapshot.
            sicherung::SICHERUNG_MERKEN.clear();
            const bool soll = f.automatisch || grund == std::string("von Hand");
            // The two entries are the database snapshot and the program archive.
            EXPECT_EQ(sicherung::backup_erstellen(grund).size(), soll ? 2u : 0u) << grund;
            EXPECT_EQ(fs::is_empty(t.pfad), !soll) << grund;
        }
    }
    kern::BASE = base;
    kern::einstellung_setzen("backup_aktiv", "1");
    // on, but no folder: nothing anywhere
    ordner_setzen("");
    EXPECT_TRUE(sicherung::backup_erstellen("Programmstart").empty());
    // An empty folder name joined with "Daten" would give a relative path, so stray output would
    // show up in the working directory.
    EXPECT_FALSE(fs::exists("Daten"));
    EXPECT_FALSE(fs::exists("Sicherungsprotokoll.txt"));
}

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(umgebung->port()) {}
    // Posts the manual backup; gives the redirect target and the messages shown after it.
    std::pair<std::string, std::string> sichern() {
        const auto r = post("/einstellungen/backup");
        EXPECT_EQ(r.status, 302);
        // The message appears on the next page loaded after the redirect, so it is fetched here.
        // Each expected text below holds a single message, that of the latest run.
        return {ort(r), testhilfe::meldungen(get("/").body)};
    }
};

TEST(VonHand, VierAusgaenge) {
    // The pinned day has the time 12:00:00, which gives the "120000" in the file names below.
    testhilfe::Heute heute(2025, 3, 7);
    testhilfe::TempOrdner t;
    Browser b;
    using P = std::pair<std::string, std::string>;
    const std::string zurueck = "/einstellungen#backup";

    ordner_setzen("");
    EXPECT_EQ(b.sichern(),
              P(zurueck, "err: Backup-Ordner „“ ist nicht erreichbar (Laufwerk verbunden?).\n"));
    ordner_setzen((t.pfad / "fehlt").string());
    EXPECT_EQ(b.sichern(), P(zurueck, "err: Backup-Ordner „" + (t.pfad / "fehlt").string() +
                                          "“ ist nicht erreichbar (Laufwerk verbunden?).\n"));
    EXPECT_FALSE(fs::exists(t.pfad / "fehlt"));

    // switched off, blanks around the folder: the manual run still writes
    kern::einstellung_setzen("backup_aktiv", "");
    ordner_setzen("  " + t.pfad.string() + " ");
    EXPECT_EQ(b.sichern(), P(zurueck,
                             "ok: Backup erstellt: Daten/buchungen_2025-03-07_120000.db, "
                             "Programm/Programm_2025-03-07_120000.zip\n"));
    EXPECT_EQ(b.sichern(), P(zurueck,
                             "ok: Backup ist bereits aktuell – seit der letzten Sicherung keine "
                             "Änderungen.\n"));
    // the manual run forgets what earlier runs remembered and looks at the folder
    fs::remove_all(t.pfad / "Daten");
    // The archive and its marker are still in the folder, so only the snapshot is written again.
    EXPECT_EQ(b.sichern(),
              P(zurueck, "ok: Backup erstellt: Daten/buchungen_2025-03-07_120000.db\n"));

    // a run that fails: "Daten" is a file
    fs::remove_all(t.pfad / "Daten");
    schreiben(t.pfad / "Daten", "kein Ordner");
    const auto [wohin, meldung] = b.sichern();
    EXPECT_EQ(wohin, zurueck);
    // What follows the prefix is the error's own text, so only the beginning is compared.
    EXPECT_EQ(meldung.rfind("err: Backup fehlgeschlagen: ", 0), 0u) << meldung;
    // The switch lives in the shared database and was turned off above, so it is turned on again
    // for other tests.
    kern::einstellung_setzen("backup_aktiv", "1");
}

TEST(VonHand, MeldungenAufEnglischUndNiederlaendisch) {
    Browser b;
    ordner_setzen("");
    b.get("/ui-sprache/en");
    EXPECT_EQ(b.sichern().second, "err: Backup folder “” is not reachable (drive connected?).\n");
    b.get("/ui-sprache/nl");
    EXPECT_EQ(b.sichern().second,
              "err: Back-upmap „” is niet bereikbaar (station aangesloten?).\n");
    b.get("/ui-sprache/de");
}

// A changing request arms the deferred backup and answers at once, even while a backup run
// holds the lock.
TEST(Haken, AntwortWartetNichtAufDieSicherung) {
    ASSERT_TRUE(kern::A.backup_planen);
    // Holding the lock here plays the part of a running backup.
    std::unique_lock sperre(sicherung::sperre);
    // The request runs in a second thread so that this one can put a limit on the waiting.
    auto antwort = std::async(std::launch::async, [] {
        Browser b;
        return b.post("/gast/neu", {{"name", ""}}).status;
    });
    ASSERT_EQ(antwort.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Any HTTP status will do; what matters is that an answer came while the lock was held.
    EXPECT_GT(antwort.get(), 0);
}

TEST(Letzte, NeuesteZeileDesProtokolls) {
    struct Fall {
        std::string inhalt;
        std::string erwartet;
    };
    // Lines may end in "\n", "\r\n" or a lone "\r". Blank lines at the end are skipped and the
    // line found is trimmed, so "  x  b  " gives "x  b" with its inner blanks kept. Each invalid
    // UTF-8 byte becomes one U+FFFD, so "\xff\xfe" turns into two.
    const Fall faelle[] = {
        {"07.03.2025 10:00:00  a\n07.03.2025 11:00:00  b\n", "07.03.2025 11:00:00  b"},
        {"x  a\r\nx  b\r\n", "x  b"},
        {"x  a\rx  b\r", "x  b"},
        {"x  a\n  x  b  \n\n \r\n\t\n", "x  b"},
        {"", ""},
        {"\n \n\r\n", ""},
        {"x  b\xff\xfe c\n", "x  b\xef\xbf\xbd\xef\xbf\xbd c"},
    };
    for (const Fall& f : faelle) {
        testhilfe::TempOrdner t;
        schreiben(t.pfad / "Sicherungsprotokoll.txt", f.inhalt);
        ordner_setzen(" " + t.pfad.string() + " ");
        EXPECT_EQ(sicherung::backup_letzte(), f.erwartet) << f.inhalt;
    }
    testhilfe::TempOrdner t;
    ordner_setzen(t.pfad.string());
    // A folder without a protocol, a missing folder and an empty setting each give an empty text
    // instead of an error.
    EXPECT_EQ(sicherung::backup_letzte(), "");
    ordner_setzen((t.pfad / "fehlt").string());
    EXPECT_EQ(sicherung::backup_letzte(), "");
    ordner_setzen("");
    EXPECT_EQ(sicherung::backup_letzte(), "");
}

}  // namespace
