#pragma once
// The stored stays that a utility-bill takeover looks at, read once and kept current by the
// run's own writes, with the lookups by house and arrival and by the notes' numbers.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace uebernahme {

struct Aufenthalt {
    int64_t id = 0;
    int64_t house_id = 0;
    std::string anreise, abreise, status, quelle;
    std::string notizen;
    bool nk_erledigt_null = true;
    int64_t erwachsene = 0, kinder = 0;
    bool abgelesen = false;  // an end reading of electricity or water is stored
};

class Aufenthalte {
  public:
    explicit Aufenthalte(sql::Connection& con);

    // Lookups 1-3 of a bill: same house and arrival with the same departure, not cancelled;
    // any departure, not cancelled; the same departure, any status. Lowest id each.
    Aufenthalt* nach_zeitraum(int64_t house_id, const std::string& anreise,
                              const std::string& abreise);
    // The stay whose notes hold "Buchungsnr. " + nr at the end of a line; lowest id.
    Aufenthalt* nach_buchungsnr(const std::string& nr);
    // The stay whose notes hold "Nebenkostenabrechnung Nr. " + nka + " aus Excel"; lowest id.
    Aufenthalt* nach_abrechnung(const std::string& nka);
    // Records a bill note written into a stay's notes.
    void abrechnung_vermerkt(Aufenthalt& a, const std::string& nka);

  private:
    std::vector<Aufenthalt> liste_;
    std::map<std::pair<int64_t, std::string>, std::vector<size_t>> nach_anreise_;
    std::map<std::string, size_t, std::less<>> nach_nr_;
    std::map<std::string, size_t, std::less<>> nach_nka_;
    void notizen_lesen(size_t i);
};

}  // namespace uebernahme
