/*
 * Calculates the price lines of a booking: stay, extra persons, cleaning, tourist tax, manual
 * positions and, where they belong on the document, utilities. The booking row is first copied
 * into Buchungswerte; zeilen_berechnen then works on these values with positions and seasons
 * handed to it. The two build_lines differ in where those come from: single queries for one
 * booking, or a Preisvorrat loaded beforehand for many. Within the calculation the order matters,
 * because discounts and the percentage tax are based on the rounded amounts of the stay and the
 * extra persons.
 */
#include "pricing/preise.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "language/format.hpp"
#include "language/texte.hpp"
#include "lib/text/integer.hpp"
#include "lib/text/round.hpp"
#include "pricing/lesen.hpp"

namespace preise {

namespace {

double r2(double x) {
    return text::round_half_even(x, 2);
}

// A number as a placeholder value: whole numbers without decimals, floats as Python prints them.
std::string zahl_text(Zahl z) {
    if (z.ganz) {
        // a whole product beyond long long is still whole: all its digits, no exponent
        if (const auto n = text::truncate_to_int(z.wert)) return std::to_string(*n);
        if (std::isfinite(z.wert)) return fmt::format("{:.0f}", z.wert);
    }
    // fmt prints 2.0 as "2", so ".0" is added. Searching for "e" and "n" as well leaves exponents,
    // "inf" and "nan" as they are.
    std::string s = fmt::format("{}", z.wert);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

char klein(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Looks for the word anywhere, so "Zusatzperson" and "3 Personen" both match. For a manual
// surcharge the answer decides whether it counts towards the accommodation: in the discount basis,
// the VAT rate, the place of its line and the basis of the percentage tax.
bool hat_person(std::string_view text) {
    // Only ASCII letters lower-case to "person", so a byte-wise fold is exact here.
    static constexpr std::string_view wort = "person";
    for (size_t i = 0; i + wort.size() <= text.size(); ++i) {
        if (klein(text[i]) != 'p') continue;
        size_t k = 1;
        while (k < wort.size() && klein(text[i + k]) == wort[k]) ++k;
        if (k == wort.size()) return true;
    }
    return false;
}

// Moves i forward on a full match and leaves it alone otherwise, so a caller may ignore the result
// for an optional word. i must not lie beyond the end of the text, as the remaining length is an
// unsigned difference.
bool ascii_folge(std::string_view text, size_t& i, std::string_view wort) {
    if (text.size() - i < wort.size()) return false;
    for (size_t k = 0; k < wort.size(); ++k)
        if (klein(text[i + k]) != wort[k]) return false;
    i += wort.size();
    return true;
}

// Person count of a surcharge text: the number right before "pers" (blanks and "zusatz"
// may stand between), else 1. Returned as the decimal text of that number.
std::string personen_anzahl(std::string_view text) {
    // "Haus 12, 3 Zusatzpersonen" gives "3": the run "12" is followed by a comma and dropped, then
    // after "3" the blank and "zusatz" are skipped and "pers" matches. The lengths are int32_t
    // because U8_NEXT is used with ICU's offsets.
    const int32_t laenge = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < laenge) {
        UChar32 c;
        const int32_t anfang = i;
        U8_NEXT(text.data(), i, laenge, c);
        // U8_NEXT sets a negative character for malformed UTF-8, and such bytes are skipped.
        // Decimal digits of every script count; u_charDigitValue maps them to ASCII below.
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) continue;
        // A run of digits from `anfang`.
        std::string zahl;
        zahl += static_cast<char>('0' + u_charDigitValue(c));
        int32_t j = i;
        while (j < laenge) {
            int32_t k = j;
            UChar32 d;
            U8_NEXT(text.data(), k, laenge, d);
            if (d < 0 || u_charType(d) != U_DECIMAL_DIGIT_NUMBER) break;
            zahl += static_cast<char>('0' + u_charDigitValue(d));
            j = k;
        }
        (void)anfang;
        int32_t p = j;
        while (p < laenge) {
            int32_t k = p;
            UChar32 d;
            U8_NEXT(text.data(), k, laenge, d);
            // The control characters 0x1c to 0x1f lack the Unicode white space property but are
            // treated as blanks here.
            if (d < 0 || !(u_isUWhiteSpace(d) || (d >= 0x1c && d <= 0x1f))) break;
            p = k;
        }
        size_t pos = static_cast<size_t>(p);
        ascii_folge(text, pos, "zusatz");
        if (ascii_folge(text, pos, "pers")) {
            // Leading zeros go, so that "01" equals "1" where the singular text of the tax line is
            // chosen; zeros alone leave "0".
            const auto nz = zahl.find_first_not_of('0');
            return nz == std::string::npos ? "0" : zahl.substr(nz);
        }
        i = j;  // the rest of this run cannot match either
    }
    return "1";
}

using Werte = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Texts of one language. Plain "{name}" placeholders are filled here; any other form
// (escaped braces, format specs, unknown names, {alter} without a value) goes through
// i18n::t, which has the last word on every text.
class Texte {
  public:
    // Holds on to the overrides for the lifetime of the object, because operator() works with raw
    // pointers to texts inside them.
    explicit Texte(std::string_view lang) : lang_(i18n::norm(lang)), eigene_(i18n::overrides()) {}

