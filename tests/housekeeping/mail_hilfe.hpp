/*
 * Prepares data and accounts for the mail tests, posts their forms and takes apart what the
 * servers recorded. A test usually calls maerz() first, starts a server with ca(), stores an
 * account that points at it, and posts a mailformular() through senden(). The messages shown to
 * the user come back in Post, while the mail itself is read from the server with lesen() or roh().
 * The account has to be stored after the server is started, because its port is known only then.
 */
#pragma once
// Real mail servers for the housekeeping mail tests, the form the mail page posts, and a
// reader of the messages that arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/geheimnisse.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/housekeeping/umgebung.hpp"

namespace hktest {

using Felder = std::vector<std::pair<std::string, std::string>>;

// One certificate authority serves the whole test program. It is made trusted before it is handed
// out, so a server started with ca() can be reached over TLS.
inline const testhilfe::TestCa& ca() {
    static const testhilfe::TestCa c;
    c.vertrauen();
    return c;
}

// The period that mailformular() posts, in the form the redirect back to the plan carries it;
// change both together.
inline const std::string PERIODE = "von=2025-03-01&bis=2025-03-29&sprache=en";
inline const std::string PLAN = "/housekeeping?" + PERIODE;

// Two stays in March in house "Möwe".
inline void maerz() {
    // Greta leaves on 9 March, the day Piet arrives in the same house, so Piet is the next guest
    // for her cleaning. Greta is booked first and has the lower id, which tests use to find either
    // stay.
    leeren();
    einstellen("vermieter_name", "Anna Vermieterin");
    const int64_t h = haus("Möwe");
    buchung(h, gast("Greta"), "2025-03-02", "2025-03-09");
    buchung(h, gast("Piet"), "2025-03-09", "2025-03-16");
}

// Fills all four fields, which makes the landlord's account complete; it then takes precedence
// over a guest account on the mail page.
inline void vermieter_konto(const testhilfe::SmtpServer& smtp) {
    einstellen("smtp_server", "127.0.0.1");
    einstellen("smtp_port", std::to_string(smtp.port));
    einstellen("smtp_benutzer", "vermieter@example.org");
    einstellen("smtp_passwort", geheimnisse::passwort_schuetzen("geheim"));
}

inline std::string einstellung(const std::string& key) {
    const auto r = kern::q1("SELECT value FROM settings WHERE key=?", {key});
    // The marker tells a key that was never stored from one stored as empty text.
    return r ? (*r)[0].str() : "<fehlt>";
}

// A multipart post of the browser, with its session; the answer.
struct Post {
    httplib::Response antwort;
    std::string meldungen;  // of the page the browser sees next
};

// Text fields are sent as parts without a file name, behind any files. Extra headers such as a
// foreign Origin are added to the browser's own and do not replace them.
inline Post senden(Browser& b, const std::string& pfad, const Felder& felder,
                   const httplib::MultipartFormDataItems& dateien = {},
                   const httplib::Headers& zusatz = {}) {
    httplib::MultipartFormDataItems items = dateien;
    for (const auto& [k, v] : felder) items.push_back({k, v, "", ""});
    httplib::Headers h = b.kopf();
    for (const auto& kv : zusatz) h.insert(kv);
    auto r = b.c.Post(pfad, h, items);
    // Comes before the page is fetched below, so that the follow-up request already uses what the
    // browser keeps from this answer.
    b.merken(r);
    // Without a connection an empty Response stands in, so the test fails on its expectations
    // instead of reading a missing result.
    Post p{r ? r.value() : httplib::Response{}, ""};
    if (p.antwort.status == 302)
        p.meldungen = testhilfe::meldungen(b.get(testhilfe::Browser::ort(p.antwort)).body);
    else
        p.meldungen = testhilfe::meldungen(p.antwort.body);
    return p;
}

// Starts from a full form with empty subject, text and note. Entries in mehr replace the field of
// the same name or are added if there is none.
inline Felder mailformular(const std::string& an, const Felder& mehr = {}) {
    Felder f = {{"von", "2025-03-01"}, {"bis", "2025-03-29"}, {"sprache", "en"}, {"haus", ""},
                {"email", an},         {"betreff", ""},       {"text", ""},      {"notiz", ""}};
    for (const auto& [k, v] : mehr) {
        auto it = std::find_if(f.begin(), f.end(), [&](const auto& p) { return p.first == k; });
        // The field dabei is sent once for each ticked booking, so a second one is appended and
        // must not overwrite the first.
        if (it != f.end() && k != "dabei")
            it->second = v;
        else
            f.emplace_back(k, v);
    }
    return f;
}

// Gives the message as it went over the wire, headers included. Latin-1 has a character for every
// byte, so decoding cannot fail on any content.
inline std::string roh(const nlohmann::json& nachricht) {
    return testhilfe::python_mit(
        "import base64,sys; sys.stdout.write(base64.b64decode(sys.stdin.read()).decode('latin-1'))",
        nachricht["data"].get<std::string>());
}

// Subject, attachment names and the attachment's text of a recorded message.
struct Gelesen {
    // Attachment names are joined with commas, so comparing with a single name also shows that
    // nothing else was attached. The field pdf holds the first attachment's bytes, or nothing if
    // there is none.
    std::string betreff, anhaenge, text, pdf;
};

// Python's own mail parser decodes the headers and bodies, so the check does not depend on the
// code that built the mail. JSON cannot carry raw bytes, so the PDF travels as base64 and a second
// call decodes it.
inline Gelesen lesen(const nlohmann::json& nachricht) {
    const std::string aus = testhilfe::python_mit(R"(
import base64, email, email.policy, json, sys
m = email.message_from_bytes(base64.b64decode(sys.stdin.read()), policy=email.policy.default)
teile = [p for p in m.iter_attachments()]
print(json.dumps({"betreff": str(m["Subject"]), "anhaenge": ",".join(p.get_filename() for p in teile),
                  "text": m.get_body(("plain",)).get_content(),
                  "pdf": base64.b64encode(teile[0].get_payload(decode=True)).decode() if teile else ""}))
)",
                                                  nachricht["data"].get<std::string>());
    const auto j = nlohmann::json::parse(aus);
    Gelesen g{j["betreff"], j["anhaenge"], j["text"], ""};
    g.pdf = testhilfe::python_mit(
        "import base64,sys; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))",
        j["pdf"].get<std::string>());
    return g;
}

}  // namespace hktest
