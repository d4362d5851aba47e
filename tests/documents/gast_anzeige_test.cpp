#include "documents/gast_anzeige.hpp"

#include <gtest/gtest.h>

using dokumente::gast_anzeige;

TEST(GastAnzeige, PortalPraefix) {
    const std::vector<std::pair<std::string, std::string>> faelle{
        {"Boeking 1234 door Jan de Vries", "Jan de Vries"},
        {"booking BY   Jan de Vries  ", "Jan de Vries"},
        {"BUCHUNG 77 von Anna Schulz", "Anna Schulz"},
        {"  \tBooking 5 by Tom Lee", "Tom Lee"},
        {"Booking Nr. 5 von 7 by Tom Lee", "7 by Tom Lee"},
        {"Buchungsanfrage von Anna Schulz", "Buchungsanfrage von Anna Schulz"},
        {"  Anna Schulz ", "Anna Schulz"},
        {"Booking by ", "Booking by "},
        {"Booking von", "Booking von"},
        {"Booking 5 xby Tom", "Booking 5 xby Tom"},  // "by" must start a word
        {"Booking 5 by\nTom", "Tom"},                // the blank after the word may be a line end
        {"Booking 5\nby Tom", "Booking 5\nby Tom"},  // the run stops at a line end
        {"Anna\nBooking 5 by Tom", "Anna\nBooking 5 by Tom"},
        {"Booking 5 über by Tom", "Tom"},
        {"Booking 5 überby Tom", "Booking 5 überby Tom"},  // ü is a word character
        {"", ""},
        {"   ", "   "},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(gast_anzeige(ein), aus) << ein;
}
