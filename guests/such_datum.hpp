#pragma once
// A whole search query that names a day or a month ("3.5.24", "5/2024", "März 2024").
#include <optional>
#include <string_view>

#include "lib/text/date.hpp"

namespace gaeste {

// Days from `von` up to, not including, `bis`.
struct Zeitraum {
    text::Date von;
    text::Date bis;
    bool operator==(const Zeitraum&) const = default;
};

// The period the whole query names, or nothing (also for impossible dates).
std::optional<Zeitraum> such_datum(std::string_view term);

}  // namespace gaeste
