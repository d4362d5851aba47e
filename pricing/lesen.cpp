/*
 * Turns stored texts and values into dates, numbers and flags, leaving most of the parsing to i18n
 * and deciding what a failure becomes: nothing, a default or an error passed on to the caller.
 */
#include "pricing/lesen.hpp"

#include "core/fehler.hpp"
#include "language/parse.hpp"

namespace preise {

namespace {
std::string_view trim_view(std::string_view s) {
    const auto leer = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && leer(s.front())) s.remove_prefix(1);
    while (!s.empty() && leer(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

std::string trimmen(std::string_view s) {
    return std::string(trim_view(s));
}

std::optional<text::Date> datum_oder_nichts(const sql::Value& v) {
    try {
        return i18n::pdate(std::string_view(v.str()));
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

text::Date datum_pflicht(std::string_view v) {
    return i18n::pdate(v);
}

std::optional<double> fnum_opt(std::string_view v) {
    return i18n::fnum(i18n::Wert(v));
}

double fnum_oder(std::string_view v, double standard) {
    return fnum_opt(v).value_or(standard);
}

double dezimal_oder_0(std::string_view v) {
    if (trim_view(v).empty()) return 0.0;
    // The plain decimal reading goes first so that fnum, with its own view of separators, sees
    // just the texts that are left over, such as "7,5".
    if (const auto x = i18n::dezimal_lesen(v)) return *x;
    return fnum_oder(v, 0.0);
}

bool preismodell(const sql::Row& b) {
    if (!b.has("preismodell")) return false;
    const sql::Value& v = b["preismodell"];
    // The flag must be stored as a number; a text "1" does not switch the model on.
    return v.is_number() && v.as_double() == 1.0;
}

}  // namespace preise
