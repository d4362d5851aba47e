// What a portal title and description say.
#include <gtest/gtest.h>

#include "calendar_feeds/titel.hpp"

// A title counts as blocked when it holds one of the known words as a whole word, in upper or
// lower case. The hyphen in "Wartung-2" ends the word and so it matches, while "Blockierung" and
// "Owners" run on past it. The Ä in "ÄBLOCK" counts as a letter, so no word begins at the B.
TEST(Titel, Sperrzeit) {
    const struct {
        const char* titel;
        bool sperre;
    } faelle[] = {
        {"Owner stay", true},
        {"Eigen gebruik", true},
        {"BLOCKED", true},
        {"Gesperrt!", true},
        {"Onderhoud: CV-ketel", true},
        {"Blockierung", false},
        {"Owners", false},
        {"", false},
        {"eigen  gebruik", false},  // two blanks
        {"Block_A", false},         // the underscore is a word character
        {"Blöck", false},
        {"ÄBLOCK", false},
        {"Reservering", false},
        {"Wartung-2", true},
    };
    for (const auto& f : faelle) EXPECT_EQ(ical::ist_sperrzeit(f.titel), f.sperre) << f.titel;
}

TEST(Titel, Gastname) {
    // The name is cut to 80 characters, not bytes: 79 x and one ü take 81 bytes in UTF-8 and are
    // kept whole, and only "yz" falls away.
    const std::string hundert(100, 'x');
    const struct {
        std::string titel;
        std::optional<std::string> name;
    } faelle[] = {
        {"Reserved", std::nullopt},
        {"Not available.", std::nullopt},
        {"Belegt", std::nullopt},
        {"Micazu", std::nullopt},
        {"(Micazu)", std::nullopt},
        {"", std::nullopt},
        {"12345 - 678", std::nullopt},
        {"Booking: Jan de Vries (Micazu)", "Jan de Vries"},
        {"Boeking 1234 door Jan de Vries", "Jan de Vries"},
        {"  Reservering – Anna Smit  ", "Anna Smit"},
        {"Jan de Vries - Micazu", "Jan de Vries -"},
        {"BUCHUNG | Ölmann", "Ölmann"},
        {"Buchungsanfrage von Eva Ek", "Buchungsanfrage von Eva Ek"},
        {"- Reserved -", std::nullopt},
        {"Ωμέγα", std::nullopt},  // no letter of the Latin-1 range
        {hundert, std::string(80, 'x')},
        {std::string(79, 'x') + "ü" + "yz", std::string(79, 'x') + "ü"},
    };
    for (const auto& f : faelle) EXPECT_EQ(ical::gastname_aus_titel(f.titel), f.name) << f.titel;
}

TEST(Titel, Kontakt) {
    using Paar = std::pair<std::string, std::string>;
    // The pair holds mail address first and phone number second, each empty when nothing fits. A
    // phone number keeps its spelling, including blanks, brackets and slashes; seven digits are
    // too few.
    const struct {
        const char* text;
        Paar kontakt;
    } faelle[] = {
        {"", {"", ""}},
        {"Schreiben Sie an jan.de-vries+ferien@example.co.uk.",
         {"jan.de-vries+ferien@example.co.uk.", ""}},
        {"Anreise 2025-07-01, Tel: +31 (0)6 1234-5678", {"", "2025-07-01"}},
        {"Tel: +31 (0)6 1234-5678 / mail: a@b.nl", {"a@b.nl", "+31 (0)6 1234-5678"}},
        {"Telefon 0171/22334455", {"", "0171/22334455"}},
        {"nur 1234567 kurz", {"", ""}},
        {"kein Kontakt", {"", ""}},
        {"jörg@müller.de", {"jörg@müller.de", ""}},
    };
    for (const auto& f : faelle) EXPECT_EQ(ical::kontakt_aus_text(f.text), f.kontakt) << f.text;
}
