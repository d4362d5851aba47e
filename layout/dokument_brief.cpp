/*
 * Reads values out of the document's JSON, strictly or as text, and sets up the state that the
 * letter's sections share at one scale. zahl goes through pflicht and adds a type check, while
 * als_text makes a string of what it is given, which esc and br turn into mark-up. The Brief
 * constructor fixes language, fonts and styles, and the short formatters pass that language on. A
 * Brief holds references to the JSON and the settings, so these must outlive it.
 */
#include "layout/dokument_brief.hpp"

#include <nlohmann/json.hpp>

#include "core/fehler.hpp"
#include "language/format.hpp"
#include "language/texte.hpp"
#include "language/wert.hpp"
#include "layout/schriften.hpp"
#include "lib/pdf/markup.hpp"

namespace layout {

const json& pflicht(const json& o, const char* key) {
    // A value that is not an object ends in the same error as a missing key.
    if (o.is_object())
        if (auto it = o.find(key); it != o.end()) return *it;
    throw Fehler(std::string("Dem Dokument fehlt der Eintrag „") + key + "“.");
}

double zahl(const json& o, const char* key) {
    const json& v = pflicht(o, key);
    if (!v.is_number())
        throw Fehler(std::string("Der Eintrag „") + key + "“ des Dokuments ist keine Zahl.");
    return v.get<double>();
}

std::string als_text(const json& v) {
    if (v.is_null()) return "";
    return v.is_string() ? v.get<std::string>() : i18n::Wert(v).str();
}

std::string esc(const std::string& s) {
    return pdf::escape_markup(s);
}

std::string esc(const json& v) {
    return pdf::escape_markup(als_text(v));
}

std::string br(const json& v) {
    // Escaping comes first; done afterwards it would also escape the inserted break tags.
    std::string s = esc(v), out;
    for (char c : s) out += c == '\n' ? std::string("<br/>") : std::string(1, c);
    return out;
}

namespace {
// German is the fallback for an absent key; a null value gives "" instead.
std::string sprache(const json& x) {
    if (!x.is_object() || !x.contains("sprache")) return "de";
    return als_text(x["sprache"]);
}
}  // namespace

Brief::Brief(const json& d_, const json& x_, const kern::Einstellungen& s_, double skala_)
    : d(d_), x(x_), s(s_), skala(skala_), L(sprache(x_)), breite(pdf::A4_WIDTH - 37 * pdf::mm) {
    // The fonts must be set before the first st call, which falls back to normal when no font is
    // given.
    std::tie(normal, fett) = layout::schriften();
    P = st("p");
    PK = st("pk", {.size = 8.8, .leading = 11.5, .color = GRAU});
    PR = st("pr", {.align = pdf::Align::right});
    PRB = st("prb", {.font = fett, .align = pdf::Align::right});
    PKR = st("pkr", {.size = 8.8, .leading = 11.5, .color = GRAU, .align = pdf::Align::right});
    H1 = st("h1", {.font = fett, .size = 19, .leading = 24});
}

std::string Brief::art() const {
    return als_text(pflicht(d, "art"));
}

std::string Brief::T(std::string_view key, const json& werte) const {
    return i18n::t(L, key, werte);
}
std::string Brief::E(const json& v) const {
    return i18n::fmt_eur(i18n::Wert(v), L);
}
std::string Brief::E(double v) const {
    return i18n::fmt_eur(v, L);
}
std::string Brief::D(const json& v) const {
    return i18n::fmt_date(i18n::Wert(v), L);
}
std::string Brief::nn(const json& v, int nachkomma) const {
    return i18n::fmt_num(i18n::Wert(v), nachkomma, L);
}

std::string Brief::einstellung(std::string_view key) const {
    return kern::einstellung(s, key);
}

pdf::ParagraphStyle Brief::st(const std::string& name, Stilwahl w) const {
    // At scale 0.7 the default 10 on 13.5 becomes 7 on 9.45; with fix it stays as it is.
    const double f = w.fix ? 1.0 : skala;
    pdf::ParagraphStyle p;
    p.name = name;
    p.font = w.font.empty() ? normal : w.font;
    p.size = w.size * f;
    p.leading = w.leading * f;
    p.color = w.color;
    p.align = w.align;
    return p;
}

}  // namespace layout
