#pragma once
// The cash book: income and expenses per month and year, standing orders entered month by
// month, receipt files, and the payments of bookings shown as income without being stored.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/web/request.hpp"

namespace kassenbuch {

// The four settings keys with their defaults, in seeding order.
extern const std::vector<std::pair<std::string, std::string>> STANDARD;
extern const std::vector<std::string> BELEG_ENDUNGEN;
extern const std::vector<std::string> MONATE;
// The receipts folder; fixed by einrichten (cashbook/einrichten.hpp).
extern std::filesystem::path BELEG_DIR;

// Pieces between commas, semicolons and line feeds, trimmed, empty ones dropped.
std::vector<std::string> liste_aus_text(std::string_view text);
// "2024-03" -> "März 2024".
std::string monat_text(std::string_view m);
// Exactly YYYY-MM with a month 01..12.
bool monat_ok(std::string_view m);
// The month `n` months after `m`.
std::string naechster(std::string_view m, int n = 1);
// First and last day of a month as ISO dates.
std::pair<std::string, std::string> monat_grenzen(std::string_view m);
// A month the views can show (0001-01 .. 9999-11).
bool monat_darstellbar(std::string_view m);
// A text of digits as an id; an over-long one gives -1, which names no row.
std::optional<long long> ziffern_id(std::string_view s);
// House filter of the request: `haus` from the query, else from a posted form.
std::optional<long long> haus_param(const web::Request& r);

struct Einst {
    std::vector<std::string> zahlwege;
    std::vector<std::string> kat_ausgabe;
    std::vector<std::string> kat_einnahme;
    std::string zw_buchung;
    kern::Einstellungen s;
};
Einst einst();

// One line of a period: a stored row of `kasse` or a line derived from a booking.
struct Eintrag {
    std::string datum;
    std::string typ;  // "einnahme" or "ausgabe"
    std::string kategorie;
    double betrag = 0.0;
    std::optional<long long> house_id;
    std::optional<std::string> haus;  // the house's name
    std::string zahlweg;
    std::string text;
    bool automatisch = false;  // derived from a booking
    // stored rows only
    std::optional<long long> id;
    std::string beleg;
    std::optional<long long> dauer_id;
    std::string erstellt;
    // booking lines only
    std::optional<long long> bid;
};

using Gruppe = std::pair<std::string, double>;
struct Zahlwegsaldo {
    std::string zahlweg;
    double ein = 0.0;
    double aus = 0.0;
};

struct Periode {
    std::vector<Eintrag> ein;
    std::vector<Eintrag> aus;
    double summe_ein = 0.0;
    double summe_aus = 0.0;
    double ergebnis = 0.0;
    std::vector<Gruppe> kat_ein;
    std::vector<Gruppe> kat_aus;
    std::vector<Zahlwegsaldo> zahlweg;
};

// The booking lines of a period (both ends included), for one house or all (none or 0).
std::vector<Eintrag> buchungs_zahlungen(const std::string& von, const std::string& bis,
                                        std::optional<long long> haus);
// The same for the bookings `ids` alone.
std::vector<Eintrag> buchungs_zahlungen_fuer(const std::vector<long long>& ids,
                                             const std::string& von, const std::string& bis,
                                             std::optional<long long> haus);
// The period record: stored rows and booking lines in period order, totals and groups.
Periode eintraege(const std::string& von, const std::string& bis, std::optional<long long> haus);
// The twelve months of a year and the whole year, from one pass over the year; the same
// as thirteen calls of eintraege, without the lines unless `mit_zeilen`.
struct Jahr {
    std::vector<Periode> monate;  // January to December
    Periode ganz;
};
Jahr jahr_eintraege(int jahr, std::optional<long long> haus, bool mit_zeilen = true);

// Enters every active standing order up to and including `bis_monat`; gives the number of
// rows added.
int dauer_eintragen(const std::string& bis_monat);

// Creates the two tables when missing and seeds the missing settings keys.
void speicher_anlegen();

}  // namespace kassenbuch
