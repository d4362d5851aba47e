/*
 * Checks the built-in message templates and how they are filled from a booking. One test compares
 * the structure of the languages with German as the reference; the Nachricht tests render whole
 * messages from a shared sample booking and look for typical passages. User texts are installed
 * through i18n::overrides_setzen, a state that outlives the call and that later calls to nachricht
 * read, so it has to be cleared after use. The last test reads built-in texts through
 * i18n::standard, which must ignore that state.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/fehler.hpp"
#include "language/texte.hpp"
#include "language/vorlagen.hpp"
#include "lib/text/brace_format.hpp"

namespace {

using json = nlohmann::ordered_json;

// Splits at each line feed and keeps empty lines, since blank lines are part of the layout being
// compared. "a\n\nb" gives three lines, and text ending in a line feed gives a last empty one.
std::vector<std::string> zeilen(const std::string& s) {
    std::vector<std::string> z;
    size_t a = 0;
    for (size_t p; (p = s.find('\n', a)) != std::string::npos; a = p + 1)
        z.push_back(s.substr(a, p - a));
    z.push_back(s.substr(a));
    return z;
}

// A multiset ignores the order of placeholders, which may differ with the word order of a
// language, but still notices one that is missing or used twice.
std::multiset<std::string> namen(const std::string& s) {
    const auto v = text::placeholder_names(s);
    return {v.begin(), v.end()};
}

TEST(Vorlagen, GleicherAufbauInAllenSprachen) {
    for (const std::string& name : i18n::vorlagen_schluessel()) {
        SCOPED_TRACE(name);
        const auto* de = i18n::vorlage("de", name);
        ASSERT_NE(de, nullptr);
        for (const char* lang : {"nl", "en"}) {
            SCOPED_TRACE(lang);
            const auto* an = i18n::vorlage(lang, name);
            ASSERT_NE(an, nullptr);
            EXPECT_EQ(an->paar, de->paar);
            EXPECT_EQ(namen(an->erster), namen(de->erster));
            const auto zd = zeilen(de->zweiter), za = zeilen(an->zweiter);
            // This has to be an ASSERT: the loop below indexes both vectors with the same i and
            // would run past the end of the shorter one.
            ASSERT_EQ(za.size(), zd.size());
            for (size_t i = 0; i < zd.size(); ++i) {
                // Blank lines must fall at the same positions, so the paragraphs of a message
                // break alike in each language.
                EXPECT_EQ(za[i].empty(), zd[i].empty()) << "Zeile " << i;
                EXPECT_EQ(namen(za[i]), namen(zd[i])) << "Zeile " << i;
            }
        }
    }
}

class Nachricht : public ::testing::Test {
  protected:
    // Overrides are not tied to the fixture object, so without this reset one test's texts would
    // change the messages of the next.
    void TearDown() override { i18n::overrides_setzen({}); }
    // Builds a new object per call, so a test can change its copy freely. Amounts come twice, as
    // formatted text and as a "_wert" number. The cases below change only the number, which
    // switches the payment paragraph while the printed amounts stay the same.
    static json buchung() {
        return {{"name", "Eva Schulz"},
                {"haus", "Seeblick"},
                {"buchungsnr", 42},
                {"anreise", "01.07.2025"},
                {"abreise", "08.07.2025"},
                {"anreise_iso", "2025-07-01"},
                {"abreise_iso", "2025-07-08"},
                {"naechte", 7},
                {"erwachsene", 2},
                {"kinder", 0},
                {"gesamt", "980,00 €"},
                {"gesamt_wert", 980.0},
                {"anzahlung", "300,00 €"},
                {"anzahlung_wert", 300.0},
                {"rest", "680,00 €"},
                {"offen", "680,00 €"},
                {"nk_modus", false},
                {"frist", "01.06.2025"},
                {"frist_anzahlung", "15.03.2025"},
                {"frist_rest", "01.06.2025"},
                {"checkin", "15:00"},
                {"checkout", "10:00"},
                {"anreise_info", ""},
                {"bank", "IBAN DE00"},
                {"vermieter", "Jan Meier"},
                {"kontakt", "0171 · jan@example.org"}};
    }
};

TEST_F(Nachricht, PersonenUndZahlungsabsatz) {
    struct Fall {
        json aenderung;
        std::string erwartet;
    };
    // The payment paragraph follows from anzahlung_wert against gesamt_wert. 300 of 980 asks for a
    // deposit, while 0, 980 and 1000 ask for the full amount, so a deposit that reaches the total
    // counts as full payment. With nk_modus the 300 is an advance on top, and the whole 980
    // remains due as rent. With 0 children the child part disappears, 1 gives "Kind" and 3 gives
    // "Kinder".
    const std::vector<Fall> faelle = {
        {json::object(),
         "7 Tage, 2 Erwachsene\n\nGesamtpreis: 980,00 €\n\nBitte überweisen Sie die Anzahlung von "
         "300,00 €"},
        {{{"erwachsene", 1}}, "7 Tage, 1 Erwachsene\n"},
        {{{"kinder", 1}}, "7 Tage, 2 Erwachsene, 1 Kind\n"},
        {{{"kinder", 3}}, "7 Tage, 2 Erwachsene, 3 Kinder\n"},
        {{{"nk_modus", true}},
         "Gesamtpreis: 980,00 €\n\nNebenkosten-Vorauszahlung: 300,00 € (zusätzlich zur Miete, wird "
         "nach Abreise mit Strom und "
         "Wasser verrechnet)\n\nBitte überweisen Sie die Vorauszahlung von 300,00 € bis zum "
         "15.03.2025 und die Miete von "
         "980,00 € bis zum 01.06.2025 auf folgendes Konto:\nIBAN DE00\nVerwendungszweck: Buchung "
         "42\n\nEinige Tage"},
        {{{"anzahlung_wert", 0}},
         "Gesamtpreis: 980,00 €\n\nBitte überweisen Sie den Betrag bis zum 01.06.2025 auf "
         "folgendes Konto:\nIBAN DE00\n"
         "Verwendungszweck: Buchung 42\n\nEinige Tage"},
        {{{"anzahlung_wert", 980.0}}, "\n\nBitte überweisen Sie den Betrag bis zum "},
        {{{"anzahlung_wert", 1000.0}}, "\n\nBitte überweisen Sie den Betrag bis zum "},
        {{{"checkin", "15:00"}},
         "Anreise: Dienstag, 1. Juli 2025 (ab 15:00 Uhr)\nAbreise: Dienstag, 8. Juli 2025 (bis "
         "10:00 Uhr)"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.aenderung.dump());
        json k = buchung();
        // update replaces only the keys named in the case, so an empty object renders the sample
        // booking as it is.
        k.update(f.aenderung);
        const auto [betreff, text] = i18n::nachricht("bestaetigung", "de", k);
        EXPECT_EQ(betreff, "Buchungsbestätigung Seeblick, 01.07.2025 – 08.07.2025");
        EXPECT_NE(text.find(f.erwartet), std::string::npos) << text;
        // Three line feeds in a row would mean that an omitted paragraph had left its surrounding
        // blank lines behind.
        EXPECT_EQ(text.find("\n\n\n"), std::string::npos);
    }
}

TEST_F(Nachricht, EnglischZwoelfStundenUndDeutschUhr) {
    const json k = buchung();
    // The same "15:00" becomes "3:00 PM" in English and stays in 24-hour form in Dutch.
    EXPECT_NE(i18n::nachricht("anfrage", "en", k)
                  .second.find("Check-in: Tuesday, July 1, 2025 (from 3:00 PM)\nCheck-out: "
                               "Tuesday, July 8, 2025 (by 10:00 AM)"),
              std::string::npos);
    EXPECT_NE(i18n::nachricht("anfrage", "nl", k)
                  .second.find("Aankomst: dinsdag 1 juli 2025 (vanaf 15:00 uur)"),
              std::string::npos);
    // A language without templates falls back to German, for the subject as well as the text,
    // because the whole pair is compared.
    EXPECT_EQ(i18n::nachricht("anfrage", "fr", k), i18n::nachricht("anfrage", "de", k));
}

TEST_F(Nachricht, LeereAnreiseinfoGibtEineLeerzeile) {
    // Empty, only spaces and null all count as no information. The paragraph then vanishes
    // together with its separator, leaving a single blank line.
    for (const json& info : {json(""), json("   "), json(nullptr)}) {
        json k = buchung();
        k["anreise_info"] = info;
        const auto text = i18n::nachricht("anreise", "de", k).second;
        EXPECT_NE(text.find("Abreise: Dienstag, 8. Juli 2025, bis 10:00 Uhr\n\nBei Fragen "
                            "erreichen Sie mich jederzeit: "),
                  std::string::npos)
            << text;
    }
    json k = buchung();
    k["anreise_info"] = "Schlüssel im Kasten.";
    EXPECT_NE(i18n::nachricht("anreise", "de", k)
                  .second.find("Uhr\n\nSchlüssel im Kasten.\n\nBei Fragen"),
              std::string::npos);
}

TEST_F(Nachricht, GeburtstagOhneBuchung) {
    // Contains no booking fields at all, so the birthday message must not depend on dates, amounts
    // or guests.
    const json k = {{"name", "Eva"}, {"vermieter", "Jan"}, {"kontakt", "x"}, {"alter", 40}};
    const auto [betreff, text] = i18n::nachricht("geburtstag", "en", k);
    EXPECT_EQ(betreff, "Happy Birthday!");
    // 12 is the length of "Dear Eva," plus two line feeds and the first letter of the body; the 17
    // below is the length of the closing with the name.
    EXPECT_EQ(text.substr(0, 12), "Dear Eva,\n\nh");
    EXPECT_EQ(text.substr(text.size() - 17), "Warm regards,\nJan");
    i18n::overrides_setzen(
        {{"de", {{"vorlage:geburtstag:text", "Alles Gute zum {alter}., {name}!"}}}});
    EXPECT_EQ(i18n::nachricht("geburtstag", "de", k).second, "Alles Gute zum 40., Eva!");
}

TEST_F(Nachricht, EigeneTexteUndIhrRueckfall) {
    const json k = buchung();
    // Rendered before an override is installed, as the reference for the fallback check.
    const auto eingebaut = i18n::nachricht("bestaetigung", "de", k);

    i18n::overrides_setzen({{"de",
                             {{"vorlage:bestaetigung:betreff", "Bestätigt: {haus}"},
                              {"vorlage:bestaetigung:text", "Hallo {name}, Ihr Alter {alter}"}}}});
    // {alter} is not in the booking, so the user text cannot be filled. The subject could be, yet
    // it falls back too: a message is never half user text and half built-in.
    EXPECT_EQ(i18n::nachricht("bestaetigung", "de", k), eingebaut);

    i18n::overrides_setzen({{"de",
                             {{"vorlage:bestaetigung:betreff", "Bestätigt: {haus}"},
                              {"vorlage:bestaetigung:text", "Hallo {name}{zahlung_block}"}}}});
    const auto eigen = i18n::nachricht("bestaetigung", "de", k);
    EXPECT_EQ(eigen.first, "Bestätigt: Seeblick");
    // The length counts bytes: the passage has 55 characters, and "ü" takes two bytes in UTF-8.
    // The line feed after the name comes from the payment block itself, as the user text has none
    // there.
    EXPECT_EQ(eigen.second.substr(0, 56),
              "Hallo Eva Schulz\nBitte überweisen Sie die Anzahlung von");

    // A Dutch payment paragraph applies to Dutch only.
    i18n::overrides_setzen(
        {{"nl", {{"vorlage:_zahlung_voll:text", "BETAAL {gesamt} VOOR {frist}"}}}});
    json voll = k;
    // A deposit of 0 selects the full-payment paragraph, the one overridden here. The user's
    // version does not begin with a line feed, so it follows the total price without a blank line.
    voll["anzahlung_wert"] = 0;
    EXPECT_NE(i18n::nachricht("bestaetigung", "nl", voll)
                  .second.find("Totaalprijs: 980,00 €\nBETAAL 980,00 € VOOR 01.06.2025"),
              std::string::npos);
    EXPECT_EQ(i18n::nachricht("bestaetigung", "de", voll).second.find("BETAAL"), std::string::npos);

    // A user paragraph that cannot be filled falls back to the built-in paragraph.
    i18n::overrides_setzen({{"de", {{"vorlage:_zahlung_voll:text", "Zahlen bis {alter} {"}}}});
    EXPECT_EQ(i18n::nachricht("bestaetigung", "de", voll),
              (i18n::overrides_setzen({}), i18n::nachricht("bestaetigung", "de", voll)));
}

TEST_F(Nachricht, KontextBleibtUnveraendertUndFehlerGehenAnDenAufrufer) {
    const json k = buchung();
    const json kopie = k;
    const auto a = i18n::nachricht("zahlung", "nl", k);
    EXPECT_EQ(k, kopie);
    EXPECT_EQ(a, i18n::nachricht("zahlung", "nl", k));
    // An unknown template name is an error, unlike an unknown language, which falls back to
    // German.
    EXPECT_THROW(i18n::nachricht("gibtsnicht", "de", k), Fehler);
    json ohne_bank = k;
    ohne_bank.erase("bank");
    // A value missing for a built-in text reaches the caller as FormatError, because there is no
    // further text to fall back on.
    EXPECT_THROW(i18n::nachricht("zahlung", "de", ohne_bank), text::FormatError);
}

TEST(Standard, EingebauteTexteOhneEigene) {
    // Installed only to be ignored: standard must still return the built-in greeting. This is a
    // plain TEST without the fixture's TearDown, hence the reset at the end.
    i18n::overrides_setzen({{"de", {{"gruss", "Tschüss"}}}});
    EXPECT_EQ(i18n::standard("nl", "vorlage:anfrage:betreff"),
              "Uw aanvraag voor {haus}, {anreise} – {abreise}");
    // Without a suffix the key names the message text, not the subject.
    EXPECT_EQ(i18n::standard("de", "vorlage:anfrage").substr(0, 18), "Guten Tag {name},\n");
    EXPECT_EQ(i18n::standard("en", "vorlage:_zahlung_voll:betreff").substr(0, 16),
              "\nPlease transfer");
    // For this template the bare key gives the wording with children and ":betreff" the one
    // without.
    EXPECT_EQ(i18n::standard("de", "vorlage:_personen"), "{erw} Erwachsene, {kinder_txt}");
    EXPECT_EQ(i18n::standard("de", "vorlage:_personen:betreff"), "{erw} Erwachsene");
    EXPECT_EQ(i18n::standard("de", "vorlage:gibtsnicht:text"), "");
    EXPECT_EQ(i18n::standard("de", "gruss"), "Mit freundlichen Grüßen");
    EXPECT_EQ(i18n::standard("en", "erw"), "guests over {alter}");
    // An unknown plain key returns itself, whereas an unknown template key above gives an empty
    // string.
    EXPECT_EQ(i18n::standard("en", "unbekannt"), "unbekannt");
    i18n::overrides_setzen({});
}

}  // namespace
