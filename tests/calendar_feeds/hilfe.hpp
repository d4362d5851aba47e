#pragma once
// The calendar tests share one core on a fresh data folder, served on a loopback port.
#include <cstdint>
#include <optional>
#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace kalender_test {

testhilfe::WebUmgebung& umgebung();

// Empties the tables the calendar reads and writes; the database is the environment's own.
void leeren();

int64_t haus(const std::string& name, const std::string& link = "");

struct Stay {
    int64_t haus;
    std::string an, ab;
    std::string status = "bestaetigt";
    sql::Value quelle = "manuell";
    sql::Value uid = nullptr;
};
int64_t buchung(const Stay& b);

// Runs /usr/bin/python3 with the script on standard input; its standard output.
std::string python(const std::string& skript);

}  // namespace kalender_test
