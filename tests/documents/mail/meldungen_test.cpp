// The mail form's messages in the interface languages, the kind's title translated inside.
#include <gtest/gtest.h>

#include <filesystem>

#include "language/ui_texte.hpp"
#include "tests/hilfe/pfade.hpp"

TEST(DokumentMailMeldungen, EnglischUndNiederlaendisch) {
    // The dictionaries are read from the source tree, so the test needs neither server nor
    // database, but it does need the sprachen folder there. This has to come before the first
    // hinweis call.
    ui_sprache::woerterbuch_ordner(std::filesystem::path(testhilfe::quelle()) / "sprachen");
    struct Fall {
        const char* de;
        const char* en;
        const char* nl;
    };
    // The German message is the input. Number, addresses and folder name are variable parts that
    // must come through unchanged, while the words around them are translated, and so are the
    // quotation marks: „Sent“ becomes “Sent” in English and stays as it is in Dutch.
    const Fall faelle[] = {
        {"Buchungsbestätigung R-2025-001 mit AGB an a@b.nl gesendet. Kopie im Ordner „Sent“ "
         "abgelegt.",
         "Booking confirmation R-2025-001 with terms sent to a@b.nl. Copy filed in the folder "
         "“Sent”.",
         "Boekingsbevestiging R-2025-001 met voorwaarden verzonden naar a@b.nl. Kopie opgeslagen "
         "in de map „Sent“."},
        {"Angebot A-2025-002 an a@b.nl, c@d.de gesendet. (Kopie im Gesendet-Ordner konnte nicht "
         "abgelegt werden.)",
         "Offer A-2025-002 sent to a@b.nl, c@d.de. (The copy could not be filed in the sent "
         "folder.)",
         "Offerte A-2025-002 verzonden naar a@b.nl, c@d.de. (De kopie kon niet in de map "
         "Verzonden worden opgeslagen.)"},
        // the housekeeping list keeps its own wording
        {"Housekeeping-Liste von a@b.nl an c@d.de gesendet. Kopie im Ordner „Sent“ abgelegt.",
         "Housekeeping list sent from a@b.nl to c@d.de. Copy filed in the folder “Sent”.",
         "Housekeeping-lijst van a@b.nl naar c@d.de verzonden. Kopie opgeslagen in de map "
         "„Sent“."},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(ui_sprache::hinweis(f.de, "en"), f.en);
        EXPECT_EQ(ui_sprache::hinweis(f.de, "nl"), f.nl);
    }
}
