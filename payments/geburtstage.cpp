/*
 * Reads typed birthdays into the stored form YYYY-MM-DD, shows them again and finds the next one
 * from a given day. Year 0000 stands for an unknown birth year throughout: geb_parse() writes it,
 * geb_anzeige() leaves it out and naechster_geburtstag() then gives no age. The input forms are
 * matched by hand on code points, trying alternatives in a fixed order until one fits the whole
 * text. gruss_erledigt() uses the next birthday to record which year's greeting is done.
 */
#include "payments/geburtstage.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "lib/text/unicode.hpp"

namespace geburtstage {

namespace {

struct Zahl {
    int wert;
    size_t laenge;
};

// Digits (any script) at p, between min and max of them, greedy; the caller tries
// shorter runs itself where the pattern allows it.
std::optional<Zahl> ziffern(std::u32string_view s, size_t p, size_t n) {
    // Exactly n digits are read, or nothing; characters after them are left to the caller.
    if (p + n > s.size()) return std::nullopt;
    int w = 0;
    for (size_t k = 0; k < n; ++k) {
        const int d = text::digit_value(s[p + k]);
        if (d < 0) return std::nullopt;
        w = w * 10 + d;
    }
    return Zahl{w, n};
}

bool sep(std::u32string_view s, size_t p) {
    return p < s.size() && (s[p] == '.' || s[p] == '-' || s[p] == '/');
}

struct Tmj {
    int tag, monat, jahr;  // jahr 0: none typed
    size_t jahr_stellen = 0;
};

// "^(\d{4})-(\d{1,2})-(\d{1,2})$"
std::optional<Tmj> iso_form(std::u32string_view s) {
    const auto y = ziffern(s, 0, 4);
    if (!y || s.size() < 5 || s[4] != '-') return std::nullopt;
    // Two digits are tried before one. In "1985-3-7" the pair "3-" fails, then month 3 and day 7
    // fit and end exactly at the end of the text.
    for (size_t lm : {2, 1}) {
        const auto m = ziffern(s, 5, lm);
        if (!m || 5 + lm >= s.size() || s[5 + lm] != '-') continue;
        for (size_t ld : {2, 1}) {
            const auto d = ziffern(s, 6 + lm, ld);
            if (d && 6 + lm + ld == s.size()) return Tmj{d->wert, m->wert, y->wert};
        }
    }
    return std::nullopt;
}

// "^(\d{1,2})[.\-/](\d{1,2})\.?(?:[.\-/]?(\d{2}|\d{4}))?$", alternatives in the
// order the pattern tries them.
std::optional<Tmj> tag_zuerst(std::u32string_view s) {
    for (size_t ld : {2, 1}) {
        const auto d = ziffern(s, 0, ld);
        if (!d || !sep(s, ld)) continue;
        // A longer month that leaves an unusable remainder is given up for a shorter one: "1.122"
        // fails as month 12 with "2" left over, then matches as day 1, month 1, year 22.
        for (size_t lm : {2, 1}) {
            const auto m = ziffern(s, ld + 1, lm);
            if (!m) continue;
            const size_t nach_monat = ld + 1 + lm;
            const bool punkt = nach_monat < s.size() && s[nach_monat] == '.';
            // The dot after the month may belong to the month or be the separator before the year,
            // so both positions are tried.
            for (size_t p : punkt ? std::vector<size_t>{nach_monat + 1, nach_monat}
                                  : std::vector<size_t>{nach_monat}) {
                // Optional year group, with an optional separator before it.
                for (size_t q : sep(s, p) ? std::vector<size_t>{p + 1, p} : std::vector<size_t>{p})
                    for (size_t ly : {2, 4}) {
                        const auto y = ziffern(s, q, ly);
                        if (y && q + ly == s.size()) return Tmj{d->wert, m->wert, y->wert, ly};
                    }
                if (p == s.size()) return Tmj{d->wert, m->wert, 0};
            }
        }
    }
    return std::nullopt;
}

struct Teile {
    int jahr, monat, tag;
};

// "YYYY-MM-DD" split at "-" into three whole numbers.
Teile zerlegen(std::string_view v) {
    std::array<int, 3> z{};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t e = k < 2 ? v.find('-', i) : v.size();
        if (e == std::string_view::npos || e == i || (k == 2 && v.find('-', i) != v.npos))
            throw Fehler("Ungültiger Geburtstag: " + std::string(v));
        int w = 0;
        for (size_t j = i; j < e; ++j) {
            // At most six digits per part keeps the number within int. Signs and spaces are
            // refused too.
            if (v[j] < '0' || v[j] > '9' || e - i > 6)
                throw Fehler("Ungültiger Geburtstag: " + std::string(v));
            w = w * 10 + (v[j] - '0');
        }
        z[k] = w;
        i = e + 1;
    }
    return {z[0], z[1], z[2]};
}

}  // namespace

