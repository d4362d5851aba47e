/*
 * Checks the salutations of letters and the opening paragraphs of documents in German, Dutch and
 * English. A salutation is built from language, key and guest name unless the guest has one of
 * their own, and the opening paragraph takes it over together with the deposit's amount and date.
 * Most intro tests pass in simple formatters, so the expected text shows which value and language
 * reached them. Custom texts are set globally, so the test that sets them also clears them.
 */
#include <gtest/gtest.h>

#include "language/anrede.hpp"
#include "language/texte.hpp"

namespace {

using json = nlohmann::ordered_json;

TEST(Anrede, BriefUndFormellJeSpracheUndSchluessel) {
    struct Fall {
        // The key picks the form of address. An empty or unknown one, such as onbekend, gives a
        // neutral greeting with the full name.
        std::string lang, key, name, brief, formell;
    };
    // With a known key the first word of the name is dropped and the rest is used: "Eva Maria
    // Schulz" becomes "Maria Schulz", and "Meier, Jan" becomes "Jan". A single word is kept. Runs
    // of blanks shrink to one, and a no-break space separates words too. The neutral greeting only
    // trims the ends, so "Jan  de Vries" keeps its two inner blanks. Languages are matched
    // exactly: DE, fr and an empty one all get German.
    const std::vector<Fall> faelle = {
        {"de", "herr", "Jan Meier", "Lieber Herr Meier,", "Sehr geehrter Herr Meier,"},
        {"de", "frau", "Eva Maria Schulz", "Liebe Frau Maria Schulz,",
         "Sehr geehrte Frau Maria Schulz,"},
        {"de", "familie", "  Jan   de  Vries ", "Liebe Familie de Vries,",
         "Sehr geehrte Familie de Vries,"},
        {"de", "herr_frau", "Jan Meier", "Liebe Frau Meier, lieber Herr Meier,",
         "Sehr geehrte Frau Meier, sehr geehrter Herr Meier,"},
        {"nl", "herr", "Jan Jansen", "Beste heer Jansen,", "Geachte heer Jansen,"},
        {"nl", "frau", "An Jansen", "Beste mevrouw Jansen,", "Geachte mevrouw Jansen,"},
        {"nl", "familie", "Jan Jansen", "Beste familie Jansen,", "Geachte familie Jansen,"},
        {"nl", "herr_frau", "Jan Jansen", "Beste heer en mevrouw Jansen,",
         "Geachte heer en mevrouw Jansen,"},
        {"en", "herr", "John Smith", "Dear Mr Smith,", "Dear Mr Smith,"},
        {"en", "frau", "Jane Smith", "Dear Ms Smith,", "Dear Ms Smith,"},
        {"en", "familie", "John Smith", "Dear Smith family,", "Dear Smith family,"},
        {"en", "herr_frau", "John Smith", "Dear Mr and Mrs Smith,", "Dear Mr and Mrs Smith,"},
        {"de", "herr", "Meier", "Lieber Herr Meier,", "Sehr geehrter Herr Meier,"},
        {"de", "frau", "", "Liebe Frau ,", "Sehr geehrte Frau ,"},
        {"de", "herr", "Meier, Jan", "Lieber Herr Jan,", "Sehr geehrter Herr Jan,"},
        {"de", "familie", "Jan und Eva Meier", "Liebe Familie und Eva Meier,",
         "Sehr geehrte Familie und Eva Meier,"},
        {"de", "", " Jan  de Vries ", "Guten Tag Jan  de Vries,", "Guten Tag Jan  de Vries,"},
        {"nl", "onbekend", "Jan de Vries", "Beste Jan de Vries,", "Beste Jan de Vries,"},
        {"en", "", "John Smith", "Dear John Smith,", "Dear John Smith,"},
        {"fr", "herr", "Jan Meier", "Lieber Herr Meier,", "Sehr geehrter Herr Meier,"},
        {"DE", "frau", "Eva Meier", "Liebe Frau Meier,", "Sehr geehrte Frau Meier,"},
        {"", "", "", "Guten Tag ,", "Guten Tag ,"},
        {"de", "herr", "Jörg\xC2\xA0Müller", "Lieber Herr Müller,", "Sehr geehrter Herr Müller,"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.lang + "/" + f.key + "/" + f.name);
        // Both forms are checked from the same row. They differ in German and Dutch when the key
        // is known; English has one wording for both.
        EXPECT_EQ(i18n::briefanrede(f.lang, f.key, f.name), f.brief);
        EXPECT_EQ(i18n::briefanrede_formell(f.lang, f.key, f.name), f.formell);
    }
}

TEST(Anrede, EigeneAnredeGewinnt) {
    // The guest's own salutation is trimmed and given a comma unless it already ends in an
    // exclamation mark. One made only of blanks counts as none.
    const std::vector<std::pair<std::string, std::string>> faelle = {{"Hallo Jan", "Hallo Jan,"},
                                                                     {"  Moin Jan,  ", "Moin Jan,"},
                                                                     {"Hi Jan!", "Hi Jan!"},
                                                                     {"   ", "Lieber Herr Meier,"}};
    for (const auto& [eigene, aus] : faelle) {
        // The last row's expected text is only a marker for "no own salutation". The built one
        // then depends on the call: informal Dutch here, formal German below.
        EXPECT_EQ(i18n::briefanrede("nl", "herr", "Jan Meier", eigene),
                  aus == "Lieber Herr Meier," ? "Beste heer Meier," : aus);
        EXPECT_EQ(i18n::briefanrede_formell("de", "herr", "Jan Meier", eigene),
                  aus == "Lieber Herr Meier," ? "Sehr geehrter Herr Meier," : aus);
    }
}

TEST(Dokumentintro, JeArtUndAnzahlung) {
    const json gast = {{"anrede", "frau"}, {"name", "Eva Schulz"}, {"briefanrede", ""}};
    // Writes the amount and language it was given into the text, so 300 in German reads G(300,de).
    // The cast drops any cents.
    auto geld = [](double b, std::string_view l) {
        return "G(" + std::to_string(static_cast<int>(b)) + "," + std::string(l) + ")";
    };
    auto datum = [](std::string_view d, std::string_view l) {
        return "D(" + std::string(d) + "," + std::string(l) + ")";
    };

    // An offer builds the formal salutation from the guest and ignores the stored one.
    EXPECT_EQ(i18n::dokument_intro("de", "angebot", {{"gast", gast}, {"anrede", "Gespeichert,"}},
                                   geld, datum),
              "Sehr geehrte Frau Schulz,\n\nvielen Dank für Ihre Anfrage. Gerne unterbreite ich "
              "Ihnen folgendes Angebot:");
    // The utilities bill has no salutation, even though a guest is given.
    EXPECT_EQ(i18n::dokument_intro("de", "nebenkosten", {{"gast", gast}}, geld, datum),
              "Für Ihren Aufenthalt rechne ich die Verbrauchskosten wie folgt ab:");
    // The final invoice needs neither guest nor amounts, so an empty object is enough.
    EXPECT_EQ(i18n::dokument_intro("en", "gesamt", json::object(), geld, datum),
              "For your stay, please find below the final invoice covering the travel price and "
              "utilities:");
    // A kind without a text of its own returns the key that was looked up, here intro_storno.
    EXPECT_EQ(i18n::dokument_intro("de", "storno", json::object(), geld, datum), "intro_storno");

    // The stored salutation of the snapshot wins for the confirmation.
    EXPECT_EQ(i18n::dokument_intro("de", "rechnung",
                                   {{"gast", gast},
                                    {"anrede", "Liebe Eva,"},
                                    {"anzahlung", 300},
                                    {"anzahlung_bezahlt", "2025-03-01"}},
                                   geld, datum),
              "Liebe Eva,\n\nvielen Dank für Ihre Buchung. Die Anzahlung in Höhe von G(300,de) ist "
              "am D(2025-03-01,de) "
              "eingegangen. Bitte teilen Sie mir nach der Buchung Ihrer Flüge Ihre Flugdaten mit.");
    // The wording without the deposit sentence, shared by the next three checks. The guest's empty
    // briefanrede counts as none, so the informal salutation is built.
    const std::string offen_de =
        "Liebe Frau Schulz,\n\nvielen Dank für Ihre Buchung. Bitte teilen Sie mir nach der Buchung "
        "Ihrer Flüge Ihre Flugdaten mit.";
    // A deposit was agreed, but without a payment date it is not mentioned.
    EXPECT_EQ(
        i18n::dokument_intro("de", "rechnung", {{"gast", gast}, {"anzahlung", 300}}, geld, datum),
        offen_de);
    // A payment date alone is not enough either: with an amount of 0 there is nothing to confirm.
    EXPECT_EQ(
        i18n::dokument_intro(
            "de", "rechnung",
            {{"gast", gast}, {"anzahlung", 0}, {"anzahlung_bezahlt", "2025-03-01"}}, geld, datum),
        offen_de);
    // A negative amount is treated like zero.
    EXPECT_EQ(
        i18n::dokument_intro(
            "de", "rechnung",
            {{"gast", gast}, {"anzahlung", -50}, {"anzahlung_bezahlt", "2025-03-01"}}, geld, datum),
        offen_de);
    // An unknown language falls back to German, and without a guest the neutral greeting is left
    // with an empty name.
    EXPECT_EQ(i18n::dokument_intro("xx", "rechnung", json::object(), geld, datum),
              "Guten Tag ,\n\nvielen Dank für Ihre Buchung. Bitte teilen Sie mir nach der Buchung "
              "Ihrer Flüge Ihre Flugdaten mit.");
    // With the real formatters in Dutch.
    EXPECT_EQ(
        i18n::dokument_intro("nl", "rechnung",
                             {{"gast", {{"anrede", "herr"}, {"name", "Jan Jansen"}}},
                              {"anzahlung", 250.5},
                              {"anzahlung_bezahlt", "2025-03-01"}}),
        "Beste heer Jansen,\n\nhartelijk dank voor uw boeking. De aanbetaling van €\xC2\xA0"
        "250,50 is op 01-03-2025 "
        "ontvangen. Wilt u mij uw vluchtgegevens doorgeven zodra u uw vluchten heeft geboekt?");
}

TEST(Dokumentintro, EigenerTextErhaeltAuchDieOffeneAnzahlung) {
    // Replaces the text used while the deposit is unpaid with one that prints every placeholder,
    // including those the standard wording leaves out.
    i18n::overrides_setzen(
        {{"de", {{"intro_rechnung_offen", "{anrede} Anzahlung: [{anzahlung}] [{datum}]"}}}});
    auto geld = [](double b, std::string_view) { return std::to_string(static_cast<int>(b)); };
    auto datum = [](std::string_view d, std::string_view) { return std::string(d); };
    const json gast = {{"anrede", "herr"}, {"name", "Jan Meier"}};
    // The amount is filled in although nothing was paid, while the missing payment date becomes an
    // empty text.
    EXPECT_EQ(
        i18n::dokument_intro("de", "rechnung", {{"gast", gast}, {"anzahlung", 300}}, geld, datum),
        "Lieber Herr Meier, Anzahlung: [300] []");
    // Without any deposit the amount stays empty as well, rather than showing 0.
    EXPECT_EQ(i18n::dokument_intro("de", "rechnung", {{"gast", gast}}, geld, datum),
              "Lieber Herr Meier, Anzahlung: [] []");
    // The overrides outlive the test, so they are cleared here; later tests expect the standard
    // German texts.
    i18n::overrides_setzen({});
}

}  // namespace
