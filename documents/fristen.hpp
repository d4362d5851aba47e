#pragma once
// A document's deadline (offer validity or payment target) and the deposit an offer
// asks for: worked out whenever a document is shown, rendered or mailed, never stored.
#include <optional>
#include <string_view>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"
#include "lib/text/date.hpp"

namespace dokumente {

// Deadline of a document of kind `art` issued on `datum`; `buchung` is its booking row,
// or nothing when the booking is gone. A malformed date throws Fehler.
text::Date dokument_frist(std::string_view art, const text::Date& datum,
                          const std::optional<sql::Row>& buchung, const kern::Einstellungen& s);
// The same for a `documents` row, reading its booking.
text::Date dokument_frist(const sql::Row& d, const kern::Einstellungen& s);

struct Angebotsanzahlung {
    double betrag = 0;
    std::optional<text::Date> frist;
};
// The deposit an offer issued on `datum` asks for, and when it is due; 0 and nothing
// without a deposit or without a booking.
Angebotsanzahlung anzahlung_angebot(const text::Date& datum, const std::optional<sql::Row>& buchung,
                                    const kern::Einstellungen& s);
Angebotsanzahlung anzahlung_angebot(const sql::Row& d, const kern::Einstellungen& s);

}  // namespace dokumente
