/*
 * Turns field values and search terms into one normal form and tests whether every word of a term
 * occurs in a record. such_woerter splits a term into normalised words, and the Suchanfrage
 * constructor derives from each its spellings, its digits and the byte pairs a matching record
 * must have. On the record side, feld_text and buchung_felder supply the fields, which are joined
 * to one text, a short spelling and a run of digits. treffer compares the two, either on a
 * Suchtext prepared by such_text or directly on the fields. Both sides must go through the same
 * normal form, so a change to norm_voll or norm_anhaengen affects terms and stored texts alike.
 */
#include "guests/suche.hpp"

#include <algorithm>
#include <stdexcept>

#include "documents/gast_anzeige.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

// One left-to-right pass; what a replacement produces is not looked at again.
void ersetzen_in(std::string& out, std::string_view s, std::string_view alt, std::string_view neu) {
    // The output is emptied first, so `s` must not be a view into `out`. `alt` must not be empty:
    // find would then match at `i` again and again without moving on.
    out.clear();
    size_t i = 0;
    for (size_t k = s.find(alt); k != std::string_view::npos; k = s.find(alt, i)) {
        out.append(s, i, k - i);
        out += neu;
        i = k + alt.size();
    }
    out.append(s, i);
}

std::string ersetzen(std::string_view s, std::string_view alt, std::string_view neu) {
    std::string out;
    ersetzen_in(out, s, alt, neu);
    return out;
}

// `s` with "ae", "oe", "ue" shortened, in this order.
bool hat_paar(std::string_view s) {
    // Starts at the second byte so that s[k - 1] exists; an empty or one-byte text gives npos at
    // once.
    for (size_t k = s.find('e', 1); k != std::string_view::npos; k = s.find('e', k + 1))
        if (s[k - 1] == 'a' || s[k - 1] == 'o' || s[k - 1] == 'u') return true;
    return false;
}

// Used on texts already in normal form: "müller" has become "mueller" and ends here as "muller",
// so that it also meets the spelling without umlaut.
void kurz_in(std::string& out, std::string_view s) {
    thread_local std::string a, b;
    ersetzen_in(a, s, "ae", "a");
    ersetzen_in(b, a, "oe", "o");
    ersetzen_in(out, b, "ue", "u");
}

std::string kurz(std::string_view s) {
    std::string out;
    kurz_in(out, s);
    return out;
}

// The normal form through ICU, for any text.
std::string norm_voll(std::string_view t) {
    // Folding comes first so that "Ä" is already "ä" when the umlauts are replaced. The
    // replacement must precede the decomposition, which would split "ä" into "a" and a mark; the
    // mark is dropped below and "a" would be left instead of "ae". Other accents take that path on
    // purpose: "é" ends as "e".
    std::string s = text::case_fold(t);
    s = ersetzen(s, "ß", "ss");
    s = ersetzen(s, "ä", "ae");
    s = ersetzen(s, "ö", "oe");
    s = ersetzen(s, "ü", "ue");
    s = text::nfkd(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t a = i;
        const char32_t cp = text::next_code_point(s, i);
        // No code point below U+0300 is a combining mark, so the class is looked up only above
        // that.
        if (cp < 0x300 || text::combining_class(cp) == 0) out.append(s, a, i - a);
    }
    return out;
}

// Every step of the normal form works character by character (the reordering of
// combining marks in the decomposition only moves marks that are dropped anyway), so the
// normal form of a text is the concatenation of the normal forms of its characters.
// The Latin letters are looked up in a table made once.
constexpr char32_t TABELLE_BIS = 0x250;

const std::vector<std::string>& latein() {
    static const std::vector<std::string> t = [] {
        // The entries below 0x80 stay empty: norm_anhaengen handles ASCII runs itself and reads
        // the table only for other characters.
        std::vector<std::string> v(TABELLE_BIS);
        for (char32_t c = 0x80; c < TABELLE_BIS; ++c) {
            std::string s;
            text::append_utf8(s, c);
            v[c] = norm_voll(s);
        }
        return v;
    }();
    return t;
}

