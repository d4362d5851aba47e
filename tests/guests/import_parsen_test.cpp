// Phone numbers, addresses, countries and languages of imported guests.
#include <gtest/gtest.h>

#include "guests/adresse.hpp"
#include "guests/land.hpp"
#include "guests/telefon.hpp"

using namespace gaeste_import;
using Nummern = std::vector<std::string>;

// Each case gives a cell and the numbers expected from it, in cell order. A Zelle can hold text, a
// whole number, a floating-point number or nothing, so the splitter has to cope with what a
// spreadsheet column really contains. The pieces come back as they stood, not normalised: the
// blank before "0171-1234567" and the line break before "0687654321" are part of the expected
// values. Tidying them is the work of telefon_norm, tested next.
TEST(GaesteImport, TelefonAufteilen) {
    struct Fall {
        Zelle zelle;
        Nummern erwartet;
    };
    // A comma with "mobil", the word "of" and a line break separate numbers, but a slash does not,
    // because it also occurs inside one number as in "0) 201 / 12". So "06 12345678 / 06 87654321"
    // stays one entry. Six digits give nothing and seven give a number. A floating-point cell must
    // come out as plain digits, with no decimal part or exponent.
    const std::vector<Fall> faelle = {
        {std::string("Tel.: +49 (0) 201 / 12 34 56, mobil 0171-1234567"),
         {"+49 (0) 201 / 12 34 56", " 0171-1234567"}},
        {std::string("06 12345678 / 06 87654321"), {"06 12345678 / 06 87654321"}},
        {std::string("+31 6 12345678 of 06-87654321"), {"+31 6 12345678", " 06-87654321"}},
        {std::string("0612345678\n0687654321"), {"0612345678", "\n0687654321"}},
        {std::string("(+31) 6 12345678"), {"+31) 6 12345678"}},
        {std::string("123456"), {}},
        {std::string("1234567"), {"1234567"}},
        {std::string("´+31 6 1234 5678"), {"´+31 6 1234 5678"}},
        {std::int64_t{31612345678}, {"31612345678"}},
        {31612345678.0, {"31612345678"}},
        {Zelle{}, {}},
        {std::string("keine Nummer"), {}},
    };
    // The whole vector is compared, so a missing, surplus or reordered number fails the case. A
    // failure prints the cell as text through clean, since the cell itself may be a number or
    // empty.
    for (const auto& f : faelle)
        EXPECT_EQ(telefon_aufteilen(f.zelle), f.erwartet) << clean(f.zelle);
}

// The second argument is the guest's country by its German name, or nothing. It matters for
// numbers in national form: "0201 123456" becomes "+49201123456" with Deutschland, but stays
// "0201123456" without a country. A number that brings its own country code keeps it, as "+1 (555)
// 123-4567" does for a guest from Deutschland.
TEST(GaesteImport, TelefonNorm) {
    struct Fall {
        const char* nummer;
        std::optional<std::string> land;
        const char* erwartet;
    };
    const std::optional<std::string> kein;
    // After a country code the national leading zero goes, bracketed or not: "0049 0201 123456"
    // turns 0049 into +49 and drops the 0 of 0201. Bare digits get a plus when code and length
    // both fit: "31612345678" with eleven digits does, "3161234567" with ten is left alone. With
    // "USA" the leading zero of "0201 123456" is kept and no code is added. Empty input stays
    // empty.
    const std::vector<Fall> faelle = {
        {"+31 6 12345678", kein, "+31612345678"},
        {"´+31 6 1234 5678", kein, "+31612345678"},
        {"*31612345678", kein, "+31612345678"},
        {"0031 (0)6-12345678", kein, "+31612345678"},
        {"+49 (0)201 123456", kein, "+49201123456"},
        {"0049 0201 123456", kein, "+49201123456"},
        {"+32 0470 12 34 56", kein, "+32470123456"},
        {"+43 0664 1234567", kein, "+436641234567"},
        {"+41 044 123 45 67", kein, "+41441234567"},
        {"0201 123456", "Deutschland", "+49201123456"},
        {"0201 123456", kein, "0201123456"},
        {"0201 123456", "USA", "0201123456"},
        {"06-12345678", "Niederlande", "+31612345678"},
        {"0470 12 34 56", "Belgien", "+32470123456"},
        {"0664 1234567", "Österreich", "+436641234567"},
        {"044 123 45 67", "Schweiz", "+41441234567"},
        {"31612345678", kein, "+31612345678"},
        {"3161234567", kein, "3161234567"},
        {"4920112345678", kein, "+4920112345678"},
        {"49201123456", kein, "+49201123456"},
        {"492011234", kein, "492011234"},
        {"15551234567", kein, "+15551234567"},
        {"+1 (555) 123-4567", "Deutschland", "+15551234567"},
        {"5999 1234567", kein, "+59991234567"},
        {" 0171-1234567", "Deutschland", "+491711234567"},
        {"", kein, ""},
    };
    // The failure text shows "-" for a case without a country, so the two "0201 123456" cases with
    // different results can be told apart.
    for (const auto& f : faelle)
        EXPECT_EQ(telefon_norm(f.nummer, f.land), f.erwartet)
            << f.nummer << " / " << f.land.value_or("-");
}

