/*
 * Guesses a guest's country from free text, a dialling code or an e-mail ending, and a document
 * language from a country or a name. The functions share only constant tables and keep nothing
 * between calls. The country functions return German names spelled as in LAND_SPRACHE, so their
 * result can go straight into sprache_des_landes; a country added to one table needs an entry
 * there too, or it has no language. Unknown input gives nothing, except in sprache_aus_name, which
 * falls back to "de".
 */
#include "guests/land.hpp"

#include <algorithm>

#include "lib/text/unicode.hpp"

namespace gaeste_import {

namespace {

// Country alias (lower case) to the German country name.
const std::vector<std::pair<std::string_view, std::string_view>> LAENDER = {
    {"deutschland", "Deutschland"},
    {"germany", "Deutschland"},
    {"duitsland", "Deutschland"},
    {"nederland", "Niederlande"},
    {"nederlande", "Niederlande"},
    {"niederlande", "Niederlande"},
    {"netherlands", "Niederlande"},
    {"holland", "Niederlande"},
    {"the netherlands", "Niederlande"},
    {"belgie", "Belgien"},
    {"belgië", "Belgien"},
    {"belgien", "Belgien"},
    {"belgium", "Belgien"},
    {"curaçao", "Curaçao"},
    {"curacao", "Curaçao"},
    {"aruba", "Aruba"},
    {"bonaire", "Bonaire"},
    {"suriname", "Suriname"},
    {"usa", "USA"},
    {"u.s.a", "USA"},
    {"united states", "USA"},
    {"canada", "Kanada"},
    {"kanada", "Kanada"},
    {"österreich", "Österreich"},
    {"austria", "Österreich"},
    {"schweiz", "Schweiz"},
    {"switzerland", "Schweiz"},
    {"polen", "Polen"},
    {"poland", "Polen"},
    {"united kingdom", "Großbritannien"},
    {"uk", "Großbritannien"},
    {"england", "Großbritannien"},
};

// Dialling codes in the order they are tried (a longer code before one it begins with).
const std::vector<std::pair<std::string_view, std::string_view>> VORWAHLEN = {
    {"5999", "Curaçao"},   {"599", "Curaçao"},    {"597", "Suriname"},      {"297", "Aruba"},
    {"49", "Deutschland"}, {"31", "Niederlande"}, {"32", "Belgien"},        {"43", "Österreich"},
    {"41", "Schweiz"},     {"48", "Polen"},       {"44", "Großbritannien"}, {"1", "USA"},
};

// Country to document language.
const std::vector<std::pair<std::string_view, std::string_view>> LAND_SPRACHE = {
    {"Deutschland", "de"}, {"Österreich", "de"}, {"Schweiz", "de"}, {"Niederlande", "nl"},
    {"Belgien", "nl"},     {"Curaçao", "nl"},    {"Aruba", "nl"},   {"Bonaire", "nl"},
    {"Suriname", "nl"},    {"USA", "en"},        {"Kanada", "en"},  {"Großbritannien", "en"},
    {"Polen", "en"},
};

// Compared with whole lower-case pieces of a name: "van" counts in "Jan van Dam" but not inside
// "Vanessa".
const std::vector<std::string_view> NL_NAMENSTEILE = {"van", "de",  "der", "den", "het",
                                                      "te",  "ten", "ter", "op",  "en"};

// Exact comparison from the top, so callers must first bring the key into the spelling of the
// table. The result is a copy, which lets callers pass a temporary key.
std::optional<std::string> nachschlagen(
    const std::vector<std::pair<std::string_view, std::string_view>>& tabelle,
    std::string_view schluessel) {
    for (const auto& [k, v] : tabelle)
        if (k == schluessel) return std::string(v);
    return std::nullopt;
}

// Pieces of s between runs of separator characters.
template <class Trenner>
std::vector<std::string> teilen(std::string_view s, Trenner ist_trenner) {
    std::vector<std::string> teile;
    std::string aktuell;
    // True once the current piece has a character; runs of separators and those at either end
    // therefore yield no empty pieces.
    bool offen = false;
    for (size_t i = 0; i < s.size();) {
        const size_t anfang = i;
        const char32_t c = text::next_code_point(s, i);
        if (ist_trenner(c)) {
            if (offen) teile.push_back(std::move(aktuell));
            // The string may just have been moved from, so it is cleared before the next piece is
            // collected.
            aktuell.clear();
            offen = false;
        } else {
            aktuell.append(s.substr(anfang, i - anfang));
            offen = true;
        }
    }
    if (offen) teile.push_back(std::move(aktuell));
    return teile;
}

}  // namespace

// Case and surrounding blanks, commas and dots do not matter: " U.S.A., " becomes "u.s.a", which
// is why the table lists that form without its last dot.
std::optional<std::string> land_aus_text(std::string_view text) {
    const std::string klein = text::to_lower(text);
    const auto anfang = klein.find_first_not_of(" ,.");
    if (anfang == std::string::npos) return std::nullopt;
    const auto ende = klein.find_last_not_of(" ,.");
    return nachschlagen(LAENDER, std::string_view(klein).substr(anfang, ende - anfang + 1));
}

std::optional<std::string> land_aus_vorwahl(std::string_view tel) {
    if (tel.empty() || tel.front() != '+') return std::nullopt;
    // Skips every leading plus sign. If nothing else follows, find_first_not_of gives npos, and
    // min turns that into an empty rest that matches no code.
    tel.remove_prefix(std::min(tel.find_first_not_of('+'), tel.size()));
    for (const auto& [code, land] : VORWAHLEN)
        if (tel.substr(0, code.size()) == code) return std::string(land);
    return std::nullopt;
}

std::optional<std::string> land_aus_email(std::string_view email) {
    const auto punkt = email.rfind('.');
    if (punkt == std::string_view::npos) return std::nullopt;
    static const std::vector<std::pair<std::string_view, std::string_view>> kDomains = {
        {"nl", "Niederlande"}, {"de", "Deutschland"}, {"be", "Belgien"},
        {"at", "Österreich"},  {"ch", "Schweiz"},
    };
    return nachschlagen(kDomains, text::to_lower(email.substr(punkt + 1)));
}

// A Dutch name particle anywhere decides first, then a typical letter pair in the last word; a
// name with neither, or an empty one, is "de".
std::string sprache_aus_name(std::string_view name) {
    const std::string klein = text::to_lower(name);
    const auto stuecke =
        teilen(klein, [](char32_t c) { return c == '&' || c == ',' || text::is_space(c); });
    for (const auto& s : stuecke)
        if (std::find(NL_NAMENSTEILE.begin(), NL_NAMENSTEILE.end(), s) != NL_NAMENSTEILE.end())
            return "nl";
    // Split again at blanks alone, since the letter pairs are looked for only in the last word:
    // "Piet Dijk" gives "dijk", which contains "ij".
    const auto woerter = teilen(klein, [](char32_t c) { return text::is_space(c); });
    const std::string letztes = woerter.empty() ? "" : woerter.back();
    for (const char* paar : {"ij", "aa", "oo", "uu"})
        if (letztes.find(paar) != std::string::npos) return "nl";
    return "de";
}

std::optional<std::string> sprache_des_landes(std::string_view land) {
    return nachschlagen(LAND_SPRACHE, land);
}

}  // namespace gaeste_import
