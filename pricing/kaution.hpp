#pragma once
// The security deposit in utility-advance mode: derived from the house's average utility
// cost per person-night, kept up to date while the booking allows it, raised by hand.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "pricing/preiszeile.hpp"

namespace kaution {

struct KautionInfo {
    double je = 0;  // average cost per person-night
    long n = 0;     // stays behind that average
    long gaeste = 1;
    long tage = 0;
    double erwartet = 0;
    double puffer = 0;
    double mit_puffer = 0;  // rounded to the cent here; the amount uses the exact value
    double mindest = 0;
    double runden = 0;
    double betrag = 0;
};
preise::json to_json(const KautionInfo& k);

// (amount, info). Without settings (or with empty ones) they are read afresh.
std::pair<double, KautionInfo> kaution_berechnen(long long house_id, long gaeste, long tage,
                                                 const kern::Einstellungen* s = nullptr);

// False for cancelled bookings, paid or hand-set deposits, stays that ended before today
// and deposits with a part payment.
bool kaution_anpassbar(const sql::Row& b);

// (old, new) when the deposit was changed and a dated note appended; nothing otherwise.
std::optional<std::pair<double, double>> kaution_aktualisieren(long long bid,
                                                               std::string_view grund = "");

// Persons of a booking (adults + children) and its stored deposit to the cent.
long personen(const sql::Row& b);
double gespeichert(const sql::Row& b);
// The note with one more line "DD.MM.YYYY: event", stripped.
std::string mit_ereignis(const sql::Row& b, const std::string& ereignis);

struct Aenderung {
    long long id;
    std::string gast;  // display name
    double alt;
    double neu;
};
// Every booking that is not cancelled, in order of arrival; the changed ones.
std::vector<Aenderung> kautionen_anpassen(std::string_view grund = "Neuberechnung");

}  // namespace kaution
