#include "documents/ausstellen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/transaktion.hpp"
#include "documents/schnappschuss.hpp"
#include "lib/text/date.hpp"

namespace dokumente {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ARTEN = {
    {{"angebot", "A"}, {"rechnung", "R"}, {"nebenkosten", "N"}, {"gesamt", "G"}}};

// The next number of a kind in `jahr`, read on `con`: prefix, year and a sequence of at
// least three digits, 1 + the larger of the documents of that kind dated in the year and
// the highest sequence already used under "<prefix>-<year>-".
std::string naechste_nummer(sql::Connection& con, std::string_view art, int jahr) {
    const std::string j = std::to_string(jahr);
    const int64_t anzahl = (*con.query_one(
        "SELECT COUNT(*) n FROM documents WHERE art=? AND substr(datum,1,4)=?", {art, j}))["n"]
                               .as_int();
    // A deleted document frees its count but never its number: the highest sequence
    // already given out under this prefix and year also counts.
    const std::string kopf = praefix(art) + "-" + j + "-";
    const int64_t hoechste = (*con.query_one(
        "SELECT MAX(CAST(substr(nummer, ?) AS INTEGER)) m FROM documents "
        "WHERE substr(nummer, 1, ?)=? AND length(nummer) > ? "
        "AND substr(nummer, ?) NOT GLOB '*[^0-9]*'",
        {static_cast<int64_t>(kopf.size() + 1), static_cast<int64_t>(kopf.size()), kopf,
         static_cast<int64_t>(kopf.size()), static_cast<int64_t>(kopf.size() + 1)}))["m"]
                                 .as_int();
    return fmt::format("{}{:03d}", kopf, std::max(anzahl, hoechste) + 1);
}

int64_t einfuegen(sql::Connection& con, int64_t bid, std::string_view art,
                  const nlohmann::ordered_json& x) {
    const text::Date heute = text::today();
    return con.execute(
        "INSERT INTO documents(booking_id, art, nummer, datum, daten) VALUES(?,?,?,?,?)",
        {bid, art, naechste_nummer(con, art, heute.y), heute.iso(), als_text(x)});
}

}  // namespace

bool ist_art(std::string_view art) {
    return std::any_of(ARTEN.begin(), ARTEN.end(), [&](const auto& a) { return a.first == art; });
}

std::string praefix(std::string_view art) {
    for (const auto& [a, p] : ARTEN)
        if (a == art) return std::string(p);
    return "";
}

int64_t dokument_ausstellen(int64_t bid, std::string_view art, const nlohmann::ordered_json& x) {
    return kern::transaktion([&](sql::Connection& con) { return einfuegen(con, bid, art, x); });
}

sql::Row dokument_schreiben(int64_t bid, std::string_view art, const nlohmann::ordered_json& x,
                            bool neu) {
    return kern::transaktion([&](sql::Connection& con) {
        int64_t did = 0;
        const auto alt = neu ? std::nullopt
                             : con.query_one(
                                   "SELECT id FROM documents WHERE booking_id=? AND art=? "
                                   "ORDER BY id DESC LIMIT 1",
                                   {bid, art});
        if (alt) {
            did = (*alt)["id"].as_int();
            con.execute("UPDATE documents SET daten=? WHERE id=?", {als_text(x), did});
        } else {
            did = einfuegen(con, bid, art, x);
        }
        return *con.query_one("SELECT * FROM documents WHERE id=?", {did});
    });
}

}  // namespace dokumente
