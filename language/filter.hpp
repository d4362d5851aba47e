#pragma once
// The template filters and the page context of the web application.
#include "lib/jinja/jinja.hpp"

namespace kern {
struct Kern;
}

namespace i18n {

// Filters "eur", "num", "zaehler", "de", "datum" and "fromjson" with their defaults.
jinja::Value filter_eur(const jinja::Value& v, const jinja::Args& a);
jinja::Value filter_num(const jinja::Value& v, const jinja::Args& a);
jinja::Value filter_zaehler(const jinja::Value& v, const jinja::Args& a);
jinja::Value filter_de(const jinja::Value& v, const jinja::Args& a);
jinja::Value filter_datum(const jinja::Value& v, const jinja::Args& a);
jinja::Value filter_fromjson(const jinja::Value& v, const jinja::Args& a);

// Context processor: SPRACHEN, FLAGGEN, tr, HF, N_ERINNERUNGEN, ALTER, ANREDEN, dok_intro.
jinja::Context ctx_sprachen();

// Registers the filters and the context processor on anything with add_filter and
// add_context_processor (the web application, a template environment).
template <class Ziel>
void filter_registrieren(Ziel& z) {
    z.add_filter("eur", filter_eur);
    z.add_filter("num", filter_num);
    z.add_filter("zaehler", filter_zaehler);
    z.add_filter("de", filter_de);
    z.add_filter("datum", filter_datum);
    z.add_filter("fromjson", filter_fromjson);
    z.add_context_processor(ctx_sprachen);
}

// Registers the filters and the context processor on A.app.
void einrichten_filter(kern::Kern& A);

}  // namespace i18n
