#pragma once
// Finding the house and the guest of a booking of the spreadsheet's list, within one run of
// the booking takeover and on its connection.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"
#include "takeover/haeuser.hpp"
#include "takeover/json_datei.hpp"

namespace uebernahme {

// The matching key of a guest name: display name, then the comparison key of the guest
// register.
std::string key(std::string_view name);

// A guest that the portal's calendar import created (its notes say so).
bool platzhalter(const sql::Row& gast);

// Stored guests ordered for the placeholder merge: real guests first, each group by id.
void merge_ordnung(std::vector<sql::Row>& gaeste);

struct Abgleich {
    explicit Abgleich(sql::Connection& c) : con(c) {}

    sql::Connection& con;
    // Matching key -> guest row (as read or created).
    std::map<std::string, sql::Row, std::less<>> gaeste;
    // Matching key -> guest entry of the file (the last one per key).
    std::map<std::string, Json, std::less<>> excel_gast;

    // The guest of a booking of the list: by key, else by the entry's e-mail; found guests
    // get their empty contact fields filled, otherwise a new guest is created.
    int64_t gast_id(const Json& name, const std::string& k);

  private:
    // Stored e-mail addresses as the database lower-cases them (ASCII) -> lowest guest id;
    // read once on first use, kept current by the run's own writes.
    std::optional<std::map<std::string, int64_t, std::less<>>> nach_email_;
    std::optional<int64_t> per_email(const std::string& email);
    void email_merken(const std::string& email, int64_t id);
};

}  // namespace uebernahme
