#include "pricing/vorschlaege.hpp"

#include <string>

#include "language/ui_sprache.hpp"

namespace preise {

namespace {

const std::array<const char*, 10> POSITION_VORSCHLAEGE = {
    "Flughafentransfer",  "Bettwäsche & Handtücher",
    "Haustier",           "Zusatzreinigung",
    "Babybett",           "Mietwagen",
    "Frühbucherrabatt",   "Stammgastrabatt",
    "Last-Minute-Rabatt", "Langzeitrabatt"};

}  // namespace

nlohmann::ordered_json vorschlaege() {
    // a suggestion becomes the position's text when clicked: offered in the interface language
    const std::string l = ui_sprache::aktuell();
    nlohmann::ordered_json v = nlohmann::ordered_json::array();
    for (const char* t : POSITION_VORSCHLAEGE)
        v.push_back(l == "de" ? std::string(t) : ui_sprache::hinweis(t, l));
    return v;
}

}  // namespace preise
