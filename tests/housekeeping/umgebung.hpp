#pragma once
// The housekeeping routes served on loopback with today pinned to 10.03.2025, and writers of
// the houses, guests and stays the tests start from.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <utility>
#include <vector>

#include "core/datenbank.hpp"
#include "tests/hilfe/webserver.hpp"

namespace hktest {

int port();
// Empty tables and the shipped settings.
void leeren();

int64_t haus(const std::string& name, const std::string& farbe = "");
int64_t gast(const std::string& name, const std::string& telefon = "",
             const std::string& email = "", const std::string& land = "");

using Spalten = std::vector<std::pair<std::string, sql::Value>>;
// A confirmed stay of 2 adults; `weitere` adds or overrides columns.
int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                const Spalten& weitere = {});

void einstellen(const std::string& key, const std::string& value);

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// pdftotext of a PDF, lines joined by blanks, runs of white space as one blank.
std::string pdf_text(const std::string& pdf);
int pdf_seiten(const std::string& pdf);

}  // namespace hktest
