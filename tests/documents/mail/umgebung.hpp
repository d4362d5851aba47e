#pragma once
// Documents mailed to guests and the language switches over HTTP on a guarded loopback
// server, today pinned to 15.06.2025 at noon, with real mail servers.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/datenbank.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/webserver.hpp"

namespace mailtest {

using json = nlohmann::ordered_json;

int port();

struct Daten {
    int64_t hid = 0, gid = 0, bid = 0;
};
// Empties the tables and writes one house "Haus Düne", one guest "Tom Jansen" (language
// `sprache`, e-mail `email`) and a confirmed stay 01.07.–08.07.2025 for two adults.
Daten neu(const std::string& sprache = "de", const std::string& email = "");

// A confirmed stay of two adults at 100 € a night, 50 € cleaning, no tourist tax; its id.
int64_t aufenthalt(int64_t hid, int64_t gid, const std::string& anreise,
                   const std::string& abreise);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// Issues a document of the booking through its form; its id.
int64_t ausstellen(Browser& b, int64_t bid, const std::string& art, const std::string& sprache);

sql::Row dokument(int64_t did);
std::string sprache_von(int64_t did);
std::string wert(const std::string& sql, const sql::Params& p = {});

// The guest-mail account pointed at `smtp` (and at dovecot when `imap_port` is not 0).
void gast_konto(int smtp_port, int imap_port = 0);
// The login both servers accept.
json anmeldung();

// Posts the mail form; the answer and the flash lines of the page the browser sees next.
struct Post {
    httplib::Response antwort;
    std::string meldungen;
};
Post mailen(Browser& b, int64_t did, const httplib::Params& felder);

// A received message: headers as read by Python's email package, the attachments' names.
struct Gelesen {
    std::string betreff, an, cc, bcc, text;
    std::vector<std::string> anhaenge;
    std::string erstes_pdf;  // the bytes of the first attachment
};
Gelesen lesen(const json& nachricht);

}  // namespace mailtest
