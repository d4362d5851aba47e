// Compiled, never run: a view into a temporary string must not compile. Case 0 holds the uses
// that must keep compiling; every other case is one use that the compiler must refuse.
#include <string>
#include <string_view>

#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

std::string wert();
const text::Regex& muster();

void pruefen() {
    const std::string s = wert();
#if FALL == 0
    [[maybe_unused]] const std::string_view a = text::strip(s);
    [[maybe_unused]] const std::string_view b = text::strip("  wörtlich ");
    [[maybe_unused]] const std::string_view c = text::strip(std::string_view(s));
    [[maybe_unused]] const std::string_view d = text::first_code_points(s, 1);
    [[maybe_unused]] const std::string_view e = text::last_code_points("abc", 1);
    [[maybe_unused]] const auto m = muster().match(s);
    [[maybe_unused]] const auto n = muster().fullmatch("x");
    [[maybe_unused]] const auto o = muster().search(s, 1);
    [[maybe_unused]] const auto p = muster().finditer(std::string_view(s));
    [[maybe_unused]] const auto q = muster().findall(wert());  // copies, points nowhere
#elif FALL == 1
    [[maybe_unused]] const std::string_view v = text::strip(wert());
#elif FALL == 2
    [[maybe_unused]] const std::string_view v = text::first_code_points(wert(), 1);
#elif FALL == 3
    [[maybe_unused]] const std::string_view v = text::last_code_points(s + "x", 1);
#elif FALL == 4
    [[maybe_unused]] const auto v = muster().match(wert());
#elif FALL == 5
    [[maybe_unused]] const auto v = muster().fullmatch(std::string(s));
#elif FALL == 6
    [[maybe_unused]] const auto v = muster().search(wert(), 0);
#elif FALL == 7
    for ([[maybe_unused]] const auto& v : muster().finditer(wert())) {
    }
#endif
}
