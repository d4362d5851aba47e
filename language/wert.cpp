/*
 * Converts JSON and database values into the one argument type of the formatting functions and
 * prints it the way Python would. Text is normally held as a view of the caller's string, and a
 * Wert keeps a string of its own only where no lasting source exists. The constructors set the
 * kind and the value, the assignment keeps view and owned string together, and str() reads them
 * back by kind.
 */
#include "language/wert.hpp"

#include <nlohmann/json.hpp>

#include "lib/text/brace_format.hpp"
#include "lib/text/integer.hpp"

namespace i18n {

// A JSON string is not copied: text_ looks into j, so j must outlive this Wert and stay unchanged.
// Null leaves the default, which is the empty kind.
Wert::Wert(const nlohmann::ordered_json& j) {
    switch (j.type()) {
        case nlohmann::ordered_json::value_t::null:
        case nlohmann::ordered_json::value_t::discarded:
            break;
        case nlohmann::ordered_json::value_t::boolean:
            *this = Wert(j.get<bool>());
            break;
        case nlohmann::ordered_json::value_t::number_float:
            *this = Wert(j.get<double>());
            break;
        case nlohmann::ordered_json::value_t::number_integer:
        case nlohmann::ordered_json::value_t::number_unsigned:
            *this = Wert(j.get<int64_t>());
            break;
        case nlohmann::ordered_json::value_t::string:
            art_ = Art::text;
            text_ = j.get_ref<const std::string&>();
            break;
        // Lists and objects have no text to point at, so the dumped form is stored here.
        // hat_eigen_ must be set along with it, since the assignment relies on that flag to point
        // the view at the right string.
        default:
            art_ = Art::anderes;
            eigen_ = j.dump();
            hat_eigen_ = true;
            text_ = eigen_;
    }
}

Wert::Wert(const nlohmann::json& j) {
    const nlohmann::ordered_json kopie(j);
    *this = Wert(kopie);
    // Lists and objects already own their dumped text after the assignment above, so plain text is
    // the one kind still pointing into the copy.
    if (art_ == Art::text && !hat_eigen_) {
        // The converted copy dies here: keep the text itself.
        eigen_ = std::string(text_);
        hat_eigen_ = true;
        text_ = eigen_;
    }
}

// A value that is neither integer, real nor text leaves the Wert empty. Text is held as a view, so
// the database value's text must stay valid for as long as this Wert is read.
Wert::Wert(const sql::Value& v) {
    if (v.is_int())
        *this = Wert(v.as_int());
    else if (v.is_real())
        *this = Wert(v.as_double());
    else if (v.is_text())
        art_ = Art::text, text_ = v.text();
}

// The copy constructor goes through here as well, so a new field must be added to this list or
// copies will lose it.
Wert& Wert::operator=(const Wert& o) {
    if (this == &o) return *this;
    art_ = o.art_;
    zahl_ = o.zahl_;
    ganz_ = o.ganz_;
    datum_ = o.datum_;
    eigen_ = o.eigen_;
    hat_eigen_ = o.hat_eigen_;
    // An owned text must be viewed in this object's own string; taking over o.text_ would point
    // into o and dangle once o is gone. A borrowed view is simply shared.
    text_ = hat_eigen_ ? std::string_view(eigen_) : o.text_;
    return *this;
}

std::string Wert::str() const {
    switch (art_) {
        case Art::leer:
            return "None";
        case Art::wahr:
            return zahl_ ? "True" : "False";
        case Art::zahl:
            // ganz_ records that the number came from an integer type, so 3 prints as "3" while
            // 3.0 takes the float form. If truncation yields no integer, the float form is used
            // too.
            if (const auto n = ganz_ ? text::truncate_to_int(zahl_) : std::nullopt)
                return std::to_string(*n);
            return text::py_float_repr(zahl_);
        case Art::text:
        case Art::anderes:
            return std::string(text_);
        case Art::datum:
            // Dates print without a time, because the constructor for DateTime keeps just the
            // date.
            return datum_.iso();
    }
    return "";
}

}  // namespace i18n
