/*
 * Reads meaning out of the free text of a portal event by pattern matching. ist_sperrzeit looks
 * for block words anywhere in the title, while gastname_aus_titel peels portal words off both ends
 * and rejects what is left if it names nobody. kontakt_aus_text searches a text for an e-mail
 * address and a phone number, each on its own. The functions share no changing state; their
 * patterns are built on first use and kept.
 */
#include "calendar_feeds/titel.hpp"

#include <algorithm>

#include "documents/gast_anzeige.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace ical {

namespace {

// Words that mark a blocked period (owner use, maintenance).
const std::vector<std::string> SPERR_WOERTER = {
    "geblokkeerd",   "blokkade",     "blocked",      "block",         "gesperrt", "sperrzeit",
    "eigen gebruik", "eigengebruik", "eigennutzung", "eigenbelegung", "owner",    "onderhoud",
    "maintenance",   "wartung",      "renovatie",    "renovierung",
};

// Titles that carry no guest name.
const std::vector<std::string> NEUTRALE_TITEL = {
    "reserved", "reservation",   "reservering",      "gereserveerd", "geboekt",
    "booked",   "booking",       "boeking",          "bezet",        "belegt",
    "occupied", "not available", "niet beschikbaar", "unavailable",  "nicht verfügbar",
    "micazu",   "buchung",       "reservierung",     "verhuurd",
};

// One search over all words: a whole-word hit of any of them is a hit of the list.
const text::Regex& sperr_muster() {
    // The group makes both word boundaries apply to every alternative: "owner stay" is a hit,
    // "homeowner" is not.
    static const text::Regex rx = [] {
        std::string p = "\\b(?:";
        for (size_t i = 0; i < SPERR_WOERTER.size(); ++i) {
            if (i) p += "|";
            p += text::regex_escape(SPERR_WOERTER[i]);
        }
        return text::Regex(p + ")\\b");
    }();
    return rx;
}

std::string trimmen(std::string_view s) {
    return std::string(text::strip(s));
}

// The first n code points.
std::string anfang(const std::string& s, size_t n) {
    // Stepping by code points keeps the cut from splitting a multi-byte UTF-8 character.
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k) text::next_code_point(s, i);
    return s.substr(0, i);
}

}  // namespace

bool ist_sperrzeit(std::string_view summary) {
    if (summary.empty()) return false;
    const std::string klein = text::to_lower(summary);
    // The word list is in lower case and the pattern is case-sensitive, so the title has to be
    // lowered first.
    return sperr_muster().search(klein).has_value();
}

// VORNE and HINTEN turn "Reservering: Jan Smit (Micazu)" into "Jan Smit". VORNE needs a separator
// after the word, so "Booking Smit" keeps its first word.
std::optional<std::string> gastname_aus_titel(std::string_view summary) {
    static const text::Regex VORNE(
        "^\\s*(micazu|reservering|reservation|reserved|booking|boeking|buchung|reservierung|"
        "gereserveerd|geboekt|booked|bezet|belegt)\\s*[:\\-–|]\\s*",
        text::IGNORECASE);
    static const text::Regex HINTEN("\\s*\\(?(micazu)\\)?\\s*$", text::IGNORECASE);
    static const text::Regex BUCHSTABE("[A-Za-zÀ-ÿ]");
    std::string s = trimmen(summary);
    s = trimmen(VORNE.sub(s, ""));
    s = trimmen(HINTEN.sub(s, ""));
    s = trimmen(dokumente::MICAZU_NAME.sub(s, "", 1));
    if (s.empty()) return std::nullopt;
    // The trimmed view serves the comparison alone: "- Reserved -" is recognised as neutral, but a
    // real name is returned with its edge characters intact.
    std::string_view mitte = s;
    const auto rand = [](char c) { return c == ' ' || c == '.' || c == ':' || c == '-'; };
    while (!mitte.empty() && rand(mitte.front())) mitte.remove_prefix(1);
    while (!mitte.empty() && rand(mitte.back())) mitte.remove_suffix(1);
    const std::string klein = text::to_lower(mitte);
    if (std::find(NEUTRALE_TITEL.begin(), NEUTRALE_TITEL.end(), klein) != NEUTRALE_TITEL.end())
        return std::nullopt;
    // Without a letter, as in "12345", the title gives no name.
    if (!BUCHSTABE.search(s)) return std::nullopt;
    return anfang(s, 80);
}

std::pair<std::string, std::string> kontakt_aus_text(std::string_view t) {
    static const text::Regex MAIL("[\\w.+-]+@[\\w-]+\\.[\\w.-]+");
    // A digit, at least seven digits or separators and a closing digit make nine characters the
    // minimum, so short numbers such as a house number do not match.
    static const text::Regex TELEFON("(\\+?\\d[\\d ()/-]{7,}\\d)");
    std::pair<std::string, std::string> out;
    if (const auto m = MAIL.search(t)) out.first = std::string(m->group(0));
    if (const auto m = TELEFON.search(t)) out.second = trimmen(m->group(1));
    return out;
}

}  // namespace ical
