#pragma once
// The web application with the annual overview and the bookings list on a loopback port, today
// pinned to 15.06.2025, and writers of the rows the tests start from.
#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace jahrtest {

int port();
// Empties the tables the tests fill, so that ids start at 1, and restores the shipped
// settings.
void leeren();

int64_t haus(const std::string& name, const std::string& farbe = "#2563a8");
int64_t gast(const sql::Value& name);
int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const sql::Value& status = "bestaetigt");
int64_t sperre(int64_t hid, const std::string& an, const std::string& ab,
               const sql::Value& titel = nullptr);
// Sets columns of a booking ("preis_nacht=100, kinder=NULL").
void setzen(int64_t bid, const std::string& zuweisung);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

}  // namespace jahrtest
