/*
 * Builds mail messages with mailer::Message and has Python's email package read the serialized
 * bytes, so the writer is judged by an independent reader. A message gets its headers and body, is
 * serialized and goes through lesen, whose JSON lists the headers in order and the parts; bytes
 * then recovers a part's decoded content. Rules of the wire format, such as line ends and line
 * length, are checked on the raw string instead. The last test needs no message and covers how an
 * address list is cut up.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "lib/mailer/message.hpp"
#include "tests/hilfe/mailserver.hpp"

namespace {

// Python's own reading of a message: headers in order (decoded), parts with their decoded
// content, attachments with file name and bytes.
const char* LESER = R"(
import sys, json, email, base64, email.policy
from email.header import decode_header, make_header
raw = sys.stdin.buffer.read()
m = email.message_from_bytes(raw, policy=email.policy.compat32)
out = {"headers": [[k, str(make_header(decode_header(v)))] for k, v in m.items()], "parts": []}
d = email.message_from_bytes(raw, policy=email.policy.default)
out["from"] = [[a.display_name, a.addr_spec] for a in d["From"].addresses] if d["From"] else []
for p in m.walk():
    if p.is_multipart():
        out["parts"].append({"type": p.get_content_type()})
        continue
    body = p.get_payload(decode=True)
    out["parts"].append({"type": p.get_content_type(), "charset": p.get_content_charset(),
                         "filename": p.get_filename(), "disposition": p.get_content_disposition(),
                         "b64": base64.b64encode(body).decode()})
print(json.dumps(out))
)";

// Output that is not JSON makes parse throw, which fails the calling test at once.
nlohmann::json lesen(const std::string& roh) {
    return nlohmann::json::parse(testhilfe::python_mit(LESER, roh));
}

// Content travels as base64 because JSON text cannot carry arbitrary bytes; a second Python run
// undoes it. Call this for leaf parts only: a multipart entry has no b64 key, and reading an
// absent key through a const json is undefined.
std::string bytes(const nlohmann::json& teil) {
    const std::string b = testhilfe::python_mit(
        "import sys,base64; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))",
        teil["b64"].get<std::string>());
    return b;
}

}  // namespace

TEST(Nachricht, KoepfeInReihenfolgeUndBeideTeile) {
    mailer::Message m;
    m.add_text("Subject", "Tavelund: 3 Erinnerungen – 05.03.2025 Grüße");
    m.add_mailbox("From", "Ferienhaus Müller, Nord", "vermieter@example.org");
    m.add_addresses("To", "a@example.org; Jan <j@example.nl>,  c@example.de");
    m.add_addresses("Cc", "\"Müller, Hans\" <h@example.de>");
    m.add_mailbox("Reply-To", "", "vermieter@example.org");
    m.add_date();
    m.add_message_id("example.org");
    // One unbroken run of 3000 characters: written raw it would break the line limit checked
    // below, so the body has to be encoded.
    const std::string html = "<div>" + std::string(3000, 'x') + " ü</div>";
    m.set_alternative("Zeile 1\nGrüße\n" + std::string(1200, 'y'), html);
    const std::string roh = m.serialize();

    const auto j = lesen(roh);
    std::vector<std::string> namen;
    for (const auto& h : j["headers"]) namen.push_back(h[0]);
    const std::vector<std::string> erwartet = {"Subject",    "From",         "To",
                                               "Cc",         "Reply-To",     "Date",
                                               "Message-ID", "MIME-Version", "Content-Type"};
    EXPECT_EQ(namen, erwartet);
    EXPECT_EQ(j["headers"][0][1], "Tavelund: 3 Erinnerungen – 05.03.2025 Grüße");
    // Compared as parsed addresses, not as text: the comma in the display name must not split the
    // sender in two.
    EXPECT_EQ(j["from"],
              nlohmann::json::parse(R"([["Ferienhaus Müller, Nord", "vermieter@example.org"]])"));
    EXPECT_EQ(j["headers"][2][1], "a@example.org; Jan <j@example.nl>,  c@example.de");
    EXPECT_EQ(j["headers"][3][1], "Müller, Hans <h@example.de>");
    EXPECT_EQ(j["headers"][4][1], "vermieter@example.org");
    EXPECT_TRUE(j["headers"][6][1].get<std::string>().ends_with("@example.org>"));
    EXPECT_EQ(m.header("To"), "a@example.org; Jan <j@example.nl>,  c@example.de");
    EXPECT_EQ(m.sender(), "vermieter@example.org");

    // walk yields the container before its children, so index 0 is the multipart and the two
    // bodies follow.
    ASSERT_EQ(j["parts"].size(), 3u);
    EXPECT_EQ(j["parts"][0]["type"], "multipart/alternative");
    EXPECT_EQ(j["parts"][1]["type"], "text/plain");
    EXPECT_EQ(j["parts"][1]["charset"], "utf-8");
    EXPECT_EQ(bytes(j["parts"][1]), "Zeile 1\r\nGrüße\r\n" + std::string(1200, 'y'));
    EXPECT_EQ(j["parts"][2]["type"], "text/html");
    EXPECT_EQ(bytes(j["parts"][2]), html);

    // CRLF on the wire, no line over 998 octets, 7-bit only
    size_t zeile = 0;
    // zeile counts the octets since the last line feed, carriage return included. The i > 0 test
    // keeps i - 1 from wrapping around should the very first octet be a line feed.
    for (size_t i = 0; i < roh.size(); ++i) {
        if (roh[i] == '\n') {
            EXPECT_TRUE(i > 0 && roh[i - 1] == '\r') << i;
            zeile = 0;
        } else {
            EXPECT_LE(++zeile, 1000u);
            EXPECT_LT(static_cast<unsigned char>(roh[i]), 0x80) << i;
        }
    }
    EXPECT_EQ(m.serialize(false).find('\r'), std::string::npos);
}

TEST(Nachricht, ZeilenumbruchStartetKeinenKopf) {
    mailer::Message m;
    m.add_text("Subject", "Hallo\r\nBcc: fremd@example.org");
    m.add_mailbox("From", "Jan\nBcc: x@example.org", "v@example.org\r\nBcc: y@example.org");
    m.add_addresses("To", "a@example.org\r\nBcc: z@example.org");
    m.set_text("x");
    const auto j = lesen(m.serialize());
    for (const auto& h : j["headers"]) EXPECT_NE(h[0], "Bcc") << h[1];
    // CR and LF each turn into one space, which is why two spaces stand before "Bcc".
    EXPECT_EQ(j["headers"][0][1], "Hallo  Bcc: fremd@example.org");
    EXPECT_EQ(j["headers"][2][1], "a@example.org  Bcc: z@example.org");
}

TEST(Nachricht, AnhangMitDateinameUndBytes) {
    mailer::Message m;
    m.add_text("Subject", "Plan");
    m.add_mailbox("From", "", "v@example.org");
    m.add_addresses("To", "p@example.org");
    m.add_date();
    m.add_message_id("tavelund.local");
    // The explicit length 4 keeps the NUL, at which a plain C string would end. NUL and bytes
    // above 0x7F show whether binary content survives the transfer.
    const std::string pdf =
        "%PDF-1.4\n" + std::string("\0\x01\xff\xfe", 4) + std::string(5000, 'z');
    m.set_mixed("Anbei der Plan.", {{"Reinigungsplan März.pdf", pdf}});
    const auto j = lesen(m.serialize());
    ASSERT_EQ(j["parts"].size(), 3u);
    EXPECT_EQ(j["parts"][0]["type"], "multipart/mixed");
    EXPECT_EQ(bytes(j["parts"][1]), "Anbei der Plan.");
    EXPECT_EQ(j["parts"][2]["type"], "application/pdf");
    EXPECT_EQ(j["parts"][2]["disposition"], "attachment");
    EXPECT_EQ(j["parts"][2]["filename"], "Reinigungsplan März.pdf");
    EXPECT_EQ(bytes(j["parts"][2]), pdf);

    mailer::Message ohne;
    // With no attachments there is no multipart container: the first part is the text itself.
    ohne.set_mixed("nur Text", {});
    EXPECT_EQ(lesen(ohne.serialize())["parts"][0]["type"], "text/plain");
}

TEST(Nachricht, AdressenTeilen) {
    // Comma and semicolon both separate, surrounding blanks including the no-break space are
    // trimmed, empty pieces vanish and duplicates stay. Quotes do not protect a comma: the quoted
    // name becomes two entries.
    const std::pair<std::string, std::vector<std::string>> faelle[] = {
        {"", {}},
        {" , ; ", {}},
        {"a@x.de", {"a@x.de"}},
        {"a@x.de, b@x.de;c@x.de", {"a@x.de", "b@x.de", "c@x.de"}},
        {" a@x.de ;; b@x.de ,", {"a@x.de", "b@x.de"}},
        {"\"Müller, Hans\" <h@x.de>", {"\"Müller", "Hans\" <h@x.de>"}},
        {"a@x.de, a@x.de", {"a@x.de", "a@x.de"}},
        {"\u00a0a@x.de\u00a0", {"a@x.de"}},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(mailer::split_addresses(text), erwartet) << text;
}
