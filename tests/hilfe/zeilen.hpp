#pragma once
// Rows of houses, guests, stays, documents and blocked periods written straight into the
// database: each builder fills the columns a usual row needs, and a test names the ones it
// cares about beyond them.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/datenbank.hpp"

namespace testhilfe {

using Spalten = std::vector<std::pair<std::string, sql::Value>>;

// One row of `tabelle`: the columns of `grund`, with those of `weitere` laid over them (a column
// named in both takes the value of `weitere`). Gives the row's id.
inline int64_t zeile_anlegen(std::string_view tabelle, Spalten grund, const Spalten& weitere = {}) {
    for (const auto& [k, v] : weitere) {
        auto it =
            std::find_if(grund.begin(), grund.end(), [&](const auto& p) { return p.first == k; });
        if (it != grund.end())
            it->second = v;
        else
            grund.emplace_back(k, v);
    }
    std::string namen, fragen;
    sql::Params werte;
    for (const auto& [k, v] : grund) {
        namen += (namen.empty() ? "" : ", ") + k;  // names come from the tests themselves
        fragen += fragen.empty() ? "?" : ",?";
        werte.push_back(v);
    }
    return kern::ex(
        "INSERT INTO " + std::string(tabelle) + "(" + namen + ") VALUES(" + fragen + ")", werte);
}

inline int64_t haus_anlegen(const std::string& name = "Möwe", const Spalten& weitere = {}) {
    return zeile_anlegen("houses", {{"name", name}}, weitere);
}

inline int64_t gast_anlegen(const std::string& name = "Gast", const Spalten& weitere = {}) {
    return zeile_anlegen("guests", {{"name", name}}, weitere);
}

inline int64_t buchung_anlegen(int64_t hid, int64_t gid, const std::string& an,
                               const std::string& ab, const std::string& status = "bestaetigt") {
    return zeile_anlegen("bookings", {{"house_id", hid},
                                      {"guest_id", gid},
                                      {"anreise", an},
                                      {"abreise", ab},
                                      {"status", status}});
}

// A confirmed stay with further columns (a status among them replaces the confirmed one).
inline int64_t buchung_mit(int64_t hid, int64_t gid, const std::string& an, const std::string& ab,
                           const Spalten& weitere) {
    return zeile_anlegen("bookings",
                         {{"house_id", hid},
                          {"guest_id", gid},
                          {"anreise", an},
                          {"abreise", ab},
                          {"status", "bestaetigt"}},
                         weitere);
}

// An issued document of a stay; `daten` is its stored JSON text.
inline int64_t dokument_anlegen(int64_t bid, const std::string& art, const std::string& nummer,
                                const std::string& datum, const Spalten& weitere = {}) {
    return zeile_anlegen(
        "documents",
        {{"booking_id", bid}, {"art", art}, {"nummer", nummer}, {"datum", datum}, {"daten", "{}"}},
        weitere);
}

inline int64_t sperre_anlegen(int64_t hid, const std::string& an, const std::string& ab,
                              const sql::Value& titel = nullptr) {
    return kern::ex("INSERT INTO blocks(house_id, uid, anreise, abreise, titel) VALUES(?,?,?,?,?)",
                    {hid, "uid-" + an, an, ab, titel});
}

}  // namespace testhilfe
