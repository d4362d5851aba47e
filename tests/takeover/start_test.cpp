// The four takeovers as the start-up runs them: each in its own guard, in order.
#include "launcher/zusammenbau.hpp"
#include "tests/takeover/hilfe.hpp"

namespace {

namespace fs = std::filesystem;

using uebernahmetest::Umgebung;

// The takeovers run inside kern::init_db(), so each call of starten() stands for one program start
// and returns what it printed. The test goes through several starts on the same data: a failing
// step only prints a message and leaves its marker empty, the other steps go on, and a later start
// catches up once the file is mended.
struct Start : Umgebung {
    void SetUp() override {
        Umgebung::SetUp();
        // Has to happen before the first init_db(), which runs the steps registered here. The
        // house must exist as well, since the booking and the bill name it.
        starter::registrierungen().steckplaetze(kern::A);
        haus("Haus 1");
    }
    static std::string starten() {
        ::testing::internal::CaptureStdout();
        kern::init_db();
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(Start, SchritteUnabhaengigUndEinmalig) {
    datei("mail_einrichtung.json", R"({"gast_passwort": "Geheim-4711", "gast_benutzer" 1})");
    datei("excel_buchungen.json",
          R"({"gaeste": [], "buchungen": [{"haus": "Haus 1", "key": "eva ek", "name": "Eva Ek",
              "anreise": "2024-07-01", "abreise": "2024-07-08", "status": "bestaetigt",
              "nr": 5, "personen": 3}]})");
    const std::string ablesung =
        R"("strom_start": 1, "strom_ende": 2, "strom_preis": 0.4, "wasser_start": 1,
           "wasser_ende": 2, "wasser_preis": 5, "kaution": 100, "gesamt": 12)";
    // The count as text makes the bill import fail, although the booking it belongs to is taken
    // over in the same start.
    datei("nk_excel.json", R"({"abrechnungen": [{"haus": "Haus 1", "anreise": "2024-07-01",
              "abreise": "2024-07-08", "nka": 9, "personen": "vier", )" +
                               ablesung + "}]}");

    std::string aus = starten();
    EXPECT_NE(aus.find("Mail-Einrichtung fehlgeschlagen: "), std::string::npos) << aus;
    EXPECT_EQ(aus.find("Geheim"), std::string::npos) << aus;
    EXPECT_NE(aus.find("Nebenkosten-Import fehlgeschlagen: "), std::string::npos) << aus;
    // The booking takeover succeeds between two failing steps. The person correction writes no
    // marker because the bill import has not finished.
    EXPECT_EQ(wert("excel_buchungen_import"), "2025-03-01: 1 neu, 0 ergänzt");
    EXPECT_EQ(wert("nk_excel_import"), "");
    EXPECT_EQ(wert("nk_personen_korrigiert"), "");

    // Only the count is mended, to 2, while the booking came in with 3 persons.
    datei("nk_excel.json", R"({"abrechnungen": [{"haus": "Haus 1", "anreise": "2024-07-01",
              "abreise": "2024-07-08", "nka": 9, "personen": 2, )" +
                               ablesung + "}]}");
    aus = starten();
    EXPECT_EQ(aus.find("Nebenkosten-Import"), std::string::npos) << aus;
    EXPECT_EQ(wert("nk_excel_import"), "2025-03-01: 1 Abrechnungen");
    // The correction now runs in the same start, after the import, and finds 0 bookings to change
    // because the import has already set the count to 2.
    EXPECT_EQ(wert("nk_personen_korrigiert"), "2025-03-01: 0 Buchungen");
    EXPECT_EQ(kern::q1("SELECT erwachsene FROM bookings")->operator[](0).as_int(), 2);

    // With the markers set, another start must change nothing, even though the faulty mail file is
    // still there and is tried again.
    const std::string vorher = stand();
    starten();
    EXPECT_EQ(stand(), vorher);

    // The mail takeover has no marker to reset: the mended file is simply taken at the next start
    // and then removed.
    datei("mail_einrichtung.json", R"({"gast_benutzer": "eva"})");
    EXPECT_EQ(starten().find("Mail-Einrichtung"), std::string::npos);
    EXPECT_EQ(wert("gast_benutzer"), "eva");
    EXPECT_FALSE(fs::exists(programm.pfad / "mail_einrichtung.json"));
}

}  // namespace
