#include "guests/suche.hpp"

#include <algorithm>

#include "documents/gast_anzeige.hpp"
#include "lib/text/unicode.hpp"

namespace gaeste {

namespace {

bool nur_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One left-to-right pass; what a replacement produces is not looked at again.
std::string ersetzen(std::string_view s, std::string_view alt, std::string_view neu) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (size_t k = s.find(alt); k != std::string_view::npos; k = s.find(alt, i)) {
        out.append(s, i, k - i);
        out += neu;
        i = k + alt.size();
    }
    out.append(s, i);
    return out;
}

std::string kurz(std::string_view s) {
    if (s.find_first_of("aou") == std::string_view::npos) return std::string(s);
    return ersetzen(ersetzen(ersetzen(s, "ae", "a"), "oe", "o"), "ue", "u");
}

bool ist_null_wert(const sql::Value& v) {
    if (v.is_null()) return true;
    if (v.is_text()) return v.text().empty();
    return !v.truthy();  // the number zero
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
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string such_norm(std::string_view t) {
    if (nur_ascii(t)) {
        // Folding, decomposition and mark dropping change nothing but the case here.
        std::string r(t);
        for (char& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return r;
    }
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
        if (cp < 0x300 || text::combining_class(cp) == 0) out.append(s, a, i - a);
    }
    return out;
}

std::string such_norm(const sql::Value& t) {
    if (ist_null_wert(t)) return {};
    if (t.is_text()) return such_norm(std::string_view(t.text()));
    return such_norm(std::string_view(t.str()));
}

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

std::vector<std::string> such_varianten(std::string_view w) {
    std::vector<std::string> v{std::string(w)};
    std::string k = kurz(w);
    if (k != w) v.push_back(std::move(k));
    return v;
}

bool such_treffer(const Woerter& woerter, std::span<const sql::Value> felder) {
    if (woerter.empty()) return true;

    std::string text;
    bool erstes = true;
    for (const auto& f : felder) {
        if (ist_null_wert(f)) continue;
        if (!erstes) text += ' ';
        erstes = false;
        text += such_norm(f);
    }
    const std::string text_kurz = kurz(text);

    bool ziffern_fertig = false;
    std::string ziffern;
    for (const auto& w : woerter) {
        bool gefunden = false;
        for (const auto& v : such_varianten(w))
            if (text.find(v) != std::string::npos || text_kurz.find(v) != std::string::npos) {
                gefunden = true;
                break;
            }
        if (gefunden) continue;

        std::string wz;
        ziffern_anhaengen(wz, w);
        const size_t n_wz = zeichen(wz);
        if (n_wz >= 5 && n_wz + 3 >= zeichen(w)) {
            if (!ziffern_fertig) {
                bool erstes = true;
                std::string roh;
                for (const auto& f : felder) {
                    if (ist_null_wert(f)) continue;
                    if (!erstes) roh += ' ';
                    erstes = false;
                    roh += f.is_text() ? f.text() : f.str();
                }
                ziffern_anhaengen(ziffern, roh);
                ziffern_fertig = true;
            }
            if (ziffern.find(wz) != std::string::npos) continue;
            if (wz.front() == '0') {
                const size_t rest = wz.find_first_not_of('0');
                const std::string_view ohne = rest == std::string::npos
                                                  ? std::string_view()
                                                  : std::string_view(wz).substr(rest);
                if (ziffern.find(ohne) != std::string::npos) continue;
            }
        }
        return false;
    }
    return true;
}

Felder buchung_such_text(const sql::Row& b) {
    static const char* const pflicht[] = {"id",      "gast",   "haus",       "notizen", "flug_an",
                                          "flug_ab", "status", "micazu_uid", "quelle"};
    for (const char* s : pflicht)
        if (!b.has(s)) throw std::out_of_range(std::string("Buchungszeile ohne Spalte ") + s);
    const std::string id = b["id"].str();
    const std::string& status = b["status"].text();
    const char* status_worte = status == "angebot"      ? "Angebot"
                               : status == "bestaetigt" ? "bestätigt"
                               : status == "storniert"  ? "storniert Storno"
                                                        : "";
    const sql::Value& gast = b["gast"];
    return Felder{
        "#" + id + " " + id,
        gast,
        dokumente::gast_anzeige(gast.is_null() ? std::string() : gast.str()),
        b["haus"],
        b["notizen"],
        b["flug_an"],
        b["flug_ab"],
        b.has("email") ? b["email"] : sql::Value(""),
        b.has("telefon") ? b["telefon"] : sql::Value(""),
        status_worte,
        b["micazu_uid"].truthy() ? "micazu" : "",
        b["quelle"].text() == "excel" ? "excel" : "",
    };
}

}  // namespace gaeste
