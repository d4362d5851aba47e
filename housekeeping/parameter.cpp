/*
 * Turns raw request values into a complete set of plan parameters and writes such a set back as
 * query pairs, so a redirect can reopen the plan with the same choice.
 */
#include "housekeeping/parameter.hpp"

#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"

namespace housekeeping {

namespace {

std::optional<text::Date> datum(const web::MultiDict& src, std::string_view name) {
    const std::string v = src.get(name);
    if (v.empty()) return std::nullopt;
    try {
        return i18n::pdate(v);
    } catch (const Fehler&) {
        return std::nullopt;  // an unreadable date falls back without a message
    }
}

}  // namespace

Parameter hk_parameter(const web::MultiDict& src) {
    Parameter p;
    p.von = datum(src, "von").value_or(text::today());
    // The default end builds on the settled start, so `von` has to be filled first: 2025-05-01
    // without `bis` gives 2025-05-29.
    p.bis = datum(src, "bis").value_or(p.von.plus_days(28));
    // A reversed range shrinks to the single day `von`; the two dates are not swapped.
    if (p.bis < p.von) p.bis = p.von;
    std::string lang = src.get("sprache");
    if (lang.empty()) lang = kern::einstellung(kern::get_settings(), "housekeeping_sprache");
    if (lang.empty()) lang = "en";
    p.lang = i18n::norm(lang);
    p.haus = src.get("haus");
    p.angebote = src.get("angebote") == "1";
    return p;
}

web::Pairs plan_werte(const Parameter& p) {
    web::Pairs m{{"von", p.von.iso()}, {"bis", p.bis.iso()}};
    if (!p.haus.empty()) m.emplace_back("haus", p.haus);
    if (p.angebote) m.emplace_back("angebote", "1");
    m.emplace_back("sprache", p.lang);
    return m;
}

}  // namespace housekeeping
