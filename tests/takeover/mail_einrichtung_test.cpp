// A prepared guest-mail account taken into the settings once.
#include "core/geheimnisse.hpp"
#include "takeover/mail_einrichtung.hpp"

#include "core/fehler.hpp"
#include "tests/takeover/hilfe.hpp"

namespace {

namespace fs = std::filesystem;

using uebernahmetest::Umgebung;

// Each test writes mail_einrichtung.json, runs the takeover and compares the settings before and
// after through setzen() and wert(). A JSON object is taken over and its file removed, while
// content that is no object raises Fehler and leaves file and settings alone. Removing the file is
// what ends a run, so a file written later is taken again; PasswortGeschuetzt relies on that for
// its second half.
struct Mail : Umgebung {
    fs::path pfad() const { return programm.pfad / "mail_einrichtung.json"; }
};

TEST_F(Mail, Uebernahme) {
    struct Fall {
        std::string inhalt;
        std::vector<std::pair<const char*, std::string>> danach;
    };
    // Only names starting with exactly "gast_" are taken, so "smtp_passwort" and the capitalised
    // "Gast_benutzer" change nothing. Strings are stored as they are, other values as compact JSON
    // text: 587 and "587" both end as 587, and null becomes the text "null".
    const Fall faelle[] = {
        {"{}", {{"gast_benutzer", "alt"}}},
        {R"({"smtp_passwort": "x", "Gast_benutzer": "y"})", {{"gast_benutzer", "alt"}}},
        {R"({"gast_smtp_port": 587, "gast_benutzer": "neu"})",
         {{"gast_smtp_port", "587"}, {"gast_benutzer", "neu"}, {"gast_bcc", "bcc@x"}}},
        {R"({"gast_smtp_port": "587", "gast_neu": "z"})",
         {{"gast_smtp_port", "587"}, {"gast_neu", "z"}}},
        {R"({"gast_a": 0.5, "gast_b": true, "gast_c": null, "gast_d": [1, "x"], "gast_e": {"k": 2}})",
         {{"gast_a", "0.5"},
          {"gast_b", "true"},
          {"gast_c", "null"},
          {"gast_d", "[1,\"x\"]"},
          {"gast_e", "{\"k\":2}"}}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.inhalt);
        // Settings outlive a round of the loop, so both start values are set again; gast_bcc shows
        // that a key absent from the file keeps its value.
        setzen("gast_benutzer", "alt");
        setzen("gast_bcc", "bcc@x");
        datei("mail_einrichtung.json", f.inhalt);
        uebernahme::mail_einrichtung_uebernehmen();
        EXPECT_FALSE(fs::exists(pfad()));
        for (const auto& [k, v] : f.danach) EXPECT_EQ(wert(k), v) << k;
    }
    // no file: nothing happens
    uebernahme::mail_einrichtung_uebernehmen();
}

// The account's password is stored protected; an empty one stays empty.
TEST_F(Mail, PasswortGeschuetzt) {
    datei("mail_einrichtung.json", R"({"gast_passwort": "Geheim-4711", "gast_benutzer": "b"})");
    uebernahme::mail_einrichtung_uebernehmen();
    const std::string gespeichert = wert("gast_passwort");
    EXPECT_EQ(gespeichert.rfind("enc1:", 0), 0u) << gespeichert;
    EXPECT_EQ(gespeichert.find("Geheim"), std::string::npos);
    EXPECT_EQ(geheimnisse::passwort_lesen(gespeichert), "Geheim-4711");

    // The empty password has to replace the protected one from the first run, not be skipped as
    // missing.
    datei("mail_einrichtung.json", R"({"gast_passwort": ""})");
    uebernahme::mail_einrichtung_uebernehmen();
    EXPECT_EQ(wert("gast_passwort"), "");
}

// A file that is no JSON object stays and changes nothing; the message never quotes it.
TEST_F(Mail, UngueltigeDateiBleibt) {
    // A byte order mark, an array, and an object lacking a colon. In the last one the password
    // comes before the error, so a message quoting the text read so far would reveal it.
    for (const std::string& inhalt :
         {std::string("\xEF\xBB\xBF{\"gast_benutzer\": \"x\"}"), std::string("[1, 2]"),
          std::string("{\"gast_passwort\": \"Geheim-4711\", \"gast_benutzer\" \"x\"}")}) {
        SCOPED_TRACE(inhalt);
        setzen("gast_benutzer", "alt");
        datei("mail_einrichtung.json", inhalt);
        try {
            uebernahme::mail_einrichtung_uebernehmen();
            ADD_FAILURE() << "kein Fehler";
        } catch (const Fehler& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("mail_einrichtung.json"), std::string::npos) << m;
            EXPECT_EQ(m.find("Geheim"), std::string::npos) << m;
        }
        EXPECT_TRUE(fs::exists(pfad()));
        EXPECT_EQ(wert("gast_benutzer"), "alt");
    }
}

}  // namespace
