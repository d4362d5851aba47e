#pragma once
// One argument type for the formatting and reading functions, which accept what
// pages and rows hand them: nothing, numbers, texts, dates, JSON and database values.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace i18n {

class Wert {
  public:
    // anderes: a JSON list or object (its text is the JSON form).
    enum class Art { leer, zahl, text, datum, wahr, anderes };

    Wert() = default;
    Wert(std::nullptr_t) {}
    Wert(std::nullopt_t) {}
    template <class N,
              std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> = 0>
    Wert(N n) : art_(Art::zahl), zahl_(static_cast<double>(n)), ganz_(std::is_integral_v<N>) {}
    Wert(bool b) : art_(Art::wahr), zahl_(b ? 1 : 0) {}
    template <class N>
    Wert(const std::optional<N>& o) {
        if (o) *this = Wert(*o);
    }
    Wert(const char* s) : art_(Art::text), text_(s) {}
    Wert(std::string_view s) : art_(Art::text), text_(s) {}
    Wert(const std::string& s) : art_(Art::text), text_(s) {}
    Wert(const text::Date& d) : art_(Art::datum), datum_(d) {}
    Wert(const text::DateTime& d) : art_(Art::datum), datum_(d.date) {}
    Wert(const nlohmann::ordered_json& j);
    Wert(const nlohmann::json& j);
    Wert(const sql::Value& v);

    Wert(const Wert& o) { *this = o; }
    Wert& operator=(const Wert& o);

    Art art() const { return art_; }
    bool leer() const { return art_ == Art::leer; }
    bool ist_zahl() const { return art_ == Art::zahl; }
    bool ist_text() const { return art_ == Art::text; }
    bool ist_datum() const { return art_ == Art::datum; }
    // Leer or the empty text.
    bool leer_oder_leertext() const { return leer() || (ist_text() && text_.empty()); }
    double zahl() const { return zahl_; }
    std::string_view text() const { return text_; }
    const text::Date& datum() const { return datum_; }
    // The value as Python's str() would print it ("None" for nothing).
    std::string str() const;

  private:
    Art art_ = Art::leer;
    double zahl_ = 0;
    bool ganz_ = false;
    std::string_view text_;
    text::Date datum_;
    std::string eigen_;  // a text of its own (JSON lists and objects, converted JSON)
    bool hat_eigen_ = false;
};

}  // namespace i18n
