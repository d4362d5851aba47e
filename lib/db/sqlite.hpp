#pragma once
// Thin RAII layer over the SQLite C API: values, rows readable by column name and
// by position, and connections with the transaction rules the program relies on
// (a row-changing statement opens a transaction that stays open until commit;
// schema statements outside a transaction take effect at once).
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sql {

struct Error : std::runtime_error {
    int code;
    Error(int c, const std::string& msg) : std::runtime_error(msg), code(c) {}
};

class Value {
  public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : v_(static_cast<int64_t>(v)) {}
    Value(long v) : v_(static_cast<int64_t>(v)) {}
    Value(long long v) : v_(static_cast<int64_t>(v)) {}
    Value(unsigned v) : v_(static_cast<int64_t>(v)) {}
    Value(bool v) : v_(static_cast<int64_t>(v ? 1 : 0)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    template <class T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    bool is_null() const { return v_.index() == 0; }
    bool is_int() const { return v_.index() == 1; }
    bool is_real() const { return v_.index() == 2; }
    bool is_number() const { return is_int() || is_real(); }
    bool is_text() const { return v_.index() == 3; }

    // NULL and non-numeric text give the fallback; REAL is truncated for as_int.
    int64_t as_int(int64_t fallback = 0) const;
    double as_double(double fallback = 0.0) const;
    std::optional<double> opt_double() const;
    // NULL gives ""; numbers in the shortest round-trip form (12, 0.35).
    std::string str() const;
    // Reference to the text; empty for anything that is not text.
    const std::string& text() const;
    // NULL, 0, 0.0 and "" are false.
    bool truthy() const;

    nlohmann::ordered_json to_json() const;
    // The same, written into `target`: a text reuses the memory of a text already there, so
    // the rows of a long list can be written into those of the piece before.
    void assign_to(nlohmann::ordered_json& target) const;
    bool operator==(const Value& o) const { return v_ == o.v_; }

  private:
    std::variant<std::monostate, int64_t, double, std::string> v_;
};

using Params = std::vector<Value>;

class Row {
  public:
    Row() = default;
    Row(std::shared_ptr<const std::vector<std::string>> cols, std::vector<Value> vals)
        : cols_(std::move(cols)), vals_(std::move(vals)) {}

    // A missing column reads as NULL; has() tells them apart.
    const Value& operator[](std::string_view name) const;
    const Value& operator[](size_t i) const { return vals_.at(i); }
    bool has(std::string_view name) const;
    size_t size() const { return vals_.size(); }
    const std::vector<std::string>& columns() const;
    // Sets or adds a column (for records built from rows).
    void set(std::string_view name, Value v);
    nlohmann::ordered_json to_json() const;

  private:
    std::shared_ptr<const std::vector<std::string>> cols_;
    std::vector<Value> vals_;
};

// The current row of a statement being stepped through; its texts stay valid only
// until the next row.
class Cursor {
  public:
    explicit Cursor(sqlite3_stmt* s) : s_(s) {}
    int size() const { return sqlite3_column_count(s_); }
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int type(int i) const { return sqlite3_column_type(s_, i); }
    bool is_null(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
    bool is_text(int i) const { return sqlite3_column_type(s_, i) == SQLITE_TEXT; }
    int64_t integer(int i) const { return sqlite3_column_int64(s_, i); }
    // The column as text (numbers in SQLite's own text form, NULL as "").
    std::string_view text(int i) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
        return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(s_, i)))
                 : std::string_view();
    }
    // The column as a Value, as query() would give it.
    Value value(int i) const;

  private:
    sqlite3_stmt* s_;
};

class Connection {
  public:
    struct Options {
        bool read_only = false;
        bool uri = false;
        int busy_timeout_ms = 5000;
    };
    // Creates a missing file with owner-only permissions (the folder must exist).
    static Connection open(const std::filesystem::path& file);
    static Connection open(const std::string& name, const Options& o);

    Connection(Connection&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();  // an open transaction is discarded

    std::vector<Row> query(std::string_view sql, const Params& params = {});
    std::optional<Row> query_one(std::string_view sql, const Params& params = {});
    // Steps through the result without building rows, for reading large tables.
    void each(std::string_view sql, const Params& params,
              const std::function<void(const Cursor&)>& on_row);
    // Runs one statement; gives the row id of the last insert.
    int64_t execute(std::string_view sql, const Params& params = {});
    // Runs several statements as written (no implicit transaction).
    void script(std::string_view sql);
    void commit();
    void rollback();
    int changes() const { return sqlite3_changes(h_); }
    bool in_transaction() const { return h_ && !sqlite3_get_autocommit(h_); }
    sqlite3* handle() const { return h_; }

  private:
    explicit Connection(sqlite3* h) : h_(h) {}
    sqlite3* h_ = nullptr;
};

}  // namespace sql
