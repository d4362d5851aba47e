/*
 * Splits a free-form address cell into street, postcode, place and country. The cell is cut into
 * pieces, country and phone pieces are taken out, a leading name line is dropped, and the first
 * piece with a postcode then divides street from place. Patterns are tried from the most specific
 * to the loosest, and a country written in the cell takes precedence over one inferred from the
 * postcode.
 */
#include "guests/adresse.hpp"

#include <algorithm>

#include "guests/land.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste_import {

namespace {

// Lower case, because the place is lowered before the lookup.
const std::vector<std::string_view> US_STAATEN = {
    "ohio", "new york", "florida", "texas", "california", "new jersey", "pennsylvania"};

// The check after the two letters keeps "1234 Amsterdam" from being read as postcode "1234 Am". A
// "te " before the place is dropped.
const text::Regex PLZ_NL(
    R"re(^(?:NL-?\s*)?(\d{4})\s?([A-Za-z]{2})(?![A-Za-z])[\s,]*(?:te\s+)?(.*)$)re");
const text::Regex PLZ_DE(R"re(^(?:D-?\s*)?(\d{5})(?!\d)[\s,]*(.*)$)re");
// "Austin, TX 78701" gives Austin, TX and 78701. The state must be in capitals.
const text::Regex US_ORT(R"re(^(.+?),?\s+([A-Z]{2})\s+(\d{5})$)re");
// Needs a separator after the four digits and a place that does not begin with a digit.
const text::Regex PLZ_4(R"re(^(?:NL-?\s*|B-?\s*)?(\d{4})(?!\d)[\s,]+([^\d].*)$)re");
// The street part must contain a number: "Hauptstr. 5, 12345 Berlin" splits into "Hauptstr. 5",
// "12345" and "Berlin".
const text::Regex INLINE(
    R"re(^(.*?\d+\s?[A-Za-z]?\d*)[\s,]+((?:\d{4}\s?[A-Za-z]{2})|\d{5})(?![\dA-Za-z])[\s,]+(.+)$)re");

// Three or more blanks count as a line break, while single and double blanks stay inside a piece.
const text::Regex STUECK_TRENNER(R"re(\n|\s{3,})re");
const text::Regex TELEFON_ZEILE(R"re(^(tel|fon|mobil|phone)\b)re", text::IGNORECASE);
const text::Regex LAND_HINTEN(R"re(^(.*?),\s*([^,]+)$)re");
const text::Regex ZIFFER(R"re(\d)re");
const text::Regex NL_PLZ(R"re((\d{4})\s?([A-Za-z]{2})$)re");
const text::Regex LEERRAUM(R"re(\s+)re");

// Text made up only of the given characters becomes empty.
std::string trimmen(std::string_view s, std::string_view zeichen) {
    const auto a = s.find_first_not_of(zeichen);
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(zeichen);
    return std::string(s.substr(a, b - a + 1));
}

std::string ascii_gross(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Words between runs of white space.
std::vector<std::string> woerter(std::string_view s) {
    std::vector<std::string> out;
    for (auto& w : LEERRAUM.split(s))
        if (w && !w->empty()) out.push_back(std::move(*w));
    return out;
}

std::string ersetzen(std::string s, char alt, char neu) {
    std::replace(s.begin(), s.end(), alt, neu);
    return s;
}

// Joins the half-open range from `von` up to but without `bis`; equal bounds give an empty text.
std::string verbinden(const std::vector<std::string>& teile, size_t von, size_t bis) {
    std::string out;
    for (size_t i = von; i < bis; ++i) out += (i > von ? ", " : "") + teile[i];
    return out;
}

std::string aufraeumen(std::string_view s) {
    return trimmen(LEERRAUM.sub(s, " "), " ,");
}

std::string gruppe(const text::Match& m, size_t i) {
    return std::string(m.group(i));
}

// The first country stays, so a guess from the postcode cannot replace one written in the cell.
bool setzen(std::optional<std::string>& land, std::string_view wert) {
    if (!land) land = std::string(wert);
    return true;
}

}  // namespace

Adresse adresse_parsen(const Zelle& raw, std::string_view name) {
    Adresse a;
    std::vector<std::string> teile;

    // Stage 1: pieces, without phone lines, country lines and repeats.
    for (const auto& roh : STUECK_TRENNER.split(clean(raw))) {
        std::string stueck = trimmen(roh.value_or(""), " ,;");
        if (stueck.empty() || TELEFON_ZEILE.match(stueck)) continue;
        if (const auto land = land_aus_text(stueck)) {
            if (!a.land) a.land = land;
            continue;
        }
        // Looks only at what follows the last comma. If that is no country, the piece stays whole.
        if (const auto t = LAND_HINTEN.match(stueck)) {
            if (const auto land = land_aus_text(gruppe(*t, 2))) {
                if (!a.land) a.land = land;
                stueck = trimmen(gruppe(*t, 1), " ,");
                if (stueck.empty()) continue;
            }
        }
        // Repeats are found regardless of case, and the first spelling is kept.
        const std::string klein = text::to_lower(stueck);
        const bool doppelt = std::any_of(teile.begin(), teile.end(), [&](const std::string& z) {
            return text::to_lower(z) == klein;
        });
        if (!doppelt) teile.push_back(std::move(stueck));
    }

    // Stage 2: the guest's own name line (or a name or company line before the street).
    if (teile.size() >= 2 && !ZIFFER.search(teile[0])) {
        const auto name_woerter = woerter(ersetzen(name_key(name), '&', ' '));
        const std::string erste = text::to_lower(teile[0]);
        const auto zeilen_woerter = woerter(ersetzen(erste, '-', ' '));
        // One shared word is enough, so a surname alone identifies the name line.
        const bool gemeinsam =
            std::any_of(name_woerter.begin(), name_woerter.end(), [&](const std::string& w) {
                return std::find(zeilen_woerter.begin(), zeilen_woerter.end(), w) !=
                       zeilen_woerter.end();
            });
        const bool und = erste.find(" und ") != std::string::npos;
        // With "Firma Nord", "Hauptstr. 5", "12345 Berlin" the second piece has a number, so the
        // first is taken for a name and removed.
        const bool vor_strasse = teile.size() >= 3 && ZIFFER.search(teile[1]).has_value();
        if (gemeinsam || und || vor_strasse) teile.erase(teile.begin());
    }

    // Stage 3: the first line with a postcode.
    bool gefunden = false;
    for (size_t i = 0; i < teile.size() && !gefunden; ++i) {
        const std::string& zeile = teile[i];
        // Must come before PLZ_4, which would also accept "1234 AB Delft" and take "AB Delft" as
        // the place.
        if (const auto t = PLZ_NL.match(zeile); t && !gruppe(*t, 3).empty()) {
            a.plz = gruppe(*t, 1) + " " + ascii_gross(gruppe(*t, 2));
            a.ort = gruppe(*t, 3);
            setzen(a.land, "Niederlande");
            gefunden = true;
        } else if (const auto t = PLZ_DE.match(zeile); t && !gruppe(*t, 2).empty()) {
            a.plz = gruppe(*t, 1);
            a.ort = gruppe(*t, 2);
            const std::string ort_klein = text::to_lower(a.ort);
            // Five digits alone do not settle the country: "44101 Ohio" gives USA, "D-12345
            // Berlin" gives Deutschland, and plain "12345 Berlin" leaves it open.
            if (std::find(US_STAATEN.begin(), US_STAATEN.end(), ort_klein) != US_STAATEN.end())
                setzen(a.land, "USA");
            else if (text::to_upper(zeile).rfind("D-", 0) == 0)
                setzen(a.land, "Deutschland");
            gefunden = true;
        } else if (const auto t = US_ORT.match(zeile)) {
            a.plz = gruppe(*t, 3);
            a.ort = gruppe(*t, 1) + ", " + gruppe(*t, 2);
            setzen(a.land, "USA");
            // The next pattern needs i > 0 because a first line such as "1234 Main Street" is more
            // likely a street with its house number.
            gefunden = true;
        } else if (const auto t = PLZ_4.match(zeile); t && i > 0) {
            a.plz = gruppe(*t, 1);
            a.ort = gruppe(*t, 2);
            if (text::to_upper(zeile).rfind("NL", 0) == 0) setzen(a.land, "Niederlande");
            gefunden = true;
        }
        if (gefunden) {
            // Everything before the postcode line is street, which is empty when that line comes
            // first.
            a.strasse = verbinden(teile, 0, i);
            const std::string ort_klein = text::to_lower(a.ort);
            std::vector<std::string> rest;
            // Later pieces are added to the place unless it already contains them: "12345 Berlin"
            // followed by "Mitte" gives "Berlin, Mitte".
            for (size_t j = i + 1; j < teile.size(); ++j)
                if (ort_klein.find(text::to_lower(teile[j])) == std::string::npos)
                    rest.push_back(teile[j]);
            if (!rest.empty()) a.ort += ", " + verbinden(rest, 0, rest.size());
        }
    }

    // Stage 4: no postcode line.
    if (!gefunden) {
        // Only a single piece is searched for an address written in one line. With several pieces
        // the first becomes the street, the others the place, and the postcode stays empty.
        const auto t = teile.size() == 1 ? INLINE.match(teile[0]) : std::nullopt;
        if (t) {
            a.strasse = gruppe(*t, 1);
            a.plz = gruppe(*t, 2);
            a.ort = gruppe(*t, 3);
            // Brings the Dutch form into line with stage 3: "1234ab" becomes "1234 AB". A
            // five-digit postcode does not match.
            if (const auto nl = NL_PLZ.match(a.plz)) {
                // The groups are the first four and the last two characters.
                a.plz = gruppe(*nl, 1) + " " + ascii_gross(gruppe(*nl, 2));
                setzen(a.land, "Niederlande");
            }
        } else if (!teile.empty()) {
            a.strasse = teile[0];
            a.ort = verbinden(teile, 1, teile.size());
        }
    }
    // Runs last so that blanks and commas left over from joining or matching are removed on every
    // path.
    a.strasse = aufraeumen(a.strasse);
    a.ort = aufraeumen(a.ort);
    return a;
}

}  // namespace gaeste_import
