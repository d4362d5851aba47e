/*
 * Wraps SQLite's C interface: a statement is prepared, its parameters are bound, and its rows are
 * stepped through and turned into values that own their data. Failures are thrown as Error. An
 * INSERT, UPDATE, DELETE or REPLACE run outside a transaction opens one first, which stays open
 * until commit or rollback, so a caller has to commit or the writes are lost when the connection
 * is destroyed. The rows of one query share a single list of column names, which a row copies
 * before adding a column of its own.
 */
#include "lib/db/sqlite.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace sql {

namespace {

// Allocation statistics take one lock shared by all connections: threads serving pages
// queued on it. Set before the library starts; later it is refused, which does no harm.
[[maybe_unused]] const int MEMSTATUS_AUS = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Lookups that find nothing return references to these two, so they must live as long as the
// program.
const Value kNull;
const std::string kEmpty;

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// The connection's message tells more than the code's general text, which serves only when there
// is no handle.
[[noreturn]] void fail(sqlite3* h, int rc) {
    throw Error(rc, h ? sqlite3_errmsg(h) : sqlite3_errstr(rc));
}

// Decides whether a statement needs a transaction by its first word, whatever its case: "  insert
// into t" does, "SELECT 1" does not.
bool changes_rows(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    // The word must be given in capitals, because only the statement's letters are converted.
    auto starts = [&](std::string_view w) {
        if (sql.size() - i < w.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(sql[i + k])) != w[k]) return false;
        return true;
    };
    return starts("INSERT") || starts("UPDATE") || starts("DELETE") || starts("REPLACE");
}

// Only the first statement of the text is compiled. The length is passed along, so the view needs
// no terminating zero.
Stmt prepare(sqlite3* h, std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(h, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) fail(h, rc);
    return Stmt(s);
}

// Requires exactly as many values as the statement has parameters. SQLite counts them from 1, so
// params[0] goes to position 1. Text is bound as transient, which makes SQLite take its own copy.
void bind(sqlite3* h, sqlite3_stmt* s, const Params& params) {
    const int n = sqlite3_bind_parameter_count(s);
    if (n != static_cast<int>(params.size()))
        throw Error(SQLITE_RANGE, fmt::format("Incorrect number of bindings supplied: {} needed, "
                                              "{} supplied",
                                              n, params.size()));
    for (int i = 0; i < n; ++i) {
        const Value& v = params[i];
        int rc;
        if (v.is_null())
            rc = sqlite3_bind_null(s, i + 1);
        else if (v.is_int())
            rc = sqlite3_bind_int64(s, i + 1, v.as_int());
        else if (v.is_real())
            rc = sqlite3_bind_double(s, i + 1, v.as_double());
        else
            rc = sqlite3_bind_text(s, i + 1, v.text().data(), static_cast<int>(v.text().size()),
                                   SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) fail(h, rc);
    }
}

Value column(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<long long>(sqlite3_column_int64(s, i)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(s, i));
        case SQLITE_NULL:
            return Value();
        default: {
            // Text and blobs both come here. The text is fetched before its length, since fetching
            // may convert the value, and the length keeps any zero bytes inside.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            return Value(std::string(p ? p : "", sqlite3_column_bytes(s, i)));
        }
    }
}

}  // namespace

// ---- Value

int64_t Value::as_int(int64_t fallback) const {
    // The index is the kind held: 1 integer, 2 real, 3 text, anything else null. A real loses its
    // fraction, so 2.9 gives 2, and NaN fails both range tests and gives the fallback.
    switch (v_.index()) {
        case 1:
            return std::get<1>(v_);
        case 2: {
            // outside int64's range the cast is undefined behaviour
            const double d = std::get<2>(v_);
            return d >= -0x1p63 && d < 0x1p63 ? static_cast<int64_t>(d) : fallback;
        }
        case 3: {
            const auto& s = std::get<3>(v_);
            int64_t out;
            auto r = std::from_chars(s.data(), s.data() + s.size(), out);
            // The whole text must be a number that fits: "12" gives 12, while "12a", " 12" and an
            // overflow give the fallback.
            return r.ec == std::errc() && r.ptr == s.data() + s.size() ? out : fallback;
        }
        default:
            return fallback;
    }
}