// Four independent lookups are tested here. The three for countries return the German country name
// or nullopt when they cannot tell, while the one for the language has to decide and falls back to
// "de".
TEST(GaesteImport, LandUndSprache) {
    using O = std::optional<std::string>;
    // The text as a whole must name a country once case, outer blanks and dots are set aside:
    // "U.S.A." and "Nederland." match. A country inside a longer text, as in "Amsterdam
    // Nederland", gives nothing, and neither does the abbreviation "NL", although "UK" is known.
    const std::vector<std::pair<const char*, O>> texte = {
        {"Nederland.", "Niederlande"},
        {" The Netherlands ", "Niederlande"},
        {"BELGIË", "Belgien"},
        {"U.S.A.", "USA"},
        {"Österreich", "Österreich"},
        {"switzerland", "Schweiz"},
        {"Curacao", "Curaçao"},
        {"UK", "Großbritannien"},
        {"NL", std::nullopt},
        {"Amsterdam Nederland", std::nullopt},
        {"Deutschland (DE)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [t, e] : texte) EXPECT_EQ(land_aus_text(t), e) << t;

    // Codes that share their first digits must not be mixed up: "+5997..." begins with +599 and is
    // Curaçao, "+597..." is Suriname. The digits must follow the plus directly, so "+ 31612345678"
    // gives nothing, while a doubled plus is accepted. The 00 form is not read here; telefon_norm
    // turns it into a plus.
    const std::vector<std::pair<const char*, O>> vorwahlen = {
        {"+31612345678", "Niederlande"}, {"+59991234567", "Curaçao"},
        {"+59971234567", "Curaçao"},     {"+5971234567", "Suriname"},
        {"+15551234567", "USA"},         {"++49201123456", "Deutschland"},
        {"+436641234567", "Österreich"}, {"+41441234567", "Schweiz"},
        {"0049201123456", std::nullopt}, {"+33123456789", std::nullopt},
        {"+ 31612345678", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [t, e] : vorwahlen) EXPECT_EQ(land_aus_vorwahl(t), e) << t;

    // The ending after the last dot decides, in either case of letters. An ending that belongs to
    // no country, such as .com, and a text without a dot give nullopt.
    const std::vector<std::pair<const char*, O>> mails = {
        {"piet@example.NL", "Niederlande"}, {"a@b.de", "Deutschland"}, {"a@b.be", "Belgien"},
        {"a@b.at", "Österreich"},           {"a@b.ch", "Schweiz"},     {"a@b.com", std::nullopt},
        {"kein punkt", std::nullopt},
    };
    for (const auto& [t, e] : mails) EXPECT_EQ(land_aus_email(t), e) << t;

    // A surname counts by its position: "Joop Maas" gives nl, but "Kees Bakker & Els" and
    // "Dijkstra, Kees", where another word comes last, give de. Particles such as "van" count as
    // well, even directly after a comma in "Els,De Wit".
    const std::vector<std::pair<const char*, const char*>> namen = {
        {"Piet van Dam", "nl"},
        {"Kees Bakker & Els", "de"},
        {"Joop Maas", "nl"},
        {"Anke Bruijn", "nl"},
        {"Dijkstra, Kees", "de"},
        {"Hans Meier", "de"},
        {"", "de"},
        {"Piet en Els Bakker", "nl"},
        {"Els,De Wit", "nl"},
    };
    for (const auto& [t, e] : namen) EXPECT_EQ(sprache_aus_name(t), e) << t;
}

// The postcode divides the cell: what stands before it becomes the street, what follows becomes
// the town. In "Dorpsstraat 12\n1234 ab Amsterdam" the code is 1234 with two letters, written back
// as "1234 AB", and this Dutch form also supplies the country Niederlande.
TEST(GaesteImport, AdresseParsen) {
    struct Fall {
        const char* zelle;
        // The guest's name helps to drop lines that name people. "Piet Bakker" goes because it
        // equals the name, and "Familie Meier-Lindholm" goes for "Erika Meier". A line such as
        // "Hans und Grete Müller" is dropped even when the name given is a different one.
        const char* name;
        Adresse erwartet;
    };
    const std::optional<std::string> kein;
    // Five digits alone do not settle the country, so "12345 Berlin" leaves it empty, whereas
    // "D-12345" gives Deutschland and "12345 Ohio" gives USA. A country written out wins over the
    // one derived from the postcode: "1234 AB Amsterdam" with "België" below is Belgien. Repeated
    // items are kept once, ignoring case, but "Berlin-Mitte" after "Berlin" differs and is
    // appended.
    const std::vector<Fall> faelle = {
        {"", "", {"", "", "", kein}},
        {"Nederland", "", {"", "", "", "Niederlande"}},
        {"Dorpsstraat 12\n1234 ab Amsterdam",
         "",
         {"Dorpsstraat 12", "1234 AB", "Amsterdam", "Niederlande"}},
        {"Piet Bakker\nDorpsstraat 12\n1234AB  Amsterdam\nNederland",
         "Piet Bakker",
         {"Dorpsstraat 12", "1234 AB", "Amsterdam", "Niederlande"}},
        {"Hauptstr. 5\n12345 Berlin", "", {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Hauptstr. 5\nD-12345 Berlin", "", {"Hauptstr. 5", "12345", "Berlin", "Deutschland"}},
        {"Hauptstr. 5\nD 12345 Berlin", "", {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Hauptstr. 5, 12345 Berlin", "", {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Dorpsstraat 12, 1234AB, Amsterdam",
         "",
         {"Dorpsstraat 12", "1234 AB", "Amsterdam", "Niederlande"}},
        {"123 Main Street\nSpringfield, IL 62701",
         "",
         {"123 Main Street", "62701", "Springfield, IL", "USA"}},
        {"1 Road\nAustin TX 73301", "", {"1 Road", "73301", "Austin, TX", "USA"}},
        {"Some Road 5\n12345 Ohio", "", {"Some Road 5", "12345", "Ohio", "USA"}},
        {"Rue Royale 1\nB-1000 Brussel", "", {"Rue Royale 1", "1000", "Brussel", kein}},
        {"Rue Royale 1\nB-1000 Brussel\nBelgië",
         "",
         {"Rue Royale 1", "1000", "Brussel", "Belgien"}},
        {"Kerkstraat 3\nNL-1234 Amsterdam",
         "",
         {"Kerkstraat 3", "1234", "Amsterdam", "Niederlande"}},
        {"Kerkstraat 3\n1234 AB Amsterdam\nBelgië",
         "",
         {"Kerkstraat 3", "1234 AB", "Amsterdam", "Belgien"}},
        {"1600 Pennsylvania Avenue\nWashington",
         "",
         {"1600 Pennsylvania Avenue", "", "Washington", kein}},
        {"12345 Main Street\nSpringfield, IL 62701",
         "",
         {"", "12345", "Main Street, Springfield, IL 62701", kein}},
        {"Kerkstraat 3\n1234 AB\nAmsterdam", "", {"Kerkstraat 3", "1234", "AB, Amsterdam", kein}},
        {"Hauptstr. 5\n12345", "", {"Hauptstr. 5", "", "12345", kein}},
        {"Musterweg 1\nCH-8001 Zürich", "", {"Musterweg 1", "", "CH-8001 Zürich", kein}},
        {"Tel. 0123 45678\nHauptstr. 5\n12345 Berlin",
         "",
         {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Telefon 0123 45678\nHauptstr. 5\n12345 Berlin",
         "",
         {"Telefon 0123 45678, Hauptstr. 5", "12345", "Berlin", kein}},
        {"Hauptstr. 5\n12345 Berlin\nBerlin", "", {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Hauptstr. 5\n12345 Berlin\nBerlin-Mitte",
         "",
         {"Hauptstr. 5", "12345", "Berlin, Berlin-Mitte", kein}},
        {"Firma X\nHauptstr. 5\n12345 Berlin",
         "Hans Müller",
         {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Hans und Grete Müller\nHauptstr. 5", "Wer auch immer", {"Hauptstr. 5", "", "", kein}},
        {"Familie Meier-Lindholm\nHauptstr. 5", "Erika Meier", {"Hauptstr. 5", "", "", kein}},
        {"Familie Meier-Lindholm\nHauptstr. 5",
         "Meier-Lindholm",
         {"Familie Meier-Lindholm", "", "Hauptstr. 5", kein}},
        {"Fam. Bakker-van Dam\nDorpsstraat 1",
         "Kees & Els Bakker",
         {"Dorpsstraat 1", "", "", kein}},
        {"Hauptstraße", "", {"Hauptstraße", "", "", kein}},
        {"Dorpsstraat 12\nDORPSSTRAAT 12\n1234 AB Amsterdam",
         "",
         {"Dorpsstraat 12", "1234 AB", "Amsterdam", "Niederlande"}},
        {"U.S.A.", "", {"", "", "", "USA"}},
        {"Amsterdam, Nederland", "", {"Amsterdam", "", "", "Niederlande"}},
        // Line breaks lost: runs of three blanks separate the items.
        {"Dorpsstraat 12   1234 AB Amsterdam",
         "",
         {"Dorpsstraat 12", "1234 AB", "Amsterdam", "Niederlande"}},
        {"Hauptstr. 5   12345   Berlin", "", {"Hauptstr. 5", "", "12345, Berlin", kein}},
        {"Hauptstr.\u00a05\r\n12345 Berlin", "", {"Hauptstr. 5", "12345", "Berlin", kein}},
        {"Hauptgasse 3\n1010 Wien\nÖsterreich", "", {"Hauptgasse 3", "1010", "Wien", "Österreich"}},
        {"Bahnhofstr. 1\n8001 Zürich, Switzerland",
         "",
         {"Bahnhofstr. 1", "8001", "Zürich", "Schweiz"}},
        {"Dorpsstraat 12\n1234 AB te Amsterdam",
         "",
         {"Dorpsstraat 12", "1234 AB", "Amsterdam", "Niederlande"}},
        {"Phone: 555\n; ;\n,", "", {"", "", "", kein}},
    };
    for (const auto& f : faelle) {
        const Adresse a = adresse_parsen(f.zelle, f.name);
        // The four fields are checked one by one, so a failing case names each field that differs,
        // and the loop goes on to the remaining cases.
        EXPECT_EQ(a.strasse, f.erwartet.strasse) << f.zelle;
        EXPECT_EQ(a.plz, f.erwartet.plz) << f.zelle;
        EXPECT_EQ(a.ort, f.erwartet.ort) << f.zelle;
        EXPECT_EQ(a.land, f.erwartet.land) << f.zelle;
    }
}