    std::string operator()(std::string_view key, Werte werte = {}) const {
        const std::string* eigen = i18n::override_text(*eigene_, lang_, key);
        const std::string* roh = eigen ? eigen : i18n::eingebaut(lang_, key);
        // An override wins over the built-in text; if there is neither, the key itself is used as
        // the text.
        const std::string_view muster = roh ? std::string_view(*roh) : key;
        std::string out;
        out.reserve(muster.size() + 32);
        size_t i = 0;
        while (i < muster.size()) {
            size_t auf = i;
            while (auf < muster.size() && muster[auf] != '{' && muster[auf] != '}') ++auf;
            if (auf == muster.size()) {
                out.append(muster.substr(i));
                break;
            }
            // A closing brace met before an opening one is not a plain placeholder. langsam starts
            // again from the key, so what has been collected in out is dropped.
            if (muster[auf] == '}') return langsam(key, werte);
            const size_t zu = muster.find('}', auf + 1);
            if (zu == std::string_view::npos) return langsam(key, werte);
            // For "{{x}}" the name comes out as "{x", which matches no value, so escaped braces
            // take the slow way too.
            const std::string_view name = muster.substr(auf + 1, zu - auf - 1);
            const auto w = std::find_if(werte.begin(), werte.end(),
                                        [&](const auto& x) { return x.first == name; });
            if (w == werte.end()) return langsam(key, werte);
            out.append(muster.substr(i, auf - i));
            out.append(w->second);
            i = zu + 1;
        }
        return out;
    }
    std::string tage(double x) const { return (*this)(x == 1.0 ? "u_tag" : "u_tage"); }
    // Whole percentages are shown without decimals and others with one: 10 for 10.0, but one
    // decimal place for 7.5.
    std::string prozent(double x) const {
        return i18n::fmt_num(x, x == std::trunc(x) ? 0 : 1, lang_);
    }
    const std::string& lang() const { return lang_; }

