#pragma once
// One search rule for guests, bookings and documents: a query becomes words, and a
// record matches when every word occurs among its fields (blind to case, accents and
// the two spellings of the German umlauts; long numbers also match by their digits).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace gaeste {

using Woerter = std::vector<std::string>;
using Felder = std::vector<sql::Value>;

// Search normal form: case folding, ß/ä/ö/ü spelled out, compatibility decomposition,
// combining marks dropped. NULL, "" and the number zero give "".
std::string such_norm(const sql::Value& t);
std::string such_norm(std::string_view t);
inline std::string such_norm(const std::string& t) {
    return such_norm(std::string_view(t));
}
inline std::string such_norm(const char* t) {
    return such_norm(std::string_view(t));
}

// Words and "quoted phrases" of a query, each in normal form; blank phrases are dropped.
Woerter such_woerter(std::string_view term);

// True when every word occurs in the fields; an empty word list matches everything.
bool such_treffer(const Woerter& woerter, std::span<const sql::Value> felder);

// The twelve search fields of a booking row (with `gast`, `haus`, maybe `email`/`telefon`).
Felder buchung_such_text(const sql::Row& b);

// ---- the same rule for many records at a time

// A field as text: "" for NULL, "" and the number zero (fields left out), the plain
// text of other numbers (kept in `puffer`).
std::string_view feld_text(const sql::Value& v, std::string& puffer);

// A record made ready for any number of queries: its fields' normal forms joined by
// blanks, that text with "ae", "oe", "ue" shortened (empty when the same), and the digits
// of its fields as written.
// Which pairs of neighbouring bytes occur in some texts, spread over 256 bits: a text that
// lacks a pair of a word cannot hold the word.
using Paare = std::array<uint64_t, 4>;

struct Suchtext {
    std::string text, kurz, ziffern;
};
// `felder` and `normal` as for Suchanfrage::treffer.
Suchtext such_text(std::span<const std::string_view> felder,
                   std::span<const std::string* const> normal = {});
// The pairs of all three texts.
Paare such_paare(const Suchtext& t);

// The words of one query, prepared once for testing many records.
class Suchanfrage {
  public:
    explicit Suchanfrage(const Woerter& woerter);
    // Per word that can rule records out: the pairs of each form it may be found in. A
    // record that lacks a pair of every form of one word cannot match.
    const std::vector<std::vector<Paare>>& paare() const { return paare_; }
    bool treffer(const Suchtext& t) const;
    // `felder` as texts, an empty text being a field left out (see feld_text).
    bool treffer(std::span<const std::string_view> felder) const;
    // The same, with the normal form (such_norm) of some fields made beforehand: `normal[i]`
    // is that of `felder[i]`, or null to have it made here.
    bool treffer(std::span<const std::string_view> felder,
                 std::span<const std::string* const> normal) const;

  private:
    struct Wort {
        std::vector<std::string> varianten;
        std::string ziffern;      // the number rule applies when not empty
        std::string ohne_nullen;  // ziffern without leading zeros, when it has them
        bool mit_nullen = false;
    };
    std::vector<Wort> woerter_;
    std::vector<std::vector<Paare>> paare_;
};

// What a booking contributes to a search, as texts ("" for none).
struct BuchungSuchwerte {
    int64_t id = 0;
    std::string_view gast, haus, notizen, flug_an, flug_ab, email, telefon, status, micazu_uid,
        quelle;
    // The guest's name as shown (gast_anzeige_teil), when it is known already.
    std::optional<std::string_view> gast_anzeige;
};
// The twelve fields in order; `puffer` keeps the booking number text.
std::array<std::string_view, 12> buchung_felder(const BuchungSuchwerte& b, std::string& puffer);

}  // namespace gaeste