double Value::as_double(double fallback) const {
    const auto o = opt_double();
    return o ? *o : fallback;
}

std::optional<double> Value::opt_double() const {
    switch (v_.index()) {
        case 1:
            return static_cast<double>(std::get<1>(v_));
        case 2:
            return std::get<2>(v_);
        case 3: {
            const auto& s = std::get<3>(v_);
            // For an empty text strtod stops where it started, which is also the end, so it would
            // pass as 0 without this line.
            if (s.empty()) return std::nullopt;
            char* end = nullptr;
            const double d = std::strtod(s.c_str(), &end);
            // Leftover characters mean it is no number: "2.5" is accepted, "2.5x" is not.
            if (end != s.c_str() + s.size()) return std::nullopt;
            return d;
        }
        default:
            return std::nullopt;
    }
}

std::string Value::str() const {
    switch (v_.index()) {
        case 1:
            return std::to_string(std::get<1>(v_));
        case 2:
            // Writes the shortest digits that read back as the same number, so 0.1 stays "0.1".
            return fmt::format("{}", std::get<2>(v_));
        case 3:
            return std::get<3>(v_);
        default:
            return {};
    }
}

// The reference points into this value and is valid only while it lives unchanged; other kinds
// give the shared empty string.
const std::string& Value::text() const {
    return is_text() ? std::get<3>(v_) : kEmpty;
}

bool Value::truthy() const {
    switch (v_.index()) {
        case 1:
            return std::get<1>(v_) != 0;
        case 2:
            return std::get<2>(v_) != 0.0;
        case 3:
            // Only emptiness counts for text, so "0" is true although the integer 0 is false.
            return !std::get<3>(v_).empty();
        default:
            return false;
    }
}

nlohmann::ordered_json Value::to_json() const {
    switch (v_.index()) {
        case 1:
            return std::get<1>(v_);
        case 2:
            return std::get<2>(v_);
        case 3:
            return std::get<3>(v_);
        default:
            return nullptr;
    }
}

void Value::assign_to(nlohmann::ordered_json& target) const {
    if (const auto* t = std::get_if<3>(&v_)) {
        // Assigning into the string already there lets it reuse its memory when a target is filled
        // repeatedly.
        if (target.is_string())
            target.get_ref<std::string&>().assign(*t);
        else
            target = *t;
    } else {
        target = to_json();
    }
}

// ---- Row

const Value& Row::operator[](std::string_view name) const {
    // Names are compared exactly, including case. If a query returns a name twice, the first
    // column wins; an unknown name gives the null value.
    if (!cols_) return kNull;
    for (size_t i = 0; i < cols_->size(); ++i)
        if ((*cols_)[i] == name) return vals_[i];
    return kNull;
}

bool Row::has(std::string_view name) const {
    if (!cols_) return false;
    for (const auto& c : *cols_)
        if (c == name) return true;
    return false;
}

const std::vector<std::string>& Row::columns() const {
    static const std::vector<std::string> kNone;
    return cols_ ? *cols_ : kNone;
}

void Row::set(std::string_view name, Value v) {
    if (cols_)
        for (size_t i = 0; i < cols_->size(); ++i)
            if ((*cols_)[i] == name) {
                vals_[i] = std::move(v);
                return;
            }
    // The list of names may be shared with the other rows of the query. Adding to it in place
    // would give those rows a name without a value, so this row gets its own copy.
    auto cols = cols_ ? std::make_shared<std::vector<std::string>>(*cols_)
                      : std::make_shared<std::vector<std::string>>();
    cols->emplace_back(name);
    cols_ = std::move(cols);
    vals_.push_back(std::move(v));
}

nlohmann::ordered_json Row::to_json() const {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    const auto& c = columns();
    // room for every column at once: each growth of the object would copy its keys
    o.get_ptr<nlohmann::ordered_json::object_t*>()->reserve(c.size());
    // A repeated column name keeps its first position but takes the last value, unlike the lookup
    // by name.
    for (size_t i = 0; i < c.size(); ++i) o[c[i]] = vals_[i].to_json();
    return o;
}

// ---- Connection

