/*
 * Turns loosely typed values into German text for money, numbers and dates. Each formatter deals
 * with empty input first, as a dash or as nothing, and leaves the digits themselves to the i18n
 * functions.
 */
#include "layout/formate.hpp"

#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "language/format.hpp"

namespace layout {

const std::vector<std::string> WT{"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                  "Freitag", "Samstag",  "Sonntag"};

std::string eur(const i18n::Wert& v) {
    if (v.leer_oder_leertext()) return "–";
    return i18n::fmt_num(v, 2, "de") + " €";
}

std::string num(const i18n::Wert& v, int nd) {
    if (v.leer_oder_leertext()) return "";
    std::string s = i18n::fmt_num(v, nd, "de");
    // Cuts the fraction only if it is all zeros: with two decimals "1.234,00" loses its last three
    // characters and becomes "1.234", while "1,50" stays.
    if (nd > 0 && s.size() > static_cast<size_t>(nd) &&
        s.compare(s.size() - nd - 1, nd + 1, "," + std::string(nd, '0')) == 0)
        s.resize(s.size() - nd - 1);
    return s;
}

std::string d(const i18n::Wert& v, bool lang) {
    using Art = i18n::Wert::Art;
    // False and the number 0 also count as no date; without this they would reach the error at the
    // end.
    const bool leer = v.leer_oder_leertext() || (v.art() == Art::wahr && v.zahl() == 0) ||
                      (v.ist_zahl() && v.zahl() == 0);
    if (leer) return "–";
    text::Date d;
    if (v.ist_text()) {
        // Ten characters hold the date part, so "2024-05-03T10:00" is read as 2024-05-03.
        auto p = text::Date::parse_iso(v.text().substr(0, 10));
        if (!p) throw Fehler("Der Wert „" + v.str() + "“ ist kein Datum.");
        d = *p;
    } else if (v.ist_datum()) {
        d = v.datum();
    } else {
        throw Fehler("Der Wert „" + v.str() + "“ ist kein Datum.");
    }
    const std::string tag = i18n::fmt_date(d);
    return lang ? WT[d.weekday()] + ", " + tag : tag;
}

int alter() {
    return kern::ALTER.load();
}

}  // namespace layout
