#pragma once
// Guests, bookings, the booking page and the document routes on a guarded loopback server,
// today pinned to 15.06.2025, and the rows the tests start from.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "tests/hilfe/webserver.hpp"

namespace dokumenttest {

using json = nlohmann::ordered_json;

int port();
// Empties the tables the tests fill and restores the shipped settings, without tourist tax.
void leeren();

int64_t haus(const std::string& name, double preis = 100, double reinigung = 50);
int64_t gast(const std::string& name, const std::string& sprache = "de");
// A confirmed stay with 2 adults at the house's prices.
int64_t buchung(int64_t hid, int64_t gid, const std::string& an, const std::string& ab);
// Meter readings of both meters: 100 kWh at 0.50 and 2 m³ at 5.00, nothing free.
void zaehler(int64_t bid);
// A stored document row written directly.
int64_t dokument_zeile(int64_t bid, const std::string& art, const std::string& nummer,
                       const std::string& datum, const std::string& daten = "{}");

sql::Row dokument_von(int64_t did);
json daten_von(int64_t did);
// Number of `documents` rows.
int64_t anzahl_dokumente();

struct Browser : testhilfe::Browser {
    Browser() : testhilfe::Browser(port()) {}
};

inline bool enthaelt(const std::string& s, const std::string& teil) {
    return s.find(teil) != std::string::npos;
}

// The id at the end of a redirect to "/dokument/<id>…".
int64_t dokument_id(const httplib::Response& r);

}  // namespace dokumenttest
