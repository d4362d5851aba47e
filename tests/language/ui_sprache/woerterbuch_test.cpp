// Dictionary files and message translation with "{}" pattern entries.
#include <gtest/gtest.h>

#include "language/ui_texte.hpp"
#include "tests/language/ui_sprache/hilfe.hpp"

using ui_sprache::hinweis;
using ui_sprache::woerterbuch;

namespace {

using Woerterbuecher = ui_test::EigeneWoerterbuecher;

// Flattens a dictionary into "key=value" strings in the order eintraege() yields them, so one
// vector comparison checks content, order and dropped entries together.
std::vector<std::string> schluessel(const ui_sprache::Woerterbuch& wb) {
    std::vector<std::string> k;
    for (const auto& e : wb.eintraege()) k.push_back(e.first + "=" + e.second);
    return k;
}

TEST_F(Woerterbuecher, SpracheDateiZuerstDannZusatzInZeilenfolge) {
    // Zeta stands before Alpha to show that file order is kept, not sorted. The number under
    // "Zahl" must not become an entry, because only string values count.
    schreiben("en.json", R"({"Zeta": "Z", "Alpha": "A", "Gast": "Guest", "Zahl": 3})");
    // A row counts only with exactly three tab-separated fields: key, English, Dutch. The rows
    // deliberately end in "\n", "\r\n" and a lone "\r". The comment row has three fields too, so
    // only its leading "#" can exclude it.
    schreiben("zusatz.tsv",
              "# Kommentar\tx\ty\n"
              "Gast\tVisitor\tGast-nl\r\n"
              "Haus\tHouse\tHuis\r"
              "Haus\tHome\tWoning\n"
              "zwei\tFelder\n"
              "vier\ta\tb\tc\n"
              " Rand \t edge \t\n"
              "Leer\t\tleeg");
    // "Gast" stays "Guest" because the language file comes before the extra file's "Visitor", and
    // "Haus" keeps the first of its two rows. Spaces around fields survive, and an empty
    // translation is still an entry.
    EXPECT_EQ(schluessel(woerterbuch("en")),
              (std::vector<std::string>{"Zeta=Z", "Alpha=A", "Gast=Guest", "Haus=House",
                                        " Rand = edge ", "Leer="}));
    // No nl.json was written, so Dutch consists of the third column alone.
    EXPECT_EQ(schluessel(woerterbuch("nl")),
              (std::vector<std::string>{"Gast=Gast-nl", "Haus=Huis", " Rand =", "Leer=leeg"}));
    EXPECT_EQ(woerterbuch("de").size(), 0u);
    EXPECT_EQ(woerterbuch("fr").size(), 0u);
    // Comparing addresses shows that a second call returns the same stored object.
    EXPECT_EQ(&woerterbuch("en"), &woerterbuch("en"));
}

TEST_F(Woerterbuecher, KaputteSpracheDateiGibtNurDenZusatz) {
    // Four ways to spoil the language file: a byte order mark, truncated JSON, an array at the top
    // level, and a byte that is not valid UTF-8. Each discards the file as a whole, yet the extra
    // file still loads.
    for (const std::string& inhalt :
         {std::string("\xEF\xBB\xBF{\"Gast\": \"Guest\"}"), std::string("{\"Gast\": "),
          std::string("[\"Gast\"]"), std::string("{\"Gast\": \"Gu\xFF\"}")}) {
        schreiben("en.json", inhalt);
        schreiben("zusatz.tsv", "Haus\tHouse\tHuis\n");
        EXPECT_EQ(schluessel(woerterbuch("en")), std::vector<std::string>{"Haus=House"}) << inhalt;
    }
}

TEST_F(Woerterbuecher, ZusatzZeileOhneUtf8WirdUebergangen) {
    // "\xC3" opens a two-byte UTF-8 sequence that the following tab cannot complete. Only that row
    // is lost; the rows before and after it still load.
    schreiben("zusatz.tsv", "Haus\tHouse\tHuis\nKaputt\tBro\xC3\tx\nGast\tGuest\tGast\n");
    const auto& en = woerterbuch("en");
    EXPECT_EQ(schluessel(en), (std::vector<std::string>{"Haus=House", "Gast=Guest"}));
    EXPECT_EQ(&woerterbuch("en"), &en);  // kept, not read again
    EXPECT_EQ(hinweis("Gast", "nl"), "Gast");
    EXPECT_EQ(hinweis("Haus", "nl"), "Huis");
}

TEST_F(Woerterbuecher, Nachrichten) {
    // The order of these entries matters, since the first pattern that fits is used: "Haus {}"
    // stands before the longer "Haus {} belegt ab {}" and therefore hides it.
    schreiben("en.json", R"({
        "Gast gelöscht.": "Guest deleted.",
        "Gast {} gelöscht.": "Guest {} deleted.",
        "{} von {}": "{} of {}",
        "Haus {}": "House {}",
        "Haus {} belegt ab {}": "House {} taken from {}",
        "Nur {}": "Only {} and {} and {}",
        "Mehr {} und {}": "More {}",
        "Ohne {}": "Without",
        "Rechnung": "Invoice",
        "Angebot": "Offer",
        "Tage: {}": "Days: {}",
        "{}": "[{}]"
    })");
    // Example for "a von b von c": the first mark takes "a", the second takes "b von c", and that
    // value goes through the patterns again to give "b of c".
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"Gast gelöscht.", "Guest deleted."},        // exact entry wins
        {"Gast {} gelöscht.", "Guest {} deleted."},  // key with marks, as is
        {"Gast Jan Smit gelöscht.", "Guest Jan Smit deleted."},
        {"Rechnung von Angebot", "Invoice of Offer"},         // values translated
        {"Rechnung  von Angebot ", "Rechnung  of Angebot "},  // only exact keys
        {"Haus 2 belegt ab 3.5.", "House 2 belegt ab 3.5."},  // earlier entry wins
        {"Nur x", "Only x and  and "},                        // surplus marks empty
        {"Mehr a und b", "More a"},                           // surplus values dropped
        {"Ohne Ende", "Without"},
        {"Tage: 3\n", "Days: 3"},              // one final line feed
        {"a von b von c", "a of b of c"},      // shortest first value, the rest by pattern
        {"  frei Text  ", "[  frei Text  ]"},  // "{}" alone takes the rest
        {"", ""},
    };
    for (const auto& [msg, erwartet] : faelle) EXPECT_EQ(hinweis(msg, "en"), erwartet) << msg;
    // German has no dictionary here, so the message comes back unchanged, spaces included.
    EXPECT_EQ(hinweis("  frei Text  ", "de"), "  frei Text  ");
}

