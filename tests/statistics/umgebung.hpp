#pragma once
// The program's core with the statistics routes on a loopback port, today pinned to
// 15.06.2025, and writers of the rows the tests start from.
#include <gtest/gtest.h>

#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace stattest {

int port();
// Empties the tables the tests fill and restores the shipped settings.
void leeren();
void einstellung(const std::string& key, const sql::Value& wert);

int64_t haus(const std::string& name, const sql::Value& farbe = nullptr);
int64_t gast(const std::string& name);

// A stay with meter readings; the columns not given stay empty.
struct Aufenthalt {
    int64_t hid = 0, gid = 0;
    std::string an, ab;
    std::string status = "bestaetigt";
    sql::Value erwachsene = 2, kinder = 0, anzahlung = nullptr;
    sql::Value strom_start = 1000.0, strom_ende = 1100.0, strom_preis = 0.4, strom_frei = nullptr;
    sql::Value wasser_start = 10.0, wasser_ende = 12.0, wasser_preis = 5.0, wasser_frei = nullptr;
    sql::Value notizen = nullptr, nk_erledigt = nullptr;
};
int64_t buchung(const Aufenthalt& a);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}
inline size_t anzahl(const std::string& s, const std::string& teil) {
    size_t n = 0;
    for (size_t p = s.find(teil); p != std::string::npos; p = s.find(teil, p + teil.size())) ++n;
    return n;
}

}  // namespace stattest
