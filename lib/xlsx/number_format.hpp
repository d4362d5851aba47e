#pragma once
// Which number formats turn a serial number into a date or time.
#include <string_view>

namespace xlsx {

enum class FormatKind { Number, Date, Elapsed };

// Kind of a format code such as "dd.mm.yyyy", "[h]:mm" or "#,##0.00".
FormatKind format_kind(std::string_view code);
// Kind of a built-in format id that the styles part does not spell out.
FormatKind builtin_format_kind(int id);

}  // namespace xlsx