void norm_anhaengen(std::string& out, std::string_view t) {
    const auto& tabelle = latein();
    for (size_t i = 0; i < t.size();) {
        size_t j = i;
        while (j < t.size() && static_cast<unsigned char>(t[j]) < 0x80) ++j;
        if (j > i) {
            // ASCII runs: folding, decomposition and mark dropping only lower the case.
            const size_t alt = out.size();
            out.append(t, i, j - i);
            // Starts at the old end of `out`, so text appended earlier is left alone.
            for (size_t k = alt; k < out.size(); ++k)
                if (out[k] >= 'A' && out[k] <= 'Z') out[k] = static_cast<char>(out[k] + 32);
            i = j;
            continue;
        }
        const size_t a = i;
        const char32_t cp = text::next_code_point(t, i);
        if (cp < TABELLE_BIS) {
            out += tabelle[cp];
        } else if (cp == 0xFFFD && t.substr(a, 3) != "\xEF\xBF\xBD") {
            // Broken UTF-8: ICU decides how many replacement characters it makes.
            out += norm_voll(t.substr(a));
            // The call above has consumed everything from `a` to the end, so going on would append
            // the rest twice. A correctly encoded U+FFFD does not come here but is treated as a
            // single character below.
            return;
        } else {
            out += norm_voll(t.substr(a, i - a));
        }
    }
}

void paare_eintragen(Paare& p, std::string_view s) {
    for (size_t i = 1; i < s.size(); ++i) {
        const uint32_t paar = static_cast<uint32_t>(static_cast<unsigned char>(s[i - 1])) << 8 |
                              static_cast<unsigned char>(s[i]);
        // The top eight bits of the product give a number from 0 to 255, kept as one bit in four
        // 64-bit words: 200 is bit 8 of word 3. Different pairs may share a bit. A missing bit
        // therefore proves that a pair is absent, while a set bit proves nothing and the text
        // itself must still be compared.
        const uint32_t h = (paar * 0x9E3779B1u) >> 24;
        p[h >> 6] |= uint64_t{1} << (h & 63);
    }
}

// The decimal digits of any script, as written.
void ziffern_anhaengen(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c >= '0' && c <= '9') out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t a = i;
        const char32_t cp = text::next_code_point(s, i);
        if (text::digit_value(cp) >= 0) out.append(s, a, i - a);
    }
}

size_t zeichen(std::string_view s) {
    size_t n = 0;
    // Counts the bytes that do not continue a UTF-8 character: "für" has four bytes and gives 3.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// NULL, empty text and the number zero count as no value; the text "0" is a value.
bool ist_null_wert(const sql::Value& v) {
    if (v.is_null()) return true;
    if (v.is_text()) return v.text().empty();
    return !v.truthy();  // the number zero
}

std::string_view status_worte(std::string_view status) {
    if (status == "angebot") return "Angebot";
    if (status == "bestaetigt") return "bestätigt";
    // "storno" is not contained in "storniert", so both words are given to be found by either.
    if (status == "storniert") return "storniert Storno";
    return "";
}

}  // namespace

std::string such_norm(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    norm_anhaengen(out, t);
    return out;
}

std::string such_norm(const sql::Value& t) {
    std::string puffer;
    return such_norm(feld_text(t, puffer));
}

// The result points into `v` or into `puffer`, so both must outlive it, and a buffer must not be
// reused while an earlier view is still needed.
std::string_view feld_text(const sql::Value& v, std::string& puffer) {
    if (ist_null_wert(v)) return {};
    if (v.is_text()) return v.text();
    puffer = v.str();
    return puffer;
}

// The term `anna "van der berg"` gives "anna" and "van der berg", the phrase with its spaces. A
// quote opens a phrase only where a word would begin. A phrase of spaces alone adds no word; an
// empty pair of quotes or one without a closing quote falls through and is read as an ordinary
// word, quotes included.
Woerter such_woerter(std::string_view term) {
    Woerter woerter;
    size_t i = 0;
    while (i < term.size()) {
        if (term[i] == '"') {
            const size_t zu = term.find('"', i + 1);
            if (zu != std::string_view::npos && zu > i + 1) {
                const std::string_view phrase = term.substr(i + 1, zu - i - 1);
                if (!text::strip(phrase).empty()) woerter.push_back(such_norm(phrase));
                i = zu + 1;
                continue;
            }
        }
        size_t j = i;
        if (text::is_space(text::next_code_point(term, j))) {
            i = j;
            continue;
        }
        // The character at `i` is known not to be a space, so the word has at least that one and
        // the loop always advances.
        size_t ende = j;
        while (ende < term.size()) {
            size_t k = ende;
            if (text::is_space(text::next_code_point(term, k))) break;
            ende = k;
        }
        woerter.push_back(such_norm(term.substr(i, ende - i)));
        i = ende;
    }
    return woerter;
}

