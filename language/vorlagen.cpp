/*
 * Turns the built-in message table and the user's own wording into finished guest messages.
 * saetze() indexes the table once by language and name, and vorlage() looks entries up in that
 * index. nachricht() picks subject and body, adds derived values such as the persons text and the
 * payment paragraph to a copy of the context, and then fills both templates. The derived values
 * must be in that copy before the filling starts, because the templates name them. standard()
 * hands out the raw wording with its placeholders still in place.
 */
#include "language/vorlagen.hpp"

#include <map>

#include "core/fehler.hpp"
#include "language/format.hpp"
#include "language/texte.hpp"
#include "language/vorlagen_texte.hpp"
#include "lib/text/brace_format.hpp"
#include "lib/text/unicode.hpp"

namespace i18n {

namespace {

using json = nlohmann::ordered_json;
using Satz = std::map<std::string, VorlagenEintrag, std::less<>>;

// Built on the first call and constant afterwards, so pointers into it stay valid while the
// program runs. The transparent comparator std::less<> lets find() take a string_view without
// building a string. If a language listed the same name twice, the later row would replace the
// earlier one.
const std::map<std::string, Satz, std::less<>>& saetze() {
    static const auto s = [] {
        std::map<std::string, Satz, std::less<>> m;
        for (const auto& sp : vorlagen_texte())
            for (const auto& z : sp.zeilen)
                m[sp.lang][z.name] = VorlagenEintrag{z.erster, z.zweiter, z.paar};
        return m;
    }();
    return s;
}

// Python truth of a context value.
bool wahr(const json* v) {
    // A missing key (nullptr from wert()) and a JSON null count alike, so callers can pass the
    // result of wert() on unchecked.
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    if (v->is_string() || v->is_array() || v->is_object()) return !v->empty();
    return false;
}

// The result points into c. ordered_json keeps its members in a vector, so adding a key can move
// them and leave the pointer dangling; use it or copy the value before inserting.
const json* wert(const json& c, const char* key) {
    auto it = c.find(key);
    return it == c.end() ? nullptr : &*it;
}

// Anything that is not a number, including a missing key, counts as 0, so amounts can be compared
// without further checks.
double zahl(const json* v) {
    return v && v->is_number() ? v->get<double>() : 0;
}

std::string gefuellt(const std::string& s, const json& c) {
    return text::brace_format(s, c);
}

// Leaves at most one blank line between paragraphs. One sweep may not be enough: four newlines
// become two plus the one left over, which is three again, and the second sweep brings them down
// to two. Each sweep that finds a run shortens the text, so the loop ends.
void drei_zeilenumbrueche_kuerzen(std::string& s) {
    size_t p;
    while ((p = s.find("\n\n\n")) != std::string::npos) {
        // Replace every run in one sweep, then look again.
        std::string r;
        r.reserve(s.size());
        for (size_t i = 0; i < s.size();) {
            if (s.compare(i, 3, "\n\n\n") == 0) {
                r += "\n\n";
                i += 3;
            } else {
                r += s[i++];
            }
        }
        s = std::move(r);
    }
}

}  // namespace

// The first part of a pair must match a row name in the message table, or nachricht() throws for
// it; the second is just the title.
const std::vector<std::pair<std::string, std::string>>& vorlagen_namen() {
    static const std::vector<std::pair<std::string, std::string>> v{
        {"anfrage", "Antwort auf Anfrage"},
        {"bestaetigung", "Buchungsbestätigung"},
        {"zahlung", "Zahlungserinnerung"},
        {"anreise", "Anreise-Informationen"},
        {"danke", "Dank nach Abreise"}};
    return v;
}

const std::vector<std::pair<std::string, std::string>>& gast_vorlagen() {
    static const std::vector<std::pair<std::string, std::string>> v{
        {"geburtstag", "Geburtstagsgruß"}};
    return v;
}

// The pointer refers to the constant index and stays valid, so callers neither free nor copy it.
// An unknown language and an unknown name both give nullptr.
const VorlagenEintrag* vorlage(std::string_view lang, std::string_view name) {
    const auto& s = saetze();
    auto l = s.find(norm(lang));
    if (l == s.end()) return nullptr;
    auto e = l->second.find(name);
    return e == l->second.end() ? nullptr : &e->second;
}

// Reads the names from the first language of the table alone, which works because the languages
// list the same rows. The names starting with an underscore are included, although nachricht()
// refuses them.
const std::vector<std::string>& vorlagen_schluessel() {
    static const auto v = [] {
        std::vector<std::string> n;
        for (const auto& z : vorlagen_texte().front().zeilen) n.push_back(z.name);
        return n;
    }();
    return v;
}

std::pair<std::string, std::string> nachricht(std::string_view name, std::string_view lang,
                                              const json& kontext) {
    const std::string L = norm(lang);
    const VorlagenEintrag* eingebaut = vorlage(L, name);
    // Rows starting with an underscore are building blocks, not messages. The flag alone would not
    // keep them out, because "_personen" is a pair too.
    if (!eingebaut || !eingebaut->paar || name.starts_with("_"))
        throw Fehler("Unbekannte Vorlage „" + std::string(name) + "“.");
    const auto ov = overrides();
    const std::string prefix = "vorlage:" + std::string(name);

    // Subject and body are overridden separately, so a user may change one and keep the built-in
    // wording of the other.
    std::string betreff = eingebaut->erster, text = eingebaut->zweiter;
    if (const std::string* e = override_text(*ov, L, prefix + ":betreff")) betreff = *e;
    if (const std::string* e = override_text(*ov, L, prefix + ":text")) text = *e;

    // Works on a copy because keys are added below. Anything other than an object is replaced by
    // an empty one, since adding a named key to a list or a number would throw.
    json c = kontext.is_object() ? kontext : json::object();
    const json* erw = wert(c, "erwachsene");
    const json* kinder = wert(c, "kinder");
    // Missing, null, false and zero counts all become the number 0. These are copies, not pointers
    // into c, so they survive the insertion of "personen".
    const json erw_w = wahr(erw) ? *erw : json(0);
    const json kinder_w = wahr(kinder) ? *kinder : json(0);
    // Exactly one child takes the singular text: 1 gives "1 " plus the text of "kind_1", 2 gives
    // "2 " plus the text of "kinder".
    const std::string kinder_txt =
        text::py_str(kinder_w) + " " +
        t(L, kinder_w.is_number() && kinder_w.get<double>() == 1 ? "kind_1" : "kinder");
    // Not tested for null: L was already found in the table above, and the languages there all
    // carry this row.
    const VorlagenEintrag* personen = vorlage(L, "_personen");
    c["personen"] =
        text::brace_format(wahr(&kinder_w) ? personen->zweiter : personen->erster,
                           {{"erw", erw_w}, {"kinder", kinder_w}, {"kinder_txt", kinder_txt}});

    const json* ci = wert(c, "checkin");
    const json* co = wert(c, "checkout");
    c["checkin"] = fmt_time(wahr(ci) ? Wert(*ci) : Wert(""), L);
    c["checkout"] = fmt_time(wahr(co) ? Wert(*co) : Wert(""), L);

    // Without an arrival date, neither the long dates nor the payment paragraph is added, so a
    // template naming them can be filled only if the caller supplied those values.
    if (c.contains("anreise_iso")) {
        c["anreise_lang"] = fmt_date_long(Wert(c["anreise_iso"]), L);
        // A missing departure is passed on as JSON null, which becomes an empty Wert. The
        // temporary lives until the end of the statement, which matters because Wert may only hold
        // a view of its text.
        c["abreise_lang"] = fmt_date_long(Wert(c.value("abreise_iso", json())), L);
        const json* anz = wert(c, "anzahlung_wert");
        // Full payment is the default. A deposit of 100 on a total of 400 selects
        // "_zahlung_offen"; 400 on 400, or no deposit, stays with "_zahlung_voll". With nk_modus
        // set, a deposit of 100 selects "_zahlung_nk" whatever the total, so that test has to come
        // first.
        const char* absatz = "_zahlung_voll";
        if (wahr(wert(c, "nk_modus")) && wahr(anz))
            absatz = "_zahlung_nk";
        else if (wahr(anz) && zahl(anz) < zahl(wert(c, "gesamt_wert")))
            absatz = "_zahlung_offen";
        const std::string& eigen_text = vorlage(L, absatz)->zweiter;
        std::string block;
        const std::string* eigen =
            override_text(*ov, L, "vorlage:" + std::string(absatz) + ":text");
        try {
            block = gefuellt(eigen ? *eigen : eigen_text, c);
        } catch (const text::FormatError&) {
            // The user's paragraph names a value this message does not have: built-in wording.
            if (!eigen) throw;
            block = gefuellt(eigen_text, c);
        }
        // The built-in "_zahlung_nk" text lacks the leading newline that the other two paragraphs
        // have, so it is added here to get the same blank line before it. A user's own wording of
        // that paragraph gets it as well.
        c["zahlung_block"] = std::string(absatz) == "_zahlung_nk" ? "\n" + block : block;
    }

    // Null or blank information becomes an empty text. In the arrival message the placeholder has
    // two newlines on either side, so four then meet and are cut to two at the end.
    const json* info = wert(c, "anreise_info");
    if (!info || info->is_null() ||
        (info->is_string() && text::stripped(info->get<std::string>()).empty()))
        c["anreise_info"] = "";

    // Both parts are filled inside one try, so a failure in either replaces both and a user's
    // subject is never combined with the built-in body, or the reverse. If the built-in pair
    // cannot be filled either, the FormatError reaches the caller.
    std::pair<std::string, std::string> ergebnis;
    try {
        ergebnis.second = gefuellt(text, c);
        ergebnis.first = gefuellt(betreff, c);
    } catch (const text::FormatError&) {
        ergebnis.second = gefuellt(eingebaut->zweiter, c);
        ergebnis.first = gefuellt(eingebaut->erster, c);
    }
    drei_zeilenumbrueche_kuerzen(ergebnis.second);
    return ergebnis;
}

// Splits a key such as "vorlage:danke:betreff" at the colons into "vorlage", "danke" and
// "betreff". With "betreff" as the third part a pair gives its subject, and with anything else, or
// no third part, its body. Unpaired rows give their second text whatever part is asked for. An
// unknown template gives an empty text, whereas an unknown plain key comes back as the key itself.
std::string standard(std::string_view lang, std::string_view key) {
    if (key.starts_with("vorlage:")) {
        std::vector<std::string_view> teile;
        size_t a = 0;
        while (true) {
            const size_t p = key.find(':', a);
            teile.push_back(
                key.substr(a, p == std::string_view::npos ? std::string_view::npos : p - a));
            if (p == std::string_view::npos) break;
            a = p + 1;
        }
        const std::string_view name = teile.size() > 1 ? teile[1] : std::string_view();
        const std::string_view teil = teile.size() > 2 ? teile[2] : std::string_view();
        const VorlagenEintrag* e = vorlage(lang, name);
        if (!e) return "";
        if (!e->paar) return e->zweiter;
        return teil == "betreff" ? e->erster : e->zweiter;
    }
    const std::string* s = eingebaut(lang, key);
    return s ? *s : std::string(key);
}

}  // namespace i18n
