#pragma once
// The message pages and the language switches on a loopback port, today pinned to
// 15.06.2025, with a small fixture: one house, one Dutch guest, one booking.
#include <gtest/gtest.h>

#include <string>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace korrespondenztest {

int port();

struct Daten {
    int64_t hid = 0, gid = 0, bid = 0;
};
// Empties the tables and writes the fixture afresh.
Daten neu();

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

}  // namespace korrespondenztest
