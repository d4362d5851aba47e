// Drafts for the desktop mail client, opened through a stand-in "xdg-open" on PATH that
// records its arguments (or fails with status 4).
#include "mail/outlook.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/fehler.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/uhr.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Root folder of all that these tests write. It is an empty path until the environment's SetUp has
// run, so the helpers below may be called from test bodies and fixtures but not from static
// initialisers.
fs::path wurzel;

// GoogleTest runs SetUp once before the first test and TearDown after the last. TMPDIR has to be
// set before anything calls ORDNER(): a call made earlier would pin the drafts to another folder,
// and the ASSERT_EQ would stop the run at once.
struct Umgebung : ::testing::Environment {
    void SetUp() override {
        wurzel = testhilfe::temp_ordner("outlook");
        fs::create_directories(wurzel / "tmp");
        fs::create_directories(wurzel / "bin");
        ::setenv("TMPDIR", (wurzel / "tmp").c_str(), 1);
        // the draft folder is fixed at first use: below the test's own temporary folder
        ASSERT_EQ(outlook::ORDNER(), wurzel / "tmp" / "Tavelund_Outlook");
        outlook::OEFFNER_WARTEN_SEK = 600;  // the stand-in always ends; wait for it
    }
    void TearDown() override { fs::remove_all(wurzel); }
};
// The call registers the environment during static initialisation, hence before main starts the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* umgebung = ::testing::AddGlobalTestEnvironment(new Umgebung);

// Binary mode keeps each byte as written, which the check for '\r' relies on. A file that is
// missing or cannot be opened gives an empty string, so a comparison with expected content fails
// rather than throws.
std::string lesen(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A stand-in opener: appends its arguments to aufrufe.txt and ends with `status`.
void oeffner(int status) {
    const fs::path p = wurzel / "bin" / "xdg-open";
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before anyone runs it. PATH will hold just this one folder, which is why the script names
    // /bin/sh in full and gets by with what the shell has built in.
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                     << (wurzel / "aufrufe.txt").string() << "'; done\nexit " << status << "\n";
    // A file made by ofstream has no execute bit, and without one the script could not be started.
    fs::permissions(p, fs::perms::owner_all);
    ::setenv("PATH", (wurzel / "bin").c_str(), 1);
}

// Regular files in the draft folder, sorted because directory_iterator promises no order. '.'
// sorts before '_', so "Entwurf_20250615_120000.eml" comes ahead of
// "Entwurf_20250615_120000_2.eml" and index 0 is the first draft. A missing folder counts as
// empty.
std::vector<fs::path> entwuerfe() {
    std::vector<fs::path> r;
    if (!fs::exists(outlook::ORDNER())) return r;
    for (const auto& e : fs::directory_iterator(outlook::ORDNER()))
        if (e.is_regular_file()) r.push_back(e.path());
    std::sort(r.begin(), r.end());
    return r;
}

// Each test starts without a draft folder, without a record of calls and with an opener that
// succeeds. Calling oeffner(0) also puts PATH back, which OeffnerScheitert leaves pointing
// elsewhere.
struct Entwurf : ::testing::Test {
    // Holds the program's clock at this day for the life of the test; the file names expected
    // below therefore carry 20250615_120000.
    testhilfe::Heute heute{2025, 6, 15};
    void SetUp() override {
        fs::remove_all(outlook::ORDNER());
        fs::remove(wurzel / "aufrufe.txt");
        oeffner(0);
    }
};

// Reads a draft with Python's email package, so the check rests on an independent parser. Headers
// stay a list of pairs, which keeps their order and repeats, with encoded words decoded. walk()
// also yields the multipart container itself, before its children. Bodies are packed in base64
// again so that binary content survives the trip through JSON.
json zerlegen(const std::string& roh) {
    return json::parse(testhilfe::python_mit(R"(
import sys, json, email, base64
from email.header import decode_header, make_header
m = email.message_from_bytes(sys.stdin.buffer.read())
out = {"headers": [[k, str(make_header(decode_header(v)))] for k, v in m.items()], "parts": []}
for p in m.walk():
    out["parts"].append({"type": p.get_content_type(), "charset": p.get_content_charset(),
        "cte": p.get("Content-Transfer-Encoding"), "disp": p.get_content_disposition(),
        "filename": p.get_filename(),
        "b64": "" if p.is_multipart() else base64.b64encode(p.get_payload(decode=True)).decode()})
print(json.dumps(out))
)",
                                             roh));
}

std::vector<std::string> namen(const json& m) {
    std::vector<std::string> r;
    for (const auto& h : m["headers"]) r.push_back(h[0]);
    return r;
}

}  // namespace

