#pragma once
// Rows of stays and blocked periods written straight into the database.
#include <string>

#include "core/datenbank.hpp"

namespace testhilfe {

inline int64_t buchung_anlegen(int64_t hid, int64_t gid, const std::string& an,
                               const std::string& ab, const std::string& status = "bestaetigt") {
    return kern::ex(
        "INSERT INTO bookings(house_id, guest_id, anreise, abreise, status) VALUES(?,?,?,?,?)",
        {hid, gid, an, ab, status});
}

inline int64_t sperre_anlegen(int64_t hid, const std::string& an, const std::string& ab,
                              const sql::Value& titel = nullptr) {
    return kern::ex("INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?,?,?,?,?)",
                    {hid, "uid-" + an, an, ab, titel});
}

}  // namespace testhilfe
