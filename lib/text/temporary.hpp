#pragma once
// Functions that return a view into their text argument refuse a std::string temporary: the
// view would point into a string that dies at the end of the statement. Each such function gets
// a deleted overload constrained by this concept, so the mistake does not compile.
#include <concepts>
#include <string>
#include <type_traits>

namespace text {

// Deduced from a forwarding reference, T is a plain (possibly const) std::string only for an
// rvalue; an lvalue deduces a reference type and stays with the string_view overload.
template <class T>
concept string_temporary = std::same_as<std::remove_cv_t<T>, std::string>;

}  // namespace text