Connection Connection::open(const std::filesystem::path& file) {
    // Owner-only from the first byte: the file will hold mail passwords.
    if (!std::filesystem::exists(file)) {
        // O_EXCL makes this fail if the file has appeared in the meantime. A failure is passed
        // over here, and the open that follows reports what is wrong. SQLite takes the empty file
        // as a new database.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    return open(file.string(), Options{});
}

Connection Connection::open(const std::string& name, const Options& o) {
    sqlite3* h = nullptr;
    int flags = o.read_only ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (o.uri) flags |= SQLITE_OPEN_URI;
    // Without SQLite's own mutex a connection must not be used by two threads at the same time.
    flags |= SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(name.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle. Its message is copied first, because closing the
        // handle invalidates it.
        std::string msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
        sqlite3_close_v2(h);
        throw Error(rc, msg);
    }
    sqlite3_busy_timeout(h, o.busy_timeout_ms);
    // Plain result codes let callers compare with values such as SQLITE_BUSY without knowing the
    // finer variants.
    sqlite3_extended_result_codes(h, 0);
    return Connection(h);
}

Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        this->~Connection();
        h_ = o.h_;
        // The source gives up the handle, otherwise both connections would close it.
        o.h_ = nullptr;
    }
    return *this;
}

Connection::~Connection() {
    if (!h_) return;
    // Autocommit is off exactly while a transaction is open; what was not committed is undone
    // here.
    if (!sqlite3_get_autocommit(h_)) sqlite3_exec(h_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(h_);
}

Value Cursor::value(int i) const {
    return column(s_, i);
}

// Hands rows over one by one without collecting them. The cursor reads the statement's current
// row, so it must not be kept beyond the callback. If the callback throws, the statement is still
// finalized, but a transaction begun here stays open.
void Connection::each(std::string_view sql, const Params& params,
                      const std::function<void(const Cursor&)>& on_row) {
    if (changes_rows(sql) && sqlite3_get_autocommit(h_)) script("BEGIN");
    Stmt s = prepare(h_, sql);
    bind(h_, s.get(), params);
    const Cursor c(s.get());
    for (;;) {
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(h_, rc);
        on_row(c);
    }
}

std::vector<Row> Connection::query(std::string_view sql, const Params& params) {
    // The transaction must begin before the statement runs, or SQLite would commit the change at
    // once.
    if (changes_rows(sql) && sqlite3_get_autocommit(h_)) script("BEGIN");
    Stmt s = prepare(h_, sql);
    bind(h_, s.get(), params);
    std::vector<Row> rows;
    std::shared_ptr<std::vector<std::string>> cols;
    const int n = sqlite3_column_count(s.get());
    for (;;) {
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(h_, rc);
        // The names are read once, with the first row, and all rows then point to the same list.
        if (!cols) {
            cols = std::make_shared<std::vector<std::string>>();
            cols->reserve(n);
            for (int i = 0; i < n; ++i) cols->emplace_back(sqlite3_column_name(s.get(), i));
        }
        std::vector<Value> vals;
        vals.reserve(n);
        for (int i = 0; i < n; ++i) vals.push_back(column(s.get(), i));
        rows.emplace_back(cols, std::move(vals));
    }
    return rows;
}

// Runs the query to its end and keeps the first row, so a large result should be limited in the
// SQL.
std::optional<Row> Connection::query_one(std::string_view sql, const Params& params) {
    auto rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int64_t Connection::execute(std::string_view sql, const Params& params) {
    query(sql, params);
    // This is the connection's latest inserted row id: after an UPDATE or DELETE it still belongs
    // to an earlier INSERT, and it is 0 if there was none.
    return sqlite3_last_insert_rowid(h_);
}

// Runs several statements in a row and discards their results. It opens no transaction of its own,
// which is why the BEGIN above can go through it. The copy supplies the terminating zero that
// sqlite3_exec needs.
void Connection::script(std::string_view sql) {
    const std::string s(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(h_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        // SQLite allocated the message, so it is freed here once its text has been copied.
        sqlite3_free(err);
        throw Error(rc, msg);
    }
}

void Connection::commit() {
    // COMMIT outside a transaction is an error in SQLite; the test makes a call with nothing
    // pending do nothing.
    if (!sqlite3_get_autocommit(h_)) script("COMMIT");
}

void Connection::rollback() {
    // Likewise harmless without a transaction, so error paths can call it without checking.
    if (!sqlite3_get_autocommit(h_)) script("ROLLBACK");
}

}  // namespace sql
