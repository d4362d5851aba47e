#pragma once
// The cash book's records as the page templates read them.
#include <nlohmann/json_fwd.hpp>

#include "cashbook/kassenbuch.hpp"

namespace kassenbuch {

nlohmann::ordered_json periode_json(const Periode& d);
// The same without the lines themselves: totals, groups and payment ways only.
nlohmann::ordered_json summen_json(const Periode& d);
nlohmann::ordered_json einst_json(const Einst& e);

}  // namespace kassenbuch
