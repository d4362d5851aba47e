#pragma once
// The program's web application with the pricing pages on a loopback port, today pinned to
// 15.06.2025, and a small browser that keeps the session cookie.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace seiten {

// Port of the running server.
int port();
// Empties the tables the tests fill.
void leeren();

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// The flash messages of a page as "kategorie: text" lines, in order.
std::string meldungen(const std::string& seite);

}  // namespace seiten
