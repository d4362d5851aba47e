#pragma once
// Houses named as free text in a takeover file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace uebernahme {

// The houses in id order, keyed by name: a repeated name holds the later house at the first
// one's place.
class HausIndex {
  public:
    explicit HausIndex(std::vector<sql::Row> haeuser);
    // The house with exactly this name; else the first whose lower-cased name contains the
    // text's last word, lower-cased; else none.
    const sql::Row* haus_von(std::string_view text) const;
    bool leer() const { return eintraege_.empty(); }

  private:
    struct Eintrag {
        std::string name;
        std::string klein;
        sql::Row haus;
    };
    std::vector<Eintrag> eintraege_;
};

}  // namespace uebernahme
