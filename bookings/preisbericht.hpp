#pragma once
// What a quick change did to the travel price, the documents and the deposit, told in one
// message.
#include <string>
#include <string_view>
#include <vector>

#include "core/einstellungen.hpp"
#include "lib/db/sqlite.hpp"

namespace buchungen {

// Gross total of the booking's lines for a confirmation.
double reisepreis(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s);

// A message made of sentences, each translated on its own into the interface language.
struct Meldung {
    std::vector<std::string> saetze;
    void add(std::string satz) { saetze.push_back(std::move(satz)); }
    std::string text() const;
};

struct Preisbericht {
    long long bid;
    double vorher;
    double nachher;
    std::string schluss;                    // closes the price sentence
    std::vector<std::string> im_preisfall;  // sentences that only follow a price change
    std::vector<std::string> danach;        // sentences that always follow
    std::string grund;                      // reason of the deposit update
};

// Appends the price, documents, route and deposit sentences to `m` (the deposit update runs
// here, after the change was committed).
void bericht_anhaengen(Meldung& m, const Preisbericht& p);

}  // namespace buchungen