  private:
    std::string langsam(std::string_view key, Werte werte) const {
        json j = json::object();
        for (const auto& [k, v] : werte) j[std::string(k)] = v;
        return i18n::t(lang_, key, j);
    }
    std::string lang_;
    std::shared_ptr<const i18n::Overrides> eigene_;
};

std::string_view einstellung(const kern::Einstellungen& s, std::string_view key,
                             std::string_view fehlt = "") {
    const auto it = s.find(key);
    return it == s.end() ? fehlt : std::string_view(it->second);
}

// A setting read with fnum; missing or empty reads as "0".
double fnum_einstellung(const kern::Einstellungen& s, std::string_view key) {
    const std::string_view v = einstellung(s, key);
    return v.empty() ? 0.0 : fnum_oder(v, 0.0);
}

Preiszeile zeile(std::string text, Zahl menge, std::string einheit, Zahl preis, double mwst,
                 const char* kat) {
    Preiszeile z;
    z.text = std::move(text);
    z.menge = menge;
    z.einheit = std::move(einheit);
    z.preis = preis;
    z.mwst = Zahl(mwst);
    z.kat = kat;
    return z;
}

// NaN fails the comparison and becomes 0 as well.
Zahl max0(Zahl x) {
    return x.wert > 0 ? x : Zahl(0);
}

}  // namespace

// Copies the columns used for pricing out of the row. A row without an id column leaves id unset,
// and build_lines then looks for no positions.
Buchungswerte buchungswerte(const sql::Row& b) {
    Buchungswerte w;
    if (b.has("id")) w.id = b["id"].as_int();
    w.house_id = b["house_id"].as_int();
    w.anreise = b["anreise"].str();
    w.abreise = b["abreise"].str();
    w.erwachsene = zahl_oder_0(b["erwachsene"]);
    w.kinder = zahl_oder_0(b["kinder"]);
    w.preis_nacht = zahl_oder_0(b["preis_nacht"]);
    w.endreinigung = zahl_oder_0(b["endreinigung"]);
    w.kurtaxe = zahl_oder_0(b["kurtaxe"]);
    w.pauschale = zahl_oder_0(b["pauschale"]);
    w.tagespauschale = zahl_oder_0(b["tagespauschale"]);
    w.preismodell = preismodell(b);
    w.strom = zaehler_aus(b, "strom");
    w.wasser = zaehler_aus(b, "wasser");
    return w;
}

// Seasons affect nothing but the price per night, which both kinds of flat price replace. The
// condition has to match the branches for the stay in zeilen_berechnen, since build_lines skips
// loading the seasons when it is false.
bool braucht_saisons(const Buchungswerte& b) {
    return b.preismodell && b.pauschale.wert == 0.0 && b.tagespauschale.wert == 0.0;
}

Preiszeilen zeilen_berechnen(const Buchungswerte& b, std::string_view hausname,
                             const kern::Einstellungen& s, const std::vector<Position>& positionen,
                             const Saisons& saisons, std::string_view art, std::string_view lang) {
    const Texte t(lang);
    // An unreadable date ends the calculation with an error. The nights are the difference of the
    // day numbers, so 1 to 8 March gives 7; equal or reversed dates give 0 or less, which is why
    // later steps test n > 0.
    const text::Date an = datum_pflicht(b.anreise), ab = datum_pflicht(b.abreise);
    const long n = ab.days() - an.days();
    const Zahl nz(n);

    // VAT rates
    const auto ausweisen = s.find("mwst_ausweisen");
    const bool mwst_an = ausweisen == s.end() || ausweisen->second == "1";
    double v_stay = 0.0, v_sonst = 0.0;
    if (mwst_an) {
        const std::string_view ueb = einstellung(s, "mwst_uebernachtung", "7");
        v_stay = dezimal_oder_0(ueb);
        std::string_view sonst = einstellung(s, "mwst_sonstige");
        // An empty or missing second rate follows the overnight rate. If that one is missing both
        // are 7, if it is empty both are 0.
        if (sonst.empty()) sonst = ueb.empty() ? "0" : ueb;
        v_sonst = fnum_oder(sonst, 0.0);
    }

    // When both flat prices are set, the one for the whole stay wins over the daily one.
    const bool pauschale = b.pauschale.wert != 0.0, tagespauschale = b.tagespauschale.wert != 0.0;
    const std::string von = i18n::fmt_date(an, t.lang()), bis = i18n::fmt_date(ab, t.lang());
    // Werte holds views, so von and bis have to be named strings that outlive every use of
    // stay_werte.
    const Werte stay_werte = {{"haus", hausname}, {"von", von}, {"bis", bis}};
    Preiszeilen lines;
    lines.reserve(12);

    // The stay
    if (!pauschale && tagespauschale) {
        lines.push_back(zeile(t("l_langzeit", stay_werte), nz, t.tage(n), b.tagespauschale, v_stay,
                              "uebernachtung"));
    } else if (pauschale) {
        lines.push_back(zeile(t("l_pauschale", stay_werte), Zahl(1), t("u_pauschal"), b.pauschale,
                              v_stay, "uebernachtung"));
    } else {
        const Nachtabschnitte ab_liste =
            nacht_abschnitte(an, ab, b.preis_nacht, b.preismodell ? saisons : Saisons{});
        // Several sections, or a single named one, get a line each with their own dates and price.
        // Otherwise one line covers the whole stay at the booking's own price per night.
        if (ab_liste.size() > 1 || (ab_liste.size() == 1 && !ab_liste[0].name.empty())) {
            for (const auto& a : ab_liste) {
                const std::string a_von = i18n::fmt_date(a.von, t.lang()),
                                  a_bis = i18n::fmt_date(a.bis, t.lang());
                std::string text =
                    t("l_uebernachtung", {{"haus", hausname}, {"von", a_von}, {"bis", a_bis}});
                if (!a.name.empty()) text += " (" + a.name + ")";
                lines.push_back(zeile(std::move(text), Zahl(a.n),
                                      t(a.n == 1 ? "u_nacht" : "u_naechte"), a.preis, v_stay,
                                      "uebernachtung"));
            }
        } else {
            lines.push_back(zeile(t("l_uebernachtung", stay_werte), nz,
                                  t(n == 1 ? "u_nacht" : "u_naechte"), b.preis_nacht, v_stay,
                                  "uebernachtung"));
        }
    }
    // lines holds nothing but the stay at this point, so the sum must be taken before anything
    // else is added. The products are added unrounded and rounded once: 3 nights at 100 and 4 at
    // 120 make 780.
    double summe_stay = 0.0;
    for (const auto& l : lines) summe_stay += l.menge.wert * l.preis.wert;
    const double uebernachtung = r2(summe_stay);

    // Extra adults
    const double inkl_f = fnum_einstellung(s, "personen_inklusive");
    // Converting a double outside the range of long long is undefined, hence the test before the
    // cast. NaN, infinite and oversized values count as 0, and a fraction is cut off, so 2.9
    // includes 2 persons.
    const long long inkl =
        std::isfinite(inkl_f) && std::fabs(inkl_f) < 9e18 ? static_cast<long long>(inkl_f) : 0;
    const Zahl zuschlag(fnum_einstellung(s, "zuschlag_person_tag"));
    // An included number of 0 turns the surcharge off instead of charging everybody. With 4 adults
    // and 2 included, 2 are extra.
    const Zahl weitere = inkl != 0 ? max0(minus(b.erwachsene, Zahl(inkl))) : Zahl(0);
    const std::string alter = std::to_string(kern::alter_grenze(s));
    // A flat price for the whole stay rules out extra-person charges; a daily flat price does not.
    const bool zusatz_moeglich = !pauschale && n > 0 && uebernachtung > 0;
    double zusatz = 0.0;
    if (weitere.wert != 0.0 && zuschlag.wert != 0.0 && zusatz_moeglich) {
        // The quantity is persons times nights: 2 extra adults over 7 nights at 5.00 give 14 units
        // and 70.00. menge_text shows the two factors in place of the bare 14.
        Preiszeile z = zeile(t("l_zusatzperson", {{"anz", zahl_text(weitere)}, {"alter", alter}}),
                             mal(weitere, nz), t("u_pers_tag"), zuschlag, v_stay, "zusatzperson");
        z.menge_text = t("menge_pers_tage",
                         {{"p", zahl_text(weitere)}, {"t", zahl_text(nz)}, {"tage", t.tage(n)}});
        lines.push_back(std::move(z));
        zusatz = r2(weitere.wert * n * zuschlag.wert);
    }

    // Extra children, under the season price model only
    const Zahl kind_preis =
        b.preismodell ? Zahl(fnum_einstellung(s, "zuschlag_kind_tag")) : Zahl(0);
    if (inkl != 0 && kind_preis.wert != 0.0 && zusatz_moeglich) {
        // Adults use up the included places first. With 4 included, 3 adults and 2 children, one
        // place is free and one child is charged; with 5 adults no place is free and both children
        // are.
        const Zahl frei = max0(minus(Zahl(inkl), b.erwachsene));
        const Zahl kinder_z = max0(minus(b.kinder, frei));
        if (kinder_z.wert != 0.0) {
            Preiszeile z =
                zeile(t(kinder_z.wert == 1.0 ? "l_zusatzkind_1" : "l_zusatzkind",
                        {{"anz", zahl_text(kinder_z)}, {"alter", alter}}),
                      mal(kinder_z, nz), t("u_pers_tag"), kind_preis, v_stay, "zusatzperson");
            z.menge_text =
                t("menge_pers_tage",
                  {{"p", zahl_text(kinder_z)}, {"t", zahl_text(nz)}, {"tage", t.tage(n)}});
            lines.push_back(std::move(z));
            zusatz = r2(zusatz + kinder_z.wert * n * kind_preis.wert);
        }
    }

    // Final cleaning and fixed tourist tax
    if (b.endreinigung.wert != 0.0)
        lines.push_back(zeile(t("l_reinigung"), Zahl(1), t("u_pauschal"), b.endreinigung, v_sonst,
                              "reinigung"));
    // Charged per adult and night without VAT; children do not enter the quantity.
    if (b.kurtaxe.wert != 0.0)
        lines.push_back(zeile(t("l_kurtaxe"), mal(b.erwachsene, nz), t("u_pers_nacht"), b.kurtaxe,
                              0.0, "kurtaxe"));

    // Manual positions
    double pers_summe = 0.0;
    struct ZpEintrag {
        std::string anzahl;
        std::string tage_text;
        double tage;
    };
    std::vector<ZpEintrag> zp_liste;
    // A pass of its own ahead of the lines, because a percentage discount may stand before a
    // person surcharge in the list and must still include it in its basis.
    for (const auto& p : positionen) {
        if (p.typ != "zuschlag" || !hat_person(p.text)) continue;
        const double menge = p.menge ? p.menge->wert : 1.0;
        pers_summe += menge * std::fabs(p.preis ? p.preis->wert : 0.0);
        // A missing or zero quantity is taken as the whole stay, but just for the wording of the
        // tax line; in the sum above a quantity of 0 contributes nothing.
        const bool ohne_menge = !p.menge || p.menge->wert == 0.0;
        Zahl tage = ohne_menge ? nz : *p.menge;
        // A quantity stored as 7.0 is made whole so that the text reads 7 and not 7.0. The bound
        // keeps the cast within range.
        if (!tage.ganz && tage.wert == std::trunc(tage.wert) && std::fabs(tage.wert) < 9e18)
            tage = Zahl(static_cast<long long>(tage.wert));
        zp_liste.push_back({personen_anzahl(p.text), zahl_text(tage), tage.wert});
    }
    const double pers_zuschlag = r2(pers_summe);
    // Cleaning, the fixed tourist tax and other surcharges stay out of the discount basis. A stay
    // of 700 with 70 for extra adults and a person surcharge of 35 gives 805.
    const double rabatt_basis = uebernachtung + zusatz + pers_zuschlag;
    for (const auto& p : positionen) {
        if (p.typ == "rabatt_prozent") {
            const Zahl pct = p.preis ? (p.preis->wert == 0.0 ? Zahl(0) : *p.preis) : Zahl(0);
            std::string text = p.text.empty() ? t("rabatt") : p.text;
            text += " (" + t.prozent(pct.wert) + " % ";
            text +=
                t((zusatz != 0.0 || pers_zuschlag != 0.0) ? "auf_ueb_zusatz" : "auf_uebernachtung");
            text += ")";
            // Each percentage is taken from the same full basis, not from what an earlier discount
            // left: on 805, two discounts of 10 % take off 80.50 each.
            Preiszeile z = zeile(std::move(text), Zahl(1), "",
                                 Zahl(-r2(rabatt_basis * pct.wert / 100.0)), v_stay, "rabatt");
            z.rabatt_auf_ueb = true;
            // Kept on the line because the percentage tax below uses it to tell percentage
            // discounts from fixed ones.
            z.rabatt_prozent = pct;
            lines.push_back(std::move(z));
        } else {
            Zahl betrag = (p.preis && p.preis->wert != 0.0) ? *p.preis : Zahl(0);
            // The sign comes from the type alone, so a surcharge stored as -20 still adds 20.
            betrag.wert = std::fabs(betrag.wert);
            if (p.typ == "rabatt") betrag.wert = -betrag.wert;
            if (betrag.wert == 0.0) betrag.wert = 0.0;  // no negative zero from a zero price
            std::string text =
                !p.text.empty() ? p.text : t(p.typ == "rabatt" ? "rabatt" : "zuschlag");
            // The rate for other services applies to surcharges above zero that do not concern
            // persons. Discounts, person surcharges and zero amounts take the overnight rate. The
            // text tested is the final one, including a default text filled in for an empty
            // position.
            const double mwst = (betrag.wert > 0 && !hat_person(text)) ? v_sonst : v_stay;
            const Zahl menge = p.menge ? *p.menge : Zahl(1);
            lines.push_back(zeile(std::move(text), menge, "", betrag, mwst,
                                  betrag.wert < 0 ? "rabatt" : "zuschlag"));
        }
    }

    // Person surcharges stand right after the stay and extra-person lines.
    const auto person_zeile = [](const Preiszeile& l) {
        return l.kat == "zuschlag" && hat_person(l.text);
    };
    if (std::any_of(lines.begin(), lines.end(), person_zeile)) {
        Preiszeilen personen, rest;
        // Each line is moved into exactly one of the two lists, and both keep the order they had.
        for (auto& l : lines) (person_zeile(l) ? personen : rest).push_back(std::move(l));
        // Ends up just behind the last stay or extra-person line, which is where the person
        // surcharges are put in.
        size_t nach = 0;
        for (size_t i = 0; i < rest.size(); ++i)
            if (rest[i].kat == "uebernachtung" || rest[i].kat == "zusatzperson") nach = i + 1;
        rest.insert(rest.begin() + static_cast<long>(nach),
                    std::make_move_iterator(personen.begin()),
                    std::make_move_iterator(personen.end()));
        lines = std::move(rest);
    }

    // Percentage tourist tax on the accommodation amount
    const double prozent = fnum_einstellung(s, "steuer_prozent");
    // The test for n also protects the division by the number of nights below.
    if (prozent > 0 && n > 0) {
        // Starts without the person surcharges, which the loop adds from their lines. Cleaning and
        // other surcharges match neither branch and so remain untaxed.
        double basis = uebernachtung + zusatz, rabatt_p = 0.0, rabatt_fest = 0.0;
        for (const auto& l : lines) {
            if (l.kat == "zuschlag" && hat_person(l.text)) {
                basis += r2(l.menge.wert * l.preis.wert);
            } else if (l.kat == "rabatt") {
                // For a percentage discount the rate is collected and not the amount, since it is
                // applied to the tax basis itself. Fixed discounts are already negative and are
                // simply added.
                if (l.rabatt_prozent)
                    rabatt_p += l.rabatt_prozent->wert;
                else
                    rabatt_fest += r2(l.menge.wert * l.preis.wert);
            }
        }
        // A basis of 805 with 10 % off and a fixed discount of 50 gives 724.50 - 50 = 674.50; a
        // tax of 4 % on it is 26.98. Discounts larger than the accommodation leave a basis of 0,
        // not a negative tax.
        basis = std::max(0.0, r2(basis * (1 - rabatt_p / 100.0) + rabatt_fest));
        const double gesamt_kt = r2(basis * prozent / 100.0);
        // Left unrounded on purpose of the line total: 26.98 over 7 nights is about 3.8543, which
        // times 7 gives 26.98 again, whereas 3.85 would give 26.95.
        const double je_nacht = gesamt_kt / static_cast<double>(n);
        if (je_nacht != 0.0) {
            const Zahl gaeste = plus(b.erwachsene, b.kinder);
            std::string g =
                t(gaeste.wert == 1.0 ? "kt_pers_1" : "kt_pers_n",
                  {{"n", zahl_text(gaeste)}, {"t", zahl_text(nz)}, {"tage", t.tage(n)}});
            std::string zp;
            // One addition per person surcharge, with the count read from its text and its own
            // number of days.
            for (const auto& e : zp_liste)
                zp += t(e.anzahl == "1" ? "zp_1" : "zp_n",
                        {{"n", e.anzahl}, {"t", e.tage_text}, {"tage", t.tage(e.tage)}});
            std::string rab;
            // The tax text mentions one kind of discount; with both kinds present it is the
            // percentage, although both have lowered the basis.
            if (rabatt_p != 0.0)
                rab = t("kt_rab_p", {{"r", t.prozent(rabatt_p)}});
            else if (rabatt_fest != 0.0)
                rab = t("kt_rab");
            lines.push_back(zeile(t("l_steuer", {{"p", t.prozent(prozent)},
                                                 {"g", std::move(g)},
                                                 {"zp", std::move(zp)},
                                                 {"rab", std::move(rab)}}),
                                  nz, t.tage(n), Zahl(je_nacht), 0.0, "steuer"));
        }
    }

    // Utilities, on booking confirmations outside utility-advance mode
    if (art == "rechnung" && !nk_modus(s)) {
        // In utility-advance mode these costs are set against the deposit by the utility
        // statement, so they do not appear here as well.
        Preiszeilen nk = utility_lines(b.strom, b.wasser, s, lang);
        std::move(nk.begin(), nk.end(), std::back_inserter(lines));
    }
    // Comes after the last line has been added, because lines are created without their sums.
    summen_setzen(lines);
    return lines;
}

Preiszeilen build_lines(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                        std::string_view art, std::string_view lang) {
    const Buchungswerte w = buchungswerte(b);
    std::vector<Position> pos;
    // A booking without an id has no stored positions to look up.
    if (w.id) {
        for (const auto& r : positionen_von(*w.id)) pos.push_back(position_aus(r));
    }
    Saisons sa;
    if (braucht_saisons(w)) sa = saisons_aus(saisons(w.house_id));
    return zeilen_berechnen(w, h["name"].str(), s, pos, sa, art, lang);
}

namespace {

// Groups the rows by booking and relies on their order: both callers sort by sort and id within a
// booking, so each list has the same order as positionen_von gives for one booking.
Preisvorrat vorrat_aus(const kern::Rows& positionen) {
    Preisvorrat v;
    for (const auto& r : positionen)
        v.positionen[r["booking_id"].as_int()].push_back(position_aus(r));
    try {
        const auto rows = kern::q("SELECT * FROM saisonpreise ORDER BY house_id, von, id");
        for (const auto& r : rows) v.saisons[r["house_id"].as_int()].push_back(saison_aus(r));
    } catch (const std::exception&) {
        v.saisons.clear();  // as with one house: an unreadable season table prices without seasons
    }
    return v;
}

}  // namespace

Preisvorrat preisvorrat_laden() {
    return vorrat_aus(kern::q("SELECT * FROM positionen ORDER BY booking_id, sort, id"));
}

// The ids are joined to "3,7,12" and bound as one value, which json_each unfolds from "[3,7,12]".
// The statement thus stays the same for any number of ids. An empty list becomes "[]" and finds no
// positions; the seasons are loaded all the same.
Preisvorrat preisvorrat_laden(const std::vector<long long>& ids) {
    std::string liste;
    for (const long long id : ids) liste += (liste.empty() ? "" : ",") + std::to_string(id);
    return vorrat_aus(
        kern::q("SELECT * FROM positionen WHERE booking_id IN (SELECT value FROM json_each('[' || "
                "? || ']')) ORDER BY booking_id, sort, id",
                {liste}));
}

// Prices a booking without a query for positions or seasons. Whatever the vorrat lacks counts as
// not there, so it must have been loaded for this booking's id, or its positions are left out of
// the price.
Preiszeilen build_lines(const sql::Row& b, const sql::Row& h, const kern::Einstellungen& s,
                        std::string_view art, std::string_view lang, const Preisvorrat& vorrat) {
    static const std::vector<Position> keine_positionen;
    static const Saisons keine_saisons;
    const Buchungswerte w = buchungswerte(b);
    const auto p = w.id ? vorrat.positionen.find(*w.id) : vorrat.positionen.end();
    const auto sa = braucht_saisons(w) ? vorrat.saisons.find(w.house_id) : vorrat.saisons.end();
    return zeilen_berechnen(w, h["name"].str(), s,
                            p != vorrat.positionen.end() ? p->second : keine_positionen,
                            sa != vorrat.saisons.end() ? sa->second : keine_saisons, art, lang);
}

}  // namespace preise
