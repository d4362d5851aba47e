/*
 * Turns the start and end readings of the electricity and water meters into consumption, billable
 * quantity and cost, and from these into price lines, a statement against the advance, and JSON. A
 * row is first reduced to a Zaehler per meter; zaehler_rechnen does the arithmetic for both, and
 * lines, totals and statement all build on its result. A meter lacking a reading drops out without
 * affecting the other. The strict reader for typed numbers stands apart from this path and reports
 * bad input by throwing Fehler.
 */
#include "pricing/nebenkosten.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/fehler.hpp"
#include "language/format.hpp"
#include "language/texte.hpp"
#include "pricing/lesen.hpp"

namespace preise {

namespace {
// NULL stays absent, so that zaehler_rechnen can tell a missing reading from a reading of 0.
// Integers are passed on as integers rather than being widened to double here.
std::optional<Zahl> lesung(const sql::Value& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_int()) return Zahl(static_cast<long long>(v.as_int()));
    return Zahl(v.as_double());
}

// What differs between the two meters. label and mwst_key are keys into the texts and the
// settings; mwst_standard applies when the rate setting is absent.
struct Meter {
    const char* name;
    const char* einheit;
    const char* label;
    const char* mwst_key;
    const char* mwst_standard;
};
constexpr Meter STROM{"strom", "kWh", "l_strom", "mwst_strom", "19"};
constexpr Meter WASSER{"wasser", "m³", "l_wasser", "mwst_wasser", "7"};

// The rate is 0 when mwst_ausweisen is present with anything but "1"; a missing setting counts as
// switched on. A missing rate takes the meter's default, while an empty one is read as 0.
double meter_mwst(const Meter& m, const kern::Einstellungen& s) {
    const auto an = s.find("mwst_ausweisen");
    if (an != s.end() && an->second != "1") return 0.0;
    const auto it = s.find(m.mwst_key);
    return dezimal_oder_0(it == s.end() ? std::string_view(m.mwst_standard)
                                        : std::string_view(it->second));
}

void zeile_anhaengen(Preiszeilen& out, const std::optional<Zaehlerwerte>& w, const Meter& m,
                     const kern::Einstellungen& s, std::string_view lang) {
    // No line when a reading is missing or the allowance covers the whole consumption.
    if (!w || !(w->abrechenbar.wert > 0.0)) return;
    std::string text = i18n::t(lang, m.label);
    text += ": ";
    text += i18n::t(lang, "zaehler");
    text += ' ';
    text += i18n::fmt_num(w->start.wert, 1, lang);
    text += " → ";
    text += i18n::fmt_num(w->ende.wert, 1, lang);
    text += " = ";
    text += i18n::fmt_num(w->verbrauch.wert, 2, lang);
    text += ' ';
    text += m.einheit;
    // Without this remark the text would not explain why less is billed than was consumed, for
    // example 1200 kWh used, 1000 included and 200 as the quantity of the line.
    if (w->frei.wert != 0.0) {
        text += ", ";
        text += i18n::t(lang, "abzgl_inkl",
                        {{"menge", i18n::fmt_num(w->frei.wert, 2, lang)}, {"einheit", m.einheit}});
    }
    Preiszeile z;
    z.text = std::move(text);
    z.menge = w->abrechenbar;
    z.einheit = m.einheit;
    z.preis = w->preis;
    z.kat = "nebenkosten";
    z.mwst = Zahl(meter_mwst(m, s));
    out.push_back(std::move(z));
}
}  // namespace

Zaehler zaehler_aus(const sql::Row& b, std::string_view meter) {
    const std::string m(meter);
    return {lesung(b[m + "_start"]), lesung(b[m + "_ende"]), zahl_oder_0(b[m + "_preis"]),
            zahl_oder_0(b[m + "_frei"])};
}