namespace {

// The word and, when it holds "ae", "oe" or "ue", its short spelling ("a", "o", "u").
std::vector<std::string> such_varianten(std::string_view w) {
    // The word "mueller" also searches for "muller" and so finds a guest written "Muller". The
    // opposite case, "muller" against "Müller", is covered by the short form of the record's text.
    std::vector<std::string> v{std::string(w)};
    std::string k = kurz(w);
    if (k != w) v.push_back(std::move(k));
    return v;
}

}  // namespace

Suchanfrage::Suchanfrage(const Woerter& woerter) {
    for (const auto& w : woerter) {
        Wort x;
        x.varianten = such_varianten(w);
        std::string wz;
        ziffern_anhaengen(wz, w);
        const size_t n = zeichen(wz);
        // Five digits or more, and at most three other characters.
        if (n >= 5 && n + 3 >= zeichen(w)) {
            x.mit_nullen = wz.front() == '0';
            if (x.mit_nullen) {
                const size_t a = wz.find_first_not_of('0');
                // A number typed as "0171234" is thus also found in "+49 171234", whose digits are
                // "49171234". This must be cut before `wz` is moved away below.
                x.ohne_nullen = a == std::string::npos ? "" : wz.substr(a);
            }
            x.ziffern = std::move(wz);
        }
        // Every form the word may be found in: its spellings in the text and its digits in
        // the record's digits. A form of fewer than two bytes rules out no record.
        std::vector<std::string_view> formen(x.varianten.begin(), x.varianten.end());
        if (!x.ziffern.empty()) formen.push_back(x.ziffern);
        if (x.mit_nullen) formen.push_back(x.ohne_nullen);
        std::vector<Paare> paare;
        for (const std::string_view f : formen) {
            if (f.size() < 2) {
                // A record may match through the short form alone, so filtering by the remaining
                // forms could lose it. The emptied list keeps this word out of `paare_`.
                paare.clear();
                break;
            }
            Paare p{};
            paare_eintragen(p, f);
            if (std::find(paare.begin(), paare.end(), p) == paare.end()) paare.push_back(p);
        }
        // Within one list, the pairs of any one form are enough; each list stands for a word that
        // must be found. Words without a list are skipped, so positions in `paare_` and `woerter_`
        // need not agree.
        if (!paare.empty()) paare_.push_back(std::move(paare));
        // Moved only now because `formen` holds views into the strings of `x`.
        woerter_.push_back(std::move(x));
    }
}

// `normal` runs parallel to `felder` and may be shorter or hold null pointers; an entry present is
// appended unchecked and must be the such_norm of its field. The space between fields keeps a
// single word from matching across two of them, though a phrase can.
Suchtext such_text(std::span<const std::string_view> felder,
                   std::span<const std::string* const> normal) {
    Suchtext t;
    bool erstes = true;
    for (size_t i = 0; i < felder.size(); ++i) {
        const std::string_view f = felder[i];
        if (f.empty()) continue;
        if (!erstes) t.text += ' ';
        erstes = false;
        if (i < normal.size() && normal[i])
            t.text += *normal[i];
        else
            norm_anhaengen(t.text, f);
    }
    // An empty `kurz` means that the short form equals the text; treffer relies on this and then
    // searches the text alone.
    if (hat_paar(t.text)) kurz_in(t.kurz, t.text);
    for (const auto f : felder) ziffern_anhaengen(t.ziffern, f);
    return t;
}

Paare such_paare(const Suchtext& t) {
    Paare p{};
    // The three strings are entered separately, the same ones treffer searches. Any form it can
    // find there has all its pairs set here, so the filter never drops a match.
    for (const std::string* s : {&t.text, &t.kurz, &t.ziffern}) paare_eintragen(p, *s);
    return p;
}

// Every word must be found, each through any one of its forms; without words every record matches.
bool Suchanfrage::treffer(const Suchtext& t) const {
    for (const auto& w : woerter_) {
        bool gefunden = false;
        for (const auto& v : w.varianten)
            if (t.text.find(v) != std::string::npos ||
                (!t.kurz.empty() && t.kurz.find(v) != std::string::npos)) {
                gefunden = true;
                break;
            }
        if (gefunden) continue;
        if (!w.ziffern.empty()) {
            if (t.ziffern.find(w.ziffern) != std::string::npos) continue;
            if (w.mit_nullen && t.ziffern.find(w.ohne_nullen) != std::string::npos) continue;
        }
        return false;
    }
    return true;
}

bool Suchanfrage::treffer(std::span<const std::string_view> felder) const {
    return treffer(felder, {});
}