std::optional<std::string> geb_parse(std::optional<std::string_view> eingabe) {
    const std::string_view t = text::strip(eingabe.value_or(""));
    // Empty input gives an empty string, meaning no birthday, while nullopt means the text could
    // not be read.
    if (t.empty()) return std::string();
    const std::u32string s = text::to_u32(t);
    std::optional<Tmj> w = iso_form(s);
    if (!w) {
        // Short years are expanded for this form, not for the ISO form. If the current year ends
        // in 30, a typed 31 becomes 1931 and 30 becomes 2030.
        w = tag_zuerst(s);
        // "00" typed is the year 2000, not an unknown year.
        if (w && (w->jahr_stellen == 2 || (w->jahr > 0 && w->jahr < 100)))
            w->jahr += w->jahr > text::today().y % 100 ? 1900 : 2000;
    }
    if (!w) return std::nullopt;
    // An unknown year is checked as 2000, a leap year, so that 29 February is accepted without a
    // birth year.
    if (!text::Date::valid(w->jahr == 0 ? 2000 : w->jahr, w->monat, w->tag)) return std::nullopt;
    return fmt::format("{:04d}-{:02d}-{:02d}", w->jahr, w->monat, w->tag);
}

std::string geb_anzeige(std::string_view v) {
    if (v.empty()) return {};
    const size_t a = v.find('-');
    const size_t b = a == v.npos ? v.npos : v.find('-', a + 1);
    // Exactly two hyphens are required. "1985-03-07" gives "07.03.1985" and "0000-03-07" gives
    // "07.03.".
    if (b == v.npos || v.find('-', b + 1) != v.npos)
        throw Fehler("Ungültiger Geburtstag: " + std::string(v));
    const std::string_view jahr = v.substr(0, a);
    const std::string_view monat = v.substr(a + 1, b - a - 1);
    const std::string_view tag = v.substr(b + 1);
    std::string r = fmt::format("{}.{}.", tag, monat);
    if (jahr != "0000") r += jahr;
    return r;
}

NaechsterGeburtstag naechster_geburtstag(std::string_view geb, const text::Date& heute) {
    const Teile g = zerlegen(geb);
    // Next year's date lies after heute, so the second round finds one at the latest. For
    // 1980-03-05 seen from 2025-03-10, this year's date is past and the result is 2026-03-05 with
    // age 46.
    for (int y : {heute.y, heute.y + 1}) {
        // A birthday on 29 February falls on the 28th in years without that day.
        const text::Date kandidat = text::Date::valid(y, g.monat, g.tag)
                                        ? text::Date{y, g.monat, g.tag}
                                        : text::Date{y, 2, 28};
        if (kandidat >= heute) {
            NaechsterGeburtstag n{kandidat, std::nullopt};
            if (g.jahr != 0) n.alter = y - g.jahr;
            return n;
        }
    }
    return {};
}

// Marks the greeting of the coming birthday as done: the year stored is that birthday's.
web::Response gruss_erledigt(web::Request& r) {
    const int64_t gid = r.view_int("gid");
    const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {gid});
    // An unknown guest or one without a birthday changes nothing and just leads back to the
    // previous page.
    if (g && !(*g)["geburtstag"].str().empty()) {
        const text::Date heute = text::today();
        const auto n = naechster_geburtstag((*g)["geburtstag"].str(), heute);
        // Marked on 30 December for a birthday on 2 January, the new year is stored, not the
        // current one.
        kern::ex("UPDATE guests SET gruss_jahr=? WHERE id=?",
                 {n.datum ? n.datum->y : heute.y, gid});
        kern::flash("Geburtstag von " + (*g)["name"].str() + " als erledigt markiert.", "ok");
    }
    return web::redirect(web::referrer_or(r, web::url_for("index")));
}

jinja::Value filter_geb(const jinja::Value& v, const jinja::Args&) {
    if (v.is_string()) return geb_anzeige(v.string());
    // Values that are not strings and count as false, such as none, show as empty text instead of
    // reaching the parser, which would throw.
    if (!v.truthy()) return std::string();
    return geb_anzeige(v.str());
}

}  // namespace geburtstage
