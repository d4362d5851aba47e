#pragma once
// Electricity and water: meter figures, the lines that bill them, the utility statement,
// and the reader of typed readings and amounts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "pricing/preiszeile.hpp"
#include "pricing/zahl.hpp"

namespace preise {

// The stored columns of one meter.
struct Zaehler {
    std::optional<Zahl> start;
    std::optional<Zahl> ende;
    Zahl preis;  // 0 when NULL or 0
    Zahl frei;   // 0 when NULL or 0
};
Zaehler zaehler_aus(const sql::Row& b, std::string_view meter);  // "strom" or "wasser"

struct Zaehlerwerte {
    Zahl start;
    Zahl ende;
    Zahl verbrauch;
    Zahl frei;
    Zahl abrechenbar;
    Zahl preis;
    Zahl kosten;
    std::string einheit;
};

struct Nebenkosten {
    std::optional<Zaehlerwerte> strom;
    std::optional<Zaehlerwerte> wasser;
};

struct NkAbrechnung {
    Preiszeilen lines;
    Zahl nk;
    Zahl voraus;
    Zahl saldo;
    std::vector<MwstPosten> vat;
    std::optional<Zaehlerwerte> strom;
    std::optional<Zaehlerwerte> wasser;
};

Nebenkosten utility_calc(const Zaehler& strom, const Zaehler& wasser);
Nebenkosten utility_calc(const sql::Row& b);

// Lines without `summe`, electricity before water.
Preiszeilen utility_lines(const Zaehler& strom, const Zaehler& wasser, const kern::Einstellungen& s,
                          std::string_view lang = "de");
Preiszeilen utility_lines(const sql::Row& b, const kern::Einstellungen& s,
                          std::string_view lang = "de");

// The statement's total, advance and balance without its lines, for lists of many stays.
struct NkSummen {
    Zahl nk;
    Zahl voraus;
    Zahl saldo;
};
std::optional<NkSummen> nk_summen(const sql::Row& b, const kern::Einstellungen& s);

// Nothing when neither meter is complete.
std::optional<NkAbrechnung> nk_abrechnung(const sql::Row& b, const kern::Einstellungen& s,
                                          std::string_view lang = "de");

// A typed reading or amount: nothing for an absent or blank text; Fehler when it is no
// number or not finite. With both "," and "." the later one is the decimal separator.
std::optional<double> zaehler_zahl(std::optional<std::string_view> v);
// False when both readings are there and their difference is no finite number
// (-1e308 to 1e308).
bool zaehler_paar_endlich(std::optional<double> start, std::optional<double> ende);

json to_json(const Zaehlerwerte& w);
json to_json(const Nebenkosten& n);
json to_json(const NkAbrechnung& a);

}  // namespace preise
