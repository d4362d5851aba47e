#pragma once
// The price line and totals records that pages, documents and exports share, and the
// sums over them. All prices are gross; VAT is only ever taken out of a gross sum.
#include <optional>
#include <string>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "pricing/zahl.hpp"

namespace preise {

using json = nlohmann::ordered_json;

struct Preiszeile {
    std::string text;
    Zahl menge;
    std::string einheit;
    Zahl preis;
    Zahl mwst;
    std::string kat;
    // Set when the list is complete; utility lines leave their producer without it.
    std::optional<Zahl> summe;
    std::optional<std::string> menge_text;  // extra-person lines only
    std::optional<bool> rabatt_auf_ueb;     // percentage discounts only
    std::optional<Zahl> rabatt_prozent;     // together with rabatt_auf_ueb

    // menge × preis to the cent.
    Zahl betrag() const { return runden(mal(menge, preis)); }
};
using Preiszeilen = std::vector<Preiszeile>;

struct MwstPosten {
    Zahl rate;
    Zahl brutto;
    Zahl steuer;
    Zahl netto;
};

struct Summen {
    Zahl brutto;
    std::vector<MwstPosten> vat;
    Zahl anzahlung;
    Zahl offen;
};

// VAT contained in a gross amount, to the cent; 0 for a rate of 0 or none.
Zahl vat_part(Zahl gross, std::optional<Zahl> rate);
// Sums the lines (their `summe`) into one totals record with one VAT entry per rate.
Summen totals(const Preiszeilen& lines, std::optional<Zahl> anzahlung = std::nullopt);
// True in utility-advance mode: `anzahlung_modus` missing, empty or "nebenkosten".
bool nk_modus(const kern::Einstellungen& s);
// The deposit to deduct from a booking's total (0 in utility-advance mode).
Zahl anz_abzug(const sql::Row& b, const kern::Einstellungen& s);

// Sets `summe` on every line.
void summen_setzen(Preiszeilen& lines);

json to_json(const Preiszeile& z);
json to_json(const Preiszeilen& zs);
json to_json(const MwstPosten& m);
json to_json(const Summen& t);
Preiszeile zeile_aus_json(const json& j);
Preiszeilen zeilen_aus_json(const json& j);
Summen summen_aus_json(const json& j);

}  // namespace preise
