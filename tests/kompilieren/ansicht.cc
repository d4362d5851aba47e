// Compiled, never run: a view into a temporary string must not compile. The safe uses must
// keep compiling; with UNSICHER each line marked "// fall N" is one use that the compiler must
// refuse, on that line, because it calls a deleted overload.
#include <string>
#include <string_view>

#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

std::string wert();
const text::Regex& muster();

void sicher() {
    const std::string s = wert();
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
}

#ifdef UNSICHER
void unsicher() {
    const std::string s = wert();
    { [[maybe_unused]] const std::string_view v = text::strip(wert()); }  // fall 1
    { [[maybe_unused]] const std::string_view v = text::first_code_points(wert(), 1); }  // fall 2
    { [[maybe_unused]] const std::string_view v = text::last_code_points(s + "x", 1); }  // fall 3
    { [[maybe_unused]] const auto v = muster().match(wert()); }  // fall 4
    { [[maybe_unused]] const auto v = muster().fullmatch(std::string(s)); }  // fall 5
    { [[maybe_unused]] const auto v = muster().search(wert(), 0); }  // fall 6
    for ([[maybe_unused]] const auto& v : muster().finditer(wert())) {  // fall 7
    }
}
#endif