namespace {

// Figures of one meter, nothing when a reading is missing.
std::optional<Zaehlerwerte> zaehler_rechnen(const Zaehler& z, std::string_view einheit) {
    if (!z.start || !z.ende) return std::nullopt;
    Zaehlerwerte w;
    w.start = *z.start;
    w.ende = *z.ende;
    // Rounding removes the noise of binary subtraction: 0.3 minus 0.1 would otherwise stay
    // 0.19999999999999998. With readings 100 and 150.5, 10 units free and a price of 0.40, this
    // gives 50.5 consumed, 40.5 billable and a cost of 16.20.
    w.verbrauch = runden(minus(*z.ende, *z.start), 3);
    w.frei = z.frei;
    w.abrechenbar = runden(minus(w.verbrauch, w.frei), 3);
    // An allowance above the consumption, or an end reading below the start, bills 0 rather than
    // giving a credit. The negated comparison catches NaN as well. verbrauch keeps its negative
    // value.
    if (!(w.abrechenbar.wert > 0.0)) w.abrechenbar = Zahl(0.0);
    w.preis = z.preis;
    w.kosten = runden(mal(w.abrechenbar, w.preis), 2);
    w.einheit = std::string(einheit);
    return w;
}

}  // namespace

Nebenkosten utility_calc(const Zaehler& strom, const Zaehler& wasser) {
    return {zaehler_rechnen(strom, STROM.einheit), zaehler_rechnen(wasser, WASSER.einheit)};
}

Nebenkosten utility_calc(const sql::Row& b) {
    return utility_calc(zaehler_aus(b, "strom"), zaehler_aus(b, "wasser"));
}

Preiszeilen utility_lines(const Zaehler& strom, const Zaehler& wasser, const kern::Einstellungen& s,
                          std::string_view lang) {
    const Nebenkosten nk = utility_calc(strom, wasser);
    Preiszeilen out;
    zeile_anhaengen(out, nk.strom, STROM, s, lang);
    zeile_anhaengen(out, nk.wasser, WASSER, s, lang);
    return out;
}

Preiszeilen utility_lines(const sql::Row& b, const kern::Einstellungen& s, std::string_view lang) {
    return utility_lines(zaehler_aus(b, "strom"), zaehler_aus(b, "wasser"), s, lang);
}

namespace {

// A meter has a line when something is billable; the line's sum is the meter's cost.
NkSummen summen(const Nebenkosten& werte, const sql::Row& b, const kern::Einstellungen& s) {
    Zahl nk(0);
    // This test has to stay the same as the one in zeile_anhaengen, or the total would no longer
    // match the lines of the statement.
    for (const auto* w : {&werte.strom, &werte.wasser})
        if (*w && (*w)->abrechenbar.wert > 0.0) nk = plus(nk, (*w)->kosten);
    NkSummen r;
    r.nk = runden(nk);
    // Outside utility-advance mode the deposit is not set against the costs, so the balance is
    // simply the negative cost. In that mode a positive balance is money left over: 300 minus
    // 120.50 gives 179.50, while 100 minus 120.50 gives -20.50.
    r.voraus = nk_modus(s) ? runden(zahl_oder_0(b["anzahlung"])) : Zahl(0.0);
    r.saldo = runden(minus(r.voraus, r.nk));
    return r;
}

}  // namespace

// Uses the same summen as nk_abrechnung but builds no texts or VAT items, so lists and statements
// show the same figures.
std::optional<NkSummen> nk_summen(const sql::Row& b, const kern::Einstellungen& s) {
    const Nebenkosten werte = utility_calc(b);
    if (!werte.strom && !werte.wasser) return std::nullopt;
    return summen(werte, b, s);
}

std::optional<NkAbrechnung> nk_abrechnung(const sql::Row& b, const kern::Einstellungen& s,
                                          std::string_view lang) {
    const Zaehler strom = zaehler_aus(b, "strom"), wasser = zaehler_aus(b, "wasser");
    Nebenkosten werte = utility_calc(strom, wasser);
    if (!werte.strom && !werte.wasser) return std::nullopt;
    NkAbrechnung a;
    a.lines = utility_lines(strom, wasser, s, lang);
    // utility_lines leaves the line sums unset; they are filled before the lines go to totals.
    summen_setzen(a.lines);
    const NkSummen x = summen(werte, b, s);
    a.nk = x.nk;
    a.voraus = x.voraus;
    a.saldo = x.saldo;
    a.vat = totals(a.lines, Zahl(0)).vat;
    // The moves come last because summen still reads werte.
    a.strom = std::move(werte.strom);
    a.wasser = std::move(werte.wasser);
    return a;
}

