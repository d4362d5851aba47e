#pragma once
// The program's web application with the bookings pages on a loopback port, today pinned to
// 15.06.2025, and helpers that write the rows the tests start from.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace buchungstest {

int port();
// Empties the tables the tests fill and restores the shipped settings.
void leeren();

int64_t haus(const std::string& name, double preis = 100, double reinigung = 50,
             double kurtaxe = 0);
int64_t gast(const std::string& name);
int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const std::string& status = "bestaetigt");
int64_t sperre(int64_t hid, const std::string& an, const std::string& ab, const sql::Value& titel);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// The flash messages of a page as "kategorie: text" lines, in order.
std::string meldungen(const std::string& seite);

}  // namespace buchungstest