// Gives the same answer as such_text followed by treffer on its result, but reuses buffers per
// thread and collects digits only when needed. A change to the joining or matching rules has to be
// made in both places.
bool Suchanfrage::treffer(std::span<const std::string_view> felder,
                          std::span<const std::string* const> normal) const {
    if (woerter_.empty()) return true;

    thread_local std::string text, text_kurz, ziffern;
    text.clear();
    bool erstes = true;
    for (size_t i = 0; i < felder.size(); ++i) {
        const std::string_view f = felder[i];
        if (f.empty()) continue;
        if (!erstes) text += ' ';
        erstes = false;
        if (i < normal.size() && normal[i])
            text += *normal[i];
        else
            norm_anhaengen(text, f);
    }
    // Without "ae", "oe" and "ue" the short form is the text itself.
    const bool mit_kurz = hat_paar(text);
    // Without a pair `text_kurz` still holds the text of an earlier call, so it may be read only
    // when `mit_kurz` is set.
    if (mit_kurz) kurz_in(text_kurz, text);

    bool ziffern_fertig = false;
    for (const auto& w : woerter_) {
        bool gefunden = false;
        for (const auto& v : w.varianten)
            if (text.find(v) != std::string::npos ||
                (mit_kurz && text_kurz.find(v) != std::string::npos)) {
                gefunden = true;
                break;
            }
        if (gefunden) continue;

        if (!w.ziffern.empty()) {
            if (!ziffern_fertig) {
                // Digits of neighbouring fields run together.
                ziffern.clear();
                for (const auto f : felder) ziffern_anhaengen(ziffern, f);
                ziffern_fertig = true;
            }
            if (ziffern.find(w.ziffern) != std::string::npos) continue;
            if (w.mit_nullen && ziffern.find(w.ohne_nullen) != std::string::npos) continue;
        }
        return false;
    }
    return true;
}

bool such_treffer(const Woerter& woerter, std::span<const sql::Value> felder) {
    if (woerter.empty()) return true;
    // One buffer per field, sized before the loop: the views in `texte` may point into them, and
    // growing the vector later would invalidate those views.
    std::vector<std::string> puffer(felder.size());
    std::vector<std::string_view> texte(felder.size());
    for (size_t i = 0; i < felder.size(); ++i) texte[i] = feld_text(felder[i], puffer[i]);
    return Suchanfrage(woerter).treffer(texte);
}

std::array<std::string_view, 12> buchung_felder(const BuchungSuchwerte& b, std::string& puffer) {
    const std::string id = std::to_string(b.id);
    // Booking 12 gives "#12 12". The first field is a view of `puffer`, which must therefore stay
    // unchanged as long as the array is used.
    puffer = "#" + id + " " + id;
    return {puffer,
            b.gast,
            b.gast_anzeige ? *b.gast_anzeige : dokumente::gast_anzeige_teil(b.gast),
            b.haus,
            b.notizen,
            b.flug_an,
            b.flug_ab,
            b.email,
            b.telefon,
            status_worte(b.status),
            b.micazu_uid.empty() ? "" : "micazu",
            b.quelle == "excel" ? "excel" : ""};
}

Felder buchung_such_text(const sql::Row& b) {
    // Checked before anything is read, so that the error names the absent column.
    for (const char* s :
         {"id", "gast", "haus", "notizen", "flug_an", "flug_ab", "status", "micazu_uid", "quelle"})
        if (!b.has(s)) throw std::out_of_range(std::string("Buchungszeile ohne Spalte ") + s);
    std::array<std::string, 9> p;
    BuchungSuchwerte w;
    w.id = b["id"].as_int();
    // Each field gets its own buffer because `w` keeps only views, which must hold until the
    // fields have been put together at the end.
    w.gast = feld_text(b["gast"], p[0]);
    w.haus = feld_text(b["haus"], p[1]);
    w.notizen = feld_text(b["notizen"], p[2]);
    w.flug_an = feld_text(b["flug_an"], p[3]);
    w.flug_ab = feld_text(b["flug_ab"], p[4]);
    w.email = feld_text(b["email"], p[5]);
    w.telefon = feld_text(b["telefon"], p[6]);
    w.status = b["status"].text();
    w.micazu_uid = feld_text(b["micazu_uid"], p[7]);
    w.quelle = b["quelle"].text();
    std::string nummer;
    const auto f = buchung_felder(w, nummer);
    return Felder(f.begin(), f.end());
}

}  // namespace gaeste
