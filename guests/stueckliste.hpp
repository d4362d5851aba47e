#pragma once
// Long lists of the guest pages (every guest, a search that matches everyone) are sent a
// piece at a time: the rows are rendered as they go out and let go once sent.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/datenbank.hpp"

namespace gaeste {

struct Stueckliste {
    kern::Rows zeilen;
    std::string vorlage;  // renders one piece from `rows` (and `term`)
    std::string term;
    size_t gesendet = 0;
    nlohmann::ordered_json rows;  // the values of the piece rendered last, reused by the next
};

// The next piece of the list's rows in their order, or nothing once all are sent.
std::optional<std::string> naechstes_stueck(Stueckliste& l);

}  // namespace gaeste