TEST_F(Woerterbuecher, WerteMitDatenNachMusterUndRandzeichenImSchluessel) {
    schreiben("en.json", R"x({
        "Zeitraum überschneidet sich: {} – bitte prüfen.": "Period overlaps: {} – please check.",
        "Buchung #{} ({})": "Booking #{} ({})",
        "Micazu-Sperrzeit ({})": "Micazu blocked period ({})",
        "English (US)": "English (US)",
        "Englisch (US)": "Engels (VS)",
        "– automatisch (Guten Tag + Name) –": "– automatic (Dear + name) –",
        "Gast": "Guest"
    })x");
    // The outer pattern captures both conflicts as one value, joined by "; ". Each must be
    // translated on its own: matched as a whole, "Buchung #{} ({})" could stretch its last mark up
    // to the final bracket and swallow the second conflict.
    EXPECT_EQ(hinweis("Zeitraum überschneidet sich: Buchung #3 (Jan, 1.–5.7.); Micazu-Sperrzeit "
                      "(2.–4.7. Blocked) – bitte prüfen.",
                      "en"),
              "Period overlaps: Booking #3 (Jan, 1.–5.7.); Micazu blocked period (2.–4.7. "
              "Blocked) – please check.");
    const ui_sprache::Woerterbuch& wb = woerterbuch("en");
    // Adapts finde, which returns a null pointer for an unknown key, to the optional-returning
    // lookup that stueck_uebersetzen takes.
    const auto fn = [&](const std::string& k) -> std::optional<std::string> {
        const std::string* t = wb.finde(k);
        return t ? std::optional<std::string>(*t) : std::nullopt;
    };
    // Edge characters are set aside and put back only where they are not part of a key. "(Gast)"
    // is found as "Gast", but "Englisch (US)" needs its closing bracket and the "automatisch" key
    // its dashes.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {" Englisch (US)", " Engels (VS)"},
        {"– automatisch (Guten Tag + Name) –", "– automatic (Dear + name) –"},
        {"\n  Gast: ", "\n  Guest: "},
        {"(Gast)", "(Guest)"},
        {"Gast (", "Guest ("},
    };
    for (const auto& [s, erwartet] : faelle)
        EXPECT_EQ(ui_sprache::stueck_uebersetzen(s, fn), erwartet) << s;
}

}  // namespace