std::optional<double> zaehler_zahl(std::optional<std::string_view> v) {
    std::string_view s = v.value_or("");
    const auto leer = [](unsigned char c) { return std::isspace(c) != 0; };
    // A non-breaking space is two bytes in UTF-8, so it is removed as a pair beside the
    // single-byte blanks. The loop goes on until neither is found, which copes with both kinds in
    // any mixture.
    for (;;) {
        if (!s.empty() && leer(s.front()))
            s.remove_prefix(1);
        else if (s.size() >= 2 && s.substr(0, 2) == "\xC2\xA0")
            s.remove_prefix(2);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && leer(s.back()))
            s.remove_suffix(1);
        else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0")
            s.remove_suffix(2);
        else
            break;
    }
    std::string t;
    t.reserve(s.size());
    // Blanks inside the number are taken as digit grouping: "12 345" becomes "12345". A
    // non-breaking space in the middle stays and is rejected by the check below.
    for (const char c : s)
        if (c != ' ') t += c;
    if (t.empty()) return std::nullopt;
    const auto komma = t.rfind(','), punkt = t.rfind('.');
    // "1.234,5" and "1,234.5" both end up as "1234.5". A single kind of separator is read as
    // decimal, so "1.234" is 1.234 and not a thousand; "1.234.567" keeps two points and fails
    // below.
    if (komma != std::string::npos && punkt != std::string::npos) {
        // The later separator is the decimal one; the other groups thousands.
        const char weg = komma > punkt ? '.' : ',';
        std::erase(t, weg);
    }
    for (auto& c : t)
        if (c == ',') c = '.';
    // optional sign, digits with at most one decimal point, optional exponent
    size_t i = 0;
    // Moves i past a run of digits and returns its length. Adding the lengths from both sides of
    // the point lets "5." and ".5" through but not a lone ".".
    const auto ziffern = [&] {
        const size_t a = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - a;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t stellen = ziffern();
    if (i < t.size() && t[i] == '.') {
        ++i;
        stellen += ziffern();
    }
    bool gut = stellen > 0;
    // An exponent must have a digit of its own, so "1e" and "1e+" are refused.
    if (gut && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        gut = ziffern() > 0;
    }
    // The whole text must have been consumed before strtod sees it, since strtod alone would stop
    // quietly at the first odd character and also accepts words such as "inf" and hexadecimal
    // numbers.
    if (!gut || i != t.size()) throw Fehler("ungültige Zahl");
    const double x = std::strtod(t.c_str(), nullptr);
    if (!std::isfinite(x)) throw Fehler("ungültige Zahl");  // "1e999", hundreds of digits
    return x;
}

bool zaehler_paar_endlich(std::optional<double> start, std::optional<double> ende) {
    return !start || !ende || std::isfinite(*ende - *start);
}

json to_json(const Zaehlerwerte& w) {
    json j;
    j["start"] = zahl_json(w.start);
    j["ende"] = zahl_json(w.ende);
    j["verbrauch"] = zahl_json(w.verbrauch);
    j["frei"] = zahl_json(w.frei);
    j["abrechenbar"] = zahl_json(w.abrechenbar);
    j["preis"] = zahl_json(w.preis);
    j["kosten"] = zahl_json(w.kosten);
    j["einheit"] = w.einheit;
    return j;
}

json to_json(const Nebenkosten& n) {
    json j;
    // An incomplete meter is written as null, so both keys are present whatever the readings.
    j["strom"] = n.strom ? to_json(*n.strom) : json(nullptr);
    j["wasser"] = n.wasser ? to_json(*n.wasser) : json(nullptr);
    return j;
}

json to_json(const NkAbrechnung& a) {
    json j;
    j["lines"] = to_json(a.lines);
    j["nk"] = zahl_json(a.nk);
    j["voraus"] = zahl_json(a.voraus);
    j["saldo"] = zahl_json(a.saldo);
    // Set up as an array first, so that a statement without VAT items gives [] and not null.
    j["vat"] = json::array();
    for (const auto& m : a.vat) j["vat"].push_back(to_json(m));
    j["strom"] = a.strom ? to_json(*a.strom) : json(nullptr);
    j["wasser"] = a.wasser ? to_json(*a.wasser) : json(nullptr);
    return j;
}

}  // namespace preise
