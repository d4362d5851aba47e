#pragma once
// Filling of texts with named "{name}" placeholders in Python str.format syntax:
// "{name}", "{name:spec}", "{name!s}", "{{" and "}}". Values come from a JSON object;
// numbers print like Python's str() (3 -> "3", 3.0 -> "3.0", true -> "True").
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// A text that cannot be filled: a missing value, a positional placeholder, an
// unmatched brace or a format spec that does not fit the value.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string brace_format(std::string_view pattern, const nlohmann::ordered_json& values);

// Names of the placeholders in order of appearance, repeats included
// ("{a} {b:.2f} {a}" -> a, b, a). Positional placeholders give "" or their digits.
// Throws FormatError for unmatched braces.
std::vector<std::string> placeholder_names(std::string_view pattern);

// Python str() of a JSON value.
std::string py_str(const nlohmann::ordered_json& v);
// Python repr() of a float: shortest round-trip digits, "3.0", "1e+16", "inf".
std::string py_float_repr(double x);

}  // namespace text
