#pragma once
// Data access of the whole program. Each call is complete on its own: q/q1/ex use an idle
// connection of the calling thread (never one with open work), db() a new one.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace kern {

using sql::Params;
using sql::Row;
using sql::Value;
using Rows = std::vector<Row>;

// New connection to DB (a missing file is created, owner-only); waits 5 s for locks.
sql::Connection db();
// All rows.
Rows q(std::string_view sql, const Params& args = {});
// First row, or nothing.
std::optional<Row> q1(std::string_view sql, const Params& args = {});
// Steps through the result on the same connection as q, without building rows.
void q_zeilenweise(std::string_view sql, const Params& args,
                   const std::function<void(const sql::Cursor&)>& je_zeile);
// Runs one statement, commits, gives the id of the inserted row.
int64_t ex(std::string_view sql, const Params& args = {});
// Runs `f` on the connection q, q1 and ex of this thread use; a transaction that `f` leaves
// open is rolled back. Outside a Bindung only.
void auf_verbindung(const std::function<void(sql::Connection&)>& f);

// While it lives, q/q1/ex of this thread run on `con` and ex leaves the commit to its
// owner: code written with single calls becomes part of one transaction.
class Bindung {
  public:
    explicit Bindung(sql::Connection& con);
    ~Bindung();
    Bindung(const Bindung&) = delete;
    Bindung& operator=(const Bindung&) = delete;

  private:
    sql::Connection* vorher_;
};

struct Migration {
    const char* tabelle;
    const char* spalte;
    const char* deklaration;
};
// The creation script of the eleven tables.
extern const char* const SCHEMA;

// Adds every column of MIGRATIONEN that its table lacks, in list order.
void spalten_migrieren(sql::Connection& con);

}  // namespace kern
