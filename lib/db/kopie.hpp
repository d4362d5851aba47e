#pragma once
// Whole-database copies with SQLite's online backup, and database images as bytes.
#include <chrono>
#include <string>

#include "lib/db/sqlite.hpp"

namespace sql {

// Copies the main database of `from` over that of `to` in one step, so the copy is one
// committed state. While a writer holds `from`, the step is retried for up to `patience`.
void copy_database(Connection& from, Connection& to,
                   std::chrono::milliseconds patience = std::chrono::seconds(5));

// The main database of `c` as the bytes of a database file.
std::string serialize(Connection& c);

}  // namespace sql
