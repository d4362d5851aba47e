#pragma once
// The real composition on a loopback port and helpers that write the rows the occupancy
// tests start from. Each test pins its own "today".
#include <gtest/gtest.h>

#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/uhr.hpp"
#include "tests/hilfe/webserver.hpp"

namespace kalendertest {

int port();
// Empties the tables the tests fill.
void leeren();

int64_t haus(const std::string& name);
int64_t gast(const std::string& name, const sql::Value& telefon = nullptr,
             const std::string& sprache = "");
int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const std::string& status = "bestaetigt");
int64_t sperre(int64_t hid, const std::string& an, const std::string& ab,
               const sql::Value& titel = nullptr);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// Text between the first `vor` and the next `nach`; empty when `vor` is missing.
std::string zwischen(const std::string& s, const std::string& vor, const std::string& nach);

}  // namespace kalendertest
