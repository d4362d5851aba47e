/*
 * Connects the template engine with the language functions. Each filter converts the template
 * value to a Wert, fills in absent arguments and leaves the formatting to the matching function.
 * The page context adds the language lists and two callable helpers for translated texts and
 * document openings.
 */
#include "language/filter.hpp"

#include "core/kern.hpp"
#include "language/anrede.hpp"
#include "language/format.hpp"
#include "language/kontext.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"

namespace i18n {

namespace {

// Markup is tested first and passed on as plain text. What is neither markup nor data, such as an
// undefined variable, becomes a default Wert.
Wert wert(const jinja::Value& v) {
    if (v.is_markup()) return Wert(v.string());
    if (v.is_data()) return Wert(v.json());
    return Wert();
}

// Undefined and none count as not given, so a template may pass a language variable that was never
// set and still gets the default.
std::string text_arg(const jinja::Args& a, size_t i, std::string_view name, const char* standard) {
    const jinja::Value* v = a.get(i, name);
    if (!v || v->is_undefined() || v->is_none()) return standard;
    return v->is_string() ? v->string() : v->str();
}

nlohmann::ordered_json daten(const jinja::Value& v) {
    if (v.is_markup()) return v.string();
    if (v.is_data()) return v.json();
    return v.is_undefined() ? nlohmann::ordered_json("") : nlohmann::ordered_json(v.str());
}

}  // namespace

jinja::Value filter_eur(const jinja::Value& v, const jinja::Args& a) {
    return eur(wert(v), text_arg(a, 0, "lang", "de"));
}

jinja::Value filter_num(const jinja::Value& v, const jinja::Args& a) {
    const jinja::Value* nd = a.get(0, "nd");
    // A digit count that is no number is ignored and leaves two decimals.
    const int stellen = nd && nd->is_number() ? nd->json().get<int>() : 2;
    return num(wert(v), stellen, text_arg(a, 1, "lang", "de"));
}

jinja::Value filter_zaehler(const jinja::Value& v, const jinja::Args&) {
    return zaehler_format(wert(v));
}

jinja::Value filter_de(const jinja::Value& v, const jinja::Args&) {
    return de(wert(v));
}

jinja::Value filter_datum(const jinja::Value& v, const jinja::Args& a) {
    return datum_lang(wert(v), text_arg(a, 0, "lang", "de"));
}

jinja::Value filter_fromjson(const jinja::Value& v, const jinja::Args&) {
    return fromjson(wert(v));
}

// Fetches a fresh page context on each call; since `k` is a local copy, its lists can be moved
// out.
jinja::Context ctx_sprachen() {
    SeitenKontext k = seiten_kontext();
    jinja::Context c;
    c["SPRACHEN"] = std::move(k.SPRACHEN);
    c["FLAGGEN"] = std::move(k.FLAGGEN);
    c["tr"] = jinja::Value::function([](const jinja::Args& a) -> jinja::Value {
        nlohmann::ordered_json werte = nlohmann::ordered_json::object();
        // All keyword arguments become placeholder values, including `lang` and `key` when they
        // are passed by name.
        for (const auto& [name, v] : a.kw) werte[name] = daten(v);
        return t(text_arg(a, 0, "lang", "de"), text_arg(a, 1, "key", ""), werte);
    });
    c["HF"] = std::move(k.HF);
    c["N_ERINNERUNGEN"] = k.N_ERINNERUNGEN;
    c["ALTER"] = k.ALTER;
    c["ANREDEN"] = std::move(k.ANREDEN);
    c["dok_intro"] = jinja::Value::function([](const jinja::Args& a) -> jinja::Value {
        const jinja::Value* x = a.get(2, "x");
        // Without `x` an empty object is passed, so the opening text is built without guest or
        // deposit.
        return dokument_intro(text_arg(a, 0, "lang", "de"), text_arg(a, 1, "art", ""),
                              x ? daten(*x) : nlohmann::ordered_json::object());
    });
    return c;
}

void einrichten_filter(kern::Kern& A) {
    filter_registrieren(A.app);
}

}  // namespace i18n
