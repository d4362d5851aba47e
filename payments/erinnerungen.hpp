#pragma once
// What needs doing now: near birthdays not yet greeted, payments overdue or due soon, and
// utility statements pending after a departure.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/text/date.hpp"

namespace zahlungen {

struct Erinnerung {
    std::string art;  // "geburtstag", "anzahlung", "rest" or "nebenkosten"
    text::Date datum;
    long tage = 0;  // datum minus the reference day
    std::string gast;
    long long gid = 0;
    std::optional<int> alter;      // birthdays: the age reached, nothing without birth year
    std::optional<long long> bid;  // payments and utility statements from here on
    std::optional<double> betrag;  // payments: the item's full amount; statements: the balance
    long long haus = 0;
    std::string anreise;
    std::string sprache;   // "de" when the guest has none
    bool zaehler = false;  // statements: a meter pair is complete
};
// The fields of the entry's kind, in their order.
nlohmann::ordered_json to_json(const Erinnerung& e);
nlohmann::ordered_json to_json(const std::vector<Erinnerung>& liste);

// The list for `heute` (today when not given), by date; entries of one date keep the order
// birthdays, payments, utility statements.
std::vector<Erinnerung> erinnerungen(std::optional<text::Date> heute = std::nullopt);

// Today's list, recomputed only when the day or the database changed since the last call.
std::shared_ptr<const std::vector<Erinnerung>> erinnerungen_aktuell();
// Its number of entries (the count every page shows).
size_t erinnerungen_anzahl();

}  // namespace zahlungen
