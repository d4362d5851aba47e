#pragma once
// Every relevant booking as a payment row with its two items, each with amount, due date,
// amount received, amount still open and a status.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace zahlungen {

struct Posten {
    std::string art;  // "anzahlung" or "rest"
    double betrag = 0.0;
    std::optional<text::Date> frist;
    bool auto_ = false;        // the due date was worked out, not set by hand
    std::string bezahlt;       // the paid mark: an ISO date or empty
    std::string status;        // "bezahlt", "ohne", "ueberfaellig", "bald" or "offen"
    std::optional<long> tage;  // frist minus today
    double gezahlt = 0.0;
    double offen = 0.0;
    bool teilweise = false;
    std::vector<sql::Row> teile;  // by `datum`, then `id`
    std::optional<text::Date> ziel;
    bool ziel_rechnerisch = false;
};

struct Zahlungszeile {
    sql::Row b;  // the booking with `gast` and `sprache` of its guest
    std::optional<Posten> anzahlung;
    std::optional<Posten> rest;
    double gesamt = 0.0;
};

nlohmann::ordered_json to_json(const Posten& p);
nlohmann::ordered_json to_json(const Zahlungszeile& z);

// Bookings that are not cancelled, by arrival; unless `alle`, only those that departed at
// most 60 days before `heute` (today when not given); with `haus`, only that house's.
std::vector<Zahlungszeile> zahlungsliste(std::optional<text::Date> heute = std::nullopt,
                                         bool alle = false,
                                         std::optional<long long> haus = std::nullopt);

// The rows of the complete list that the list without `alle` leaves out, in list order: the
// complete list is the two merged by arrival, then id. Of its booking a row keeps only `id`,
// `gast`, `anreise` and `abreise`.
std::vector<Zahlungszeile> zahlungsliste_aelter(const text::Date& heute,
                                                std::optional<long long> haus = std::nullopt);

// The rows of that list for the bookings `ids` alone: those of them it holds.
std::vector<Zahlungszeile> zahlungsliste_fuer(const std::vector<long long>& ids,
                                              const text::Date& heute, bool alle = false,
                                              std::optional<long long> haus = std::nullopt);

// The rows of that list for `heute` that have an item with status "ueberfaellig" or "bald",
// with only those items and their amount, due date, status and days; the row holds the
// booking's id, guest_id, house_id, anreise, the due-date columns, gast and sprache. Prices
// are worked out for the due rest items alone.
std::vector<Zahlungszeile> faellige_zahlungen(const text::Date& heute);
// The same for the bookings `ids` alone.
std::vector<Zahlungszeile> faellige_zahlungen_fuer(const std::vector<long long>& ids,
                                                   const text::Date& heute);

}  // namespace zahlungen
