// The setup assistant's line helpers: joining fields into line blocks, picking the phone and
// e-mail items, the calendar proposal and the bank lines.
#include <gtest/gtest.h>

#include "setup/zeilen.hpp"

using namespace einrichtung;

namespace {

using json = nlohmann::ordered_json;

// Proposal for a machine on which just the named cloud folders exist. All three keys start as null
// and the named ones get a path, so a folder that was not found is present as null and not absent.
std::string vorschlag(std::initializer_list<const char*> gefunden) {
    json cloud = {{"dropbox", nullptr}, {"onedrive", nullptr}, {"gdrive", nullptr}};
    // Assigning to an existing key keeps its place in the ordered object. OneDrive therefore
    // stands before Google Drive whatever the argument order, and the table's "gdrive" answer for
    // both shows a ranking that does not come from the key order.
    for (const char* d : gefunden) cloud[d] = std::string("/home/x/") + d;
    return kalender_vorschlag(json{{"kal_cloud", cloud}});
}

// Puts a "|" after each line, so one string comparison checks the text, number and order of the
// lines. No lines give "".
std::string bank(const web::MultiDict& f) {
    std::string out;
    for (const std::string& z : bank_zeilen(f)) out += z + "|";
    return out;
}

}  // namespace

TEST(Zeilen, Randfaelle) {
    const struct {
        const char* fall;
        std::string ist, soll;
    } faelle[] = {
        {"no parts", zeilen_verbinden({}), ""},
        {"missing, empty, blank", zeilen_verbinden({std::nullopt, "", " \t\u00a0"}), ""},
        {"middle empty, last blank-padded", zeilen_verbinden({"Weg 1", "", "  Ort  "}),
         "Weg 1\nOrt"},
        {"line feed inside a part", zeilen_verbinden({"a\nb", " c "}), "a\nb\nc"},
        {"one-line contact: phone", telefon_zeile(kontakt_zeilen("Tel. 0521 1 · a@example.org")),
         "Tel. 0521 1"},
        {"one-line contact: mail", mail_zeile(kontakt_zeilen("Tel. 0521 1 · a@example.org")),
         "a@example.org"},
        {"first line empty", telefon_zeile(kontakt_zeilen("\nTel. 2\nb@example.org")), ""},
        {"two of each: phone",
         telefon_zeile(kontakt_zeilen("a@example.org\nTel. 1\nb@example.org\nTel. 2")), "Tel. 1"},
        {"two of each: mail",
         mail_zeile(kontakt_zeilen("a@example.org\nTel. 1\nb@example.org\nTel. 2")),
         "a@example.org"},
        {"no @", mail_zeile(kontakt_zeilen("Tel. 1\nFax 2")), ""},
        {"empty contact: phone", telefon_zeile(kontakt_zeilen("")), ""},
        {"middle dot without blanks stays", mail_zeile(kontakt_zeilen("x·y@example.org")),
         "x·y@example.org"},
        {"dropbox and onedrive", vorschlag({"dropbox", "onedrive"}), "dropbox"},
        {"gdrive and onedrive", vorschlag({"onedrive", "gdrive"}), "gdrive"},
        {"only onedrive", vorschlag({"onedrive"}), "onedrive"},
        {"none", vorschlag({}), "lokal"},
        {"no kal_cloud", kalender_vorschlag(json::object()), "lokal"},
        {"empty folder text", kalender_vorschlag(json{{"kal_cloud", {{"dropbox", ""}}}}), "lokal"},
        {"bic and bank only, any order", bank({{{"bank", "Sparkasse"}, {"bic", " BIC1 "}}}),
         "BIC: BIC1|Bank: Sparkasse|"},
        {"all bank fields", bank({{{"iban", " DE00 1 "}, {"bic", "B"}, {"bank", "N"}}}),
         "IBAN: DE00 1|BIC: B|Bank: N|"},
        {"blank bank fields", bank({{{"iban", "  "}, {"bic", ""}}}), ""},
        {"long values",
         bank({{{"iban", " DE89 3704 0044 0532 0130 00 "}, {"bank", "Sparkasse Bielefeld "}}}),
         "IBAN: DE89 3704 0044 0532 0130 00|Bank: Sparkasse Bielefeld|"},
    };
    // The results were computed while the table was built. A mismatch is reported with the name of
    // its case and the remaining cases are still compared.
    for (const auto& f : faelle) EXPECT_EQ(f.ist, f.soll) << f.fall;
}
