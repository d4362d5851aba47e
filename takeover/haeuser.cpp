/*
 * Finds the house that a free text names. The constructor turns the house rows into a list with
 * one entry per name, each with its lower-cased form, and haus_von searches that list by exact
 * name first and by the text's last word second.
 */
#include "takeover/haeuser.hpp"

#include <algorithm>

#include "lib/text/unicode.hpp"

namespace uebernahme {

namespace {

// The last whitespace-separated word of `s`, or "" when there is none.
std::string_view letztes_wort(std::string_view s) {
    size_t von = 0, bis = 0;
    bool im_wort = false;
    for (size_t i = 0; i < s.size();) {
        const size_t a = i;
        if (text::is_space(text::next_code_point(s, i))) {
            im_wort = false;
            continue;
        }
        // Only a word's first character moves the start, and spaces leave both marks alone: "Haus
        // Nord " gives 5 and 9, so "Nord".
        if (!im_wort) von = a;
        im_wort = true;
        bis = i;
    }
    return s.substr(von, bis - von);
}

}  // namespace

HausIndex::HausIndex(std::vector<sql::Row> haeuser) {
    for (sql::Row& h : haeuser) {
        std::string name = h["name"].str();
        const auto it = std::find_if(eintraege_.begin(), eintraege_.end(),
                                     [&](const Eintrag& e) { return e.name == name; });
        if (it != eintraege_.end()) {
            it->haus = std::move(h);
            continue;
        }
        std::string klein = text::to_lower(name);
        eintraege_.push_back(Eintrag{std::move(name), std::move(klein), std::move(h)});
    }
}

const sql::Row* HausIndex::haus_von(std::string_view text) const {
    for (const Eintrag& e : eintraege_)
        if (e.name == text) return &e.haus;
    const std::string_view wort = letztes_wort(text);
    // An empty word would be found in every name and pick the first house.
    if (wort.empty()) return nullptr;
    const std::string w = text::to_lower(wort);
    for (const Eintrag& e : eintraege_)
        if (e.klein.find(w) != std::string::npos) return &e.haus;
    return nullptr;
}

}  // namespace uebernahme
