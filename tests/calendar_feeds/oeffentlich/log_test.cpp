// Reading the agent's log: its tail, the public address, and why the agent ended.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "calendar_feeds/tunnel_intern.hpp"
#include "language/ui_texte.hpp"
#include "tests/hilfe/testdaten.hpp"

namespace {

// gtest builds a new fixture for each test, so the folder starts without an ngrok.log and the
// first check of each Log test covers the missing file. LOG_ORDNER is global to the tunnel module,
// so it is cleared again for the tests that follow.
struct Log : ::testing::Test {
    testhilfe::TempOrdner ordner;
    void SetUp() override { tunnel::LOG_ORDNER = ordner.pfad; }
    void TearDown() override { tunnel::LOG_ORDNER.clear(); }
    void schreiben(const std::string& inhalt) {
        // Opening truncates, so a call replaces the whole log. The temporary closes at the end of
        // the statement, which puts the text on disk before the next read, and binary mode keeps
        // \r\n and stray bytes as given.
        std::ofstream(ordner.pfad / "ngrok.log", std::ios::binary) << inhalt;
    }
};

std::string zeilen(size_t n, const std::string& zeile) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += zeile + "\n";
    return out;
}

// Builds the expected text from the module's own table, so rewording an entry does not break the
// cases below. A code that is missing from the table gives "?", which makes the comparison fail.
std::string erklaerung(const std::string& code) {
    for (const auto& [c, text] : tunnel::NGROK_FEHLER)
        if (c == code) return text + " (" + code + ")";
    return "?";
}

TEST_F(Log, Ende) {
    EXPECT_EQ(tunnel::log_ende(), "");
    std::string ae;
    for (int i = 0; i < 5000; ++i) ae += "ä";
    schreiben(ae + "x");
    EXPECT_EQ(tunnel::log_ende(4), "äääx");
    // The limit counts characters, not bytes: the default of 1500 leaves 1499 two-byte "ä" and the
    // "x", which is 2999 bytes.
    EXPECT_EQ(tunnel::log_ende().size(), 1499u * 2 + 1);
    // bytes that are no UTF-8 read as the replacement character
    schreiben(
        "a\xff\xfe"
        "b");
    // Each bad byte counts as one character, so three characters are two replacements and the "b".
    // The literals are split because "\xfeb" would be read as one hex escape.
    EXPECT_EQ(tunnel::log_ende(3),
              "\xef\xbf\xbd\xef\xbf\xbd"
              "b");
    EXPECT_EQ(tunnel::log_ende(100),
              "a\xef\xbf\xbd\xef\xbf\xbd"
              "b");
}

TEST_F(Log, UrlAusLog) {
    EXPECT_EQ(tunnel::url_aus_log(), "");
    // The last https address wins and an http one is passed over. The address must follow "url="
    // directly, so a quote in between gives no match, while a quote or blank after it ends it. A
    // filler line has 21 bytes: 400 of them (8400) push the address out of the window, 300 (6300)
    // do not.
    const struct {
        std::string log;
        const char* url;
    } faelle[] = {
        {"lvl=info msg=x\n", ""},
        {"t=1 url=https://a.ngrok.app\nt=2 url=https://b.ngrok.app other=1\n",
         "https://b.ngrok.app"},
        {"url=https://a.app\nurl=http://nur-http.app\n", "https://a.app"},
        {"obj=tunnels url=\"https://c.app\"x\n", ""},
        {"x url=https://c.app\" y=1\n", "https://c.app"},
        {"addr=http://127.0.0.1:5071 url=https://d.app\tlvl=info", "https://d.app"},
        // beyond the last 8000 characters
        {"url=https://alt.app\n" + zeilen(400, "lvl=info msg=\"warte\""), ""},
        {"url=https://alt.app\n" + zeilen(300, "lvl=info msg=\"warte\""), "https://alt.app"},
    };
    for (const auto& f : faelle) {
        schreiben(f.log);
        EXPECT_EQ(tunnel::url_aus_log(), f.url) << f.log.substr(0, 80);
    }
}

TEST_F(Log, FehlerAusLog) {
    EXPECT_EQ(tunnel::fehler_aus_log(), "ngrok wurde unerwartet beendet.");
    const std::string lang(400, 'x');
    // Expected order of the search: a code from the table, then the last error line, then the last
    // line with text. Results are cut to their last 300 characters: the lvl=crit line with 400 "x"
    // has 415, so 299 "x" and the closing quote remain.
    const struct {
        std::string log;
        std::string text;
    } faelle[] = {
        {"\n  \n\t\n", "ngrok wurde unerwartet beendet."},
        // table order, not the order in the log
        {"lvl=eror err=\"ERR_NGROK_108\"\nlvl=eror err=\"ERR_NGROK_105\"\n",
         erklaerung("ERR_NGROK_105")},
        {"x ERR_NGROK_15002 y\nlvl=crit msg=ende\n", erklaerung("ERR_NGROK_15002")},
        {"lvl=eror msg=\"failed\" err=\"ERR_NGROK_999 etwas\"\n", "ERR_NGROK_999 etwas"},
        {"lvl=eror err=  \"kein Netz\"  \n", "kein Netz"},
        {"lvl=eror err=\"" + lang + "\"\n", std::string(300, 'x')},
        // the last error line decides
        {"lvl=eror err=erstens\nlvl=info msg=weiter\nlvl=eror err=zweitens\nlvl=info msg=ok\n",
         "zweitens"},
        {"lvl=crit msg=\"" + lang + "\"\n", std::string(300 - 1, 'x') + "\""},
        {"lvl=crit msg=kaputt\r\nlvl=info msg=ok\r\n", "lvl=crit msg=kaputt"},
        // no marker: the last line that is not blank
        {"erste Zeile\nflag provided but not defined: -url\n\n  \n",
         "flag provided but not defined: -url"},
        {"z\n" + lang + "\n", std::string(300, 'x')},
        // a code before the last 6000 characters is not seen
        {"ERR_NGROK_108\n" + zeilen(300, "lvl=info msg=\"warte\"") + "letzte\n", "letzte"},
        {"ERR_NGROK_108\n" + zeilen(250, "lvl=info msg=\"warte\"") + "letzte\n",
         erklaerung("ERR_NGROK_108")},
        {"lvl=eror err=\"kaputt \xff\"\n", "kaputt \xef\xbf\xbd"},
    };
    for (const auto& f : faelle) {
        schreiben(f.log);
        EXPECT_EQ(tunnel::fehler_aus_log(), f.text) << f.log.substr(0, 80);
    }
}

TEST(Erklaerungen, AufEnglischUndNiederlaendisch) {
    // A new table entry without an English and a Dutch text fails here. The code in brackets must
    // survive translation, but the wording itself is not checked.
    for (const auto& [code, text] : tunnel::NGROK_FEHLER)
        for (const char* l : {"en", "nl"}) {
            const std::string m = text + " (" + code + ")";
            const std::string t = ui_sprache::hinweis(m, l);
            EXPECT_NE(t, m) << l;
            EXPECT_NE(t.find("(" + code + ")"), std::string::npos) << t;
        }
}

}  // namespace