TEST_F(Entwurf, DateiUndAufruf) {
    EXPECT_EQ(outlook::oeffnen("gast@example.nl, zwei@example.nl", "Housekeeping Juni",
                               "Liebe Grüße", {{"Plan Juni.pdf", "%PDF-1.4"}}, "ich@example.org"),
              "eml");
    const auto d = entwuerfe();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].filename(), "Entwurf_20250615_120000.eml");
    // One line in the record means the opener got exactly one argument, the full path of the
    // draft.
    EXPECT_EQ(lesen(wurzel / "aufrufe.txt"), d[0].string() + "\n") << "the draft, opened";

    const std::string roh = lesen(d[0]);
    EXPECT_EQ(roh.find('\r'), std::string::npos) << "LF line ends in a draft";
    EXPECT_TRUE(roh.starts_with("From: ich@example.org\n")) << roh;
    const json m = zerlegen(roh);
    const auto n = namen(m);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 5),
              (std::vector<std::string>{"From", "To", "Subject", "Date", "X-Unsent"}));
    EXPECT_EQ(m["headers"][1][1], "gast@example.nl, zwei@example.nl");
    // Outlook shows a message with X-Unsent: 1 as an editable, unsent draft instead of a received
    // mail.
    EXPECT_EQ(m["headers"][4][1], "1");
    for (const char* fehlt : {"Cc", "Bcc", "Reply-To", "Message-ID"})
        for (const auto& name : n) EXPECT_NE(name, fehlt);
    // Three entries for one text and one attachment, as the multipart/mixed container counts as a
    // part.
    ASSERT_EQ(m["parts"].size(), 3u);
    EXPECT_EQ(m["parts"][0]["type"], "multipart/mixed");
    EXPECT_EQ(m["parts"][1]["type"], "text/plain");
    EXPECT_EQ(m["parts"][1]["charset"], "utf-8");
    EXPECT_EQ(m["parts"][2]["type"], "application/pdf");
    EXPECT_EQ(m["parts"][2]["cte"], "base64");
    EXPECT_EQ(m["parts"][2]["disp"], "attachment");
    EXPECT_EQ(m["parts"][2]["filename"], "Plan Juni.pdf");
    // The eight bytes of "%PDF-1.4" in base64: two groups of three and a last one of two, hence
    // the single '='.
    EXPECT_EQ(m["parts"][2]["b64"], "JVBERi0xLjQ=");

    // without sender and attachments: no From, one text part; the same second gives "_2"
    outlook::oeffnen("gast@example.nl", "Kurz", "Text", {}, "");
    const auto zwei = entwuerfe();
    ASSERT_EQ(zwei.size(), 2u);
    EXPECT_EQ(zwei[1].filename(), "Entwurf_20250615_120000_2.eml");
    EXPECT_EQ(lesen(zwei[0]), roh) << "the first draft stays as it was";
    const json einfach = zerlegen(lesen(zwei[1]));
    // With an empty sender the From line is left out altogether, so To moves up to first place.
    EXPECT_EQ(namen(einfach)[0], "To");
    ASSERT_EQ(einfach["parts"].size(), 1u);
    EXPECT_EQ(einfach["parts"][0]["type"], "text/plain");
    EXPECT_EQ(einfach["parts"][0]["charset"], "utf-8");
}

TEST_F(Entwurf, OeffnerScheitert) {
    oeffner(4);
    // The wording matters here as well as the type, so the exception is caught by hand;
    // ADD_FAILURE covers the case that nothing is thrown.
    try {
        outlook::oeffnen("g@x.de", "B", "T", {}, "");
        ADD_FAILURE() << "opened";
    } catch (const Fehler& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Outlook konnte nicht geöffnet werden: xdg-open endete mit Status 4");
    }
    EXPECT_EQ(entwuerfe().size(), 1u) << "the draft stays";

    ::setenv("PATH", (wurzel / "leer").c_str(), 1);
    // PATH now names a folder that was never created. This time the opener cannot even be started,
    // and the message ends with the system's error text instead of an exit status.
    try {
        outlook::oeffnen("g@x.de", "B", "T", {}, "");
        ADD_FAILURE() << "opened";
    } catch (const Fehler& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Outlook konnte nicht geöffnet werden: No such file or directory");
    }
    EXPECT_EQ(entwuerfe().size(), 2u);
}

TEST_F(Entwurf, ZeilenumbruchSchreibtNichts) {
    // Written out unchecked, this subject would end its own header line and add a Bcc recipient. A
    // trailing CR LF in the address is refused too, although nothing follows it.
    EXPECT_THROW(outlook::oeffnen("g@x.de", "Betreff\nBcc: x@y.de", "T", {}, ""),
                 std::invalid_argument);
    EXPECT_THROW(outlook::oeffnen("g@x.de\r\n", "B", "T", {}, ""), std::invalid_argument);
    EXPECT_FALSE(fs::exists(outlook::ORDNER())) << "nothing written, no clean-up run";
    EXPECT_FALSE(fs::exists(wurzel / "aufrufe.txt"));
}

TEST_F(Entwurf, AufraeumenNach48Stunden) {
    fs::create_directories(outlook::ORDNER() / "unterordner");
    // last_write_time takes file_clock times, so noon of the fixed day is converted from the
    // system clock first.
    const auto jetzt = std::chrono::file_clock::from_sys(testhilfe::mittag(2025, 6, 15));
    // Ages in seconds around the limit of 48 * 3600 = 172800: exactly 48 hours stays, one second
    // more goes.
    const std::pair<const char*, int> dateien[] = {
        {"grenze.eml", 172800}, {"alt.eml", 172801}, {"neu.eml", 10}};
    for (const auto& [name, alter] : dateien) {
        std::ofstream(outlook::ORDNER() / name) << "x";
        fs::last_write_time(outlook::ORDNER() / name, jetzt - std::chrono::seconds(alter));
    }
    // A year old and still kept, because the clean-up leaves folders alone whatever their age.
    fs::last_write_time(outlook::ORDNER() / "unterordner", jetzt - std::chrono::hours(24 * 365));
    outlook::oeffnen("g@x.de", "B", "T", {}, "");
    EXPECT_TRUE(fs::exists(outlook::ORDNER() / "grenze.eml"));
    EXPECT_FALSE(fs::exists(outlook::ORDNER() / "alt.eml"));
    EXPECT_TRUE(fs::exists(outlook::ORDNER() / "neu.eml"));
    EXPECT_TRUE(fs::is_directory(outlook::ORDNER() / "unterordner"));
    EXPECT_TRUE(fs::exists(outlook::ORDNER() / "Entwurf_20250615_120000.eml"));
    EXPECT_FALSE(outlook::outlook_exe());
}
