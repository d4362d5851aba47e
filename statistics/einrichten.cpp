#include "core/kern.hpp"
#include "language/format.hpp"
#include "statistics/bericht_rahmen.hpp"
#include "statistics/nk_statistik.hpp"

namespace nk_statistik {

namespace {

// A page value as the PDF's numbers: nothing for none, undefined or a text.
std::optional<double> zahl(const jinja::Value& v) {
    if (!v.is_data() || !v.json().is_number()) return std::nullopt;
    return v.json().get<double>();
}

}  // namespace

void einrichten(kern::Kern& A) {
    A.app.bind("nk_statistik_seite", nk_statistik_seite);
    A.app.bind("nk_statistik_pdf", nk_statistik_pdf);
    // the page writes its numbers as its PDF does: "60" not "60,0", "–" for a missing value
    // (money keeps the page's unbreakable space before "€")
    A.app.add_filter("st_eur", [](const jinja::Value& v, const jinja::Args&) -> jinja::Value {
        const auto x = zahl(v);
        return x ? i18n::eur(i18n::Wert(*x)) : std::string("–");
    });
    A.app.add_filter("st_num", [](const jinja::Value& v, const jinja::Args& a) -> jinja::Value {
        const jinja::Value* nd = a.get(0, "nd");
        return bericht::N(zahl(v), nd && nd->is_number() ? nd->json().get<int>() : 0);
    });
}

}  // namespace nk_statistik
