/*
 * Turns a request into the calendar page. The view name and the shown date come from the query,
 * and a date whose view would reach outside the years 1 to 9999 is swapped for today. One branch
 * per view then reads the occupancy for its whole span in one call, shapes it into JSON and sets
 * the title and the neighbouring dates for the links. Weeks start on Monday throughout, and the
 * month and week views share the same week builder. The occupancy is held through a pointer that
 * must outlive the references taken from it.
 */
#include "calendar_view/kalender.hpp"

#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include "calendar_view/belegung.hpp"
#include "calendar_view/jahresplan.hpp"
#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/konstanten.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace kalender {

namespace {

using json = nlohmann::ordered_json;

// A whole number as Python's int() reads a text: blanks around, a sign, digits of any
// script.
std::optional<long long> ganzzahl(const std::string& roh) {
    // Digits of other scripts become ASCII here, so the tests below need to compare with '0' to
    // '9' only.
    const std::string s = text::ascii_digits(text::strip(roh));
    size_t a = 0;
    if (a < s.size() && s[a] == '+') ++a;
    // The minus counts only as the first character: in "+-5" the index is already 1, the minus
    // stays, and the digit test refuses the text.
    if (a < s.size() && s[a] == '-' && a == 0) ++a;
    // from_chars accepts a minus of its own, so without this test "--5" would be read as -5 and
    // then negated to 5.
    if (a == s.size() || s[a] < '0' || s[a] > '9') return std::nullopt;
    long long n = 0;
    const auto [p, ec] = std::from_chars(s.data() + a, s.data() + s.size(), n);
    // An overflow sets ec, and trailing characters as in "12a" leave p short of the end; both
    // count as no number.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return s[0] == '-' ? -n : n;
}

// weekday() counts from Monday as 0, so a Thursday (3) goes back three days and a Monday stays
// where it is.
text::Date montag(const text::Date& d) {
    return d.plus_days(-d.weekday());
}

text::Date erster(const text::Date& d) {
    return {d.y, d.m, 1};
}

text::Date letzter(const text::Date& d) {
    return {d.y, d.m, text::days_in_month(d.y, d.m)};
}

// The first and the last day a view of `tag` reads or links to.
std::pair<text::Date, text::Date> reichweite(const std::string& ansicht, const text::Date& tag) {
    // The start is the link to the year before; the end is where the occupancy read for the year
    // stops, one day past the next year's link.
    if (ansicht == "jahr") return {text::Date{tag.y - 1, 1, 1}, text::Date{tag.y + 1, 1, 2}};
    if (ansicht == "woche") return {montag(tag).plus_days(-7), montag(tag).plus_days(7)};
    if (ansicht == "tag") return {tag.plus_days(-1), tag.plus_days(2)};
    const text::Date vorher = erster(erster(tag).plus_days(-1));
    // The Monday after the month's last week, as an exclusive end: a last day on Sunday (6) adds
    // one day, one on Monday (0) adds seven.
    const text::Date stop = letzter(tag).plus_days(7 - letzter(tag).weekday());
    return {std::min(vorher, montag(erster(tag))), stop};
}

bool im_kalender(const text::Date& d) {
    return d.y >= 1 && d.y <= 9999;
}

json zeilen(const kern::Rows& rows) {
    json out = json::array();
    for (const auto& r : rows) out.push_back(r.to_json());
    return out;
}

json namen(const auto& liste) {
    json out = json::array();
    for (const char* n : liste) out.push_back(n);
    return out;
}

// One week row of the page; `w` must be a Monday. Every house gets a track in the order of
// `houses`, with an empty bar list when nothing falls into the week, so the rows line up from week
// to week.
json woche(const text::Date& w, const kern::Rows& houses, const Belegungen& b) {
    json tage = json::array();
    for (int i = 0; i < 7; ++i) tage.push_back(w.plus_days(i).iso());
    json spuren = json::array();
    for (const auto& h : houses) {
        json balken = json::array();
        for (const Balken& x : wochen_balken(w, von_haus(b, h["id"].as_int())))
            balken.push_back(to_json(x));
        spuren.push_back({{"haus", h.to_json()}, {"balken", std::move(balken)}});
    }
    return {{"start", w.iso()}, {"tage", std::move(tage)}, {"spuren", std::move(spuren)}};
}

// The date the page shows, from the arguments of the current request: `datum`, else
// `jahr`/`monat`, else today; an unreadable value gives today.
text::Date kalender_datum() {
    const text::Date heute = text::today();
    const web::Request* r = web::current_request();
    if (!r) return heute;
    const std::string datum = r->args.get("datum");
    // A given `datum` settles the matter: if it cannot be read the answer is today, and `jahr` and
    // `monat` are not tried.
    if (!datum.empty()) {
        try {
            return i18n::pdate(datum);
        } catch (const Fehler&) {
            return heute;
        }
    }
    const std::string jahr = r->args.get("jahr"), monat = r->args.get("monat");
    if (jahr.empty() && monat.empty()) return heute;
    // An argument that is absent is filled from today, so `jahr=2031` alone asked in May gives 1
    // May 2031. One that is present but blank is no number and leads to today.
    const std::optional<long long> y = r->args.contains("jahr") ? ganzzahl(jahr) : heute.y;
    const std::optional<long long> m = r->args.contains("monat") ? ganzzahl(monat) : heute.m;
    // The bounds are tested on the wide type, before the casts to int could cut a large value down
    // to a plausible one.
    if (!y || !m || *y < 1 || *y > 9999 || *m < 1 || *m > 12) return heute;
    return {static_cast<int>(*y), static_cast<int>(*m), 1};
}

// "tag", "woche", "monat" or "jahr"; any other value (case counts) gives "monat".
std::string ansicht_von(const std::string& ansicht) {
    for (const char* a : {"tag", "woche", "monat", "jahr"})
        if (ansicht == a) return ansicht;
    return "monat";
}

// ISO 8601 week number.
int iso_woche(const text::Date& d) {
    // A week belongs to the year its Thursday lies in. Friday 1 January 2027 steps back one day to
    // 31 December 2026, day 364 counted from 0, and 364 / 7 + 1 gives week 53.
    const text::Date donnerstag = d.plus_days(3 - d.weekday());
    const long tag_im_jahr = donnerstag.days() - text::Date{donnerstag.y, 1, 1}.days();
    return static_cast<int>(tag_im_jahr / 7 + 1);
}

}  // namespace

web::Response kalender(web::Request& r) {
    const std::string ansicht = ansicht_von(r.args.get("ansicht"));
    const text::Date heute = text::today();
    // Not final yet: `jahr=9999` is accepted here, but its year view reaches into the year 10000,
    // so the check below replaces it with today.
    text::Date tag = kalender_datum();
    // A view that would leave the years 1 to 9999 shows today instead.
    if (const auto [von, bis] = reichweite(ansicht, tag); !im_kalender(von) || !im_kalender(bis))
        tag = heute;

    const kern::Rows houses = kern::q("SELECT * FROM houses ORDER BY id");
    jinja::Context ctx{{"ansicht", ansicht},           {"tag", tag.iso()},
                       {"heute", heute.iso()},         {"houses", zeilen(houses)},
                       {"wt", namen(kern::WT_KURZ)},   {"wt_lang", namen(kern::WT_LANG)},
                       {"monate", namen(kern::MONATE)}};
    std::string titel;
    text::Date prev, nxt;
    if (ansicht == "jahr") {
        const int y = tag.y;
        // The plan needs 31 December of the year before to 1 January of the year after; this one
        // reading serves all houses.
        const auto b = belegungen_gemerkt(text::Date{y, 1, 1}.plus_days(-1),
                                          text::Date{y + 1, 1, 1}.plus_days(1));
        // The link is built with a dummy id of one digit, which is then cut off; what remains is
        // the prefix that each booking's id is appended to. This needs the id to stand at the very
        // end of the route.
        std::string zu_buchung = web::url_for("buchung", {{"bid", "0"}});
        zu_buchung.pop_back();
        json plaene = json::array();
        for (const auto& h : houses)
            plaene.push_back(ansicht_json(jahresplan(h, y, heute, *b), zu_buchung));
        ctx["plaene"] = std::move(plaene);
        ctx["jahr"] = y;
        titel = "Belegungsplan " + std::to_string(y);
        prev = {y - 1, 1, 1};
        nxt = {y + 1, 1, 1};
    } else if (ansicht == "monat") {
        const text::Date first = erster(tag), last = letzter(tag);
        const text::Date start = montag(first);
        const text::Date stop = last.plus_days(7 - last.weekday());
        const auto b = belegungen_gemerkt(start, stop);
        json wochen = json::array();
        // `stop` is exclusive. February 2027 runs from a Monday to a Sunday and gives four rows;
        // other months give five or six.
        for (text::Date w = start; w < stop; w = w.plus_days(7))
            wochen.push_back(woche(w, houses, *b));
        ctx["wochen"] = std::move(wochen);
        ctx["monat"] = first.m;
        // This month table is indexed by the month number itself, so January is entry 1.
        titel =
            std::string(kern::MONATE[static_cast<size_t>(first.m)]) + " " + std::to_string(first.y);
        prev = erster(first.plus_days(-1));
        nxt = last.plus_days(1);
    } else if (ansicht == "woche") {
        const text::Date start = montag(tag);
        // The remembered occupancy is a temporary here; it lives until the end of the statement,
        // and the JSON keeps no reference to it.
        ctx["woche"] = woche(start, houses, *belegungen_gemerkt(start, start.plus_days(7)));
        titel = "KW " + std::to_string(iso_woche(start)) + " · " + i18n::fmt_tag_monat(start) +
                " – " + i18n::fmt_date(start.plus_days(6));
        prev = start.plus_days(-7);
        nxt = start.plus_days(7);
    } else {
        // The pointer is kept in a variable because `b` and everything read through it refer to
        // what it holds.
        const auto gemerkt = belegungen_gemerkt(tag.plus_days(-1), tag.plus_days(2));
        const Belegungen& b = *gemerkt;
        // the next stay of every house in one statement, each found through the house's index
        std::map<long long, json> naechste;
        // Only arrivals after the shown day count, so a stay arriving that day is not also the
        // next one. The inner query joins the guests too: otherwise a booking without a guest row
        // could take the single place, and the outer join would then leave the house with no next
        // stay.
        for (const auto& n :
             kern::q("SELECT h.id AS haus_id, b.*, g.name AS gast FROM houses h "
                     "JOIN bookings b ON b.id=(SELECT x.id FROM bookings x "
                     "JOIN guests y ON y.id=x.guest_id WHERE x.house_id=h.id "
                     "AND x.status!='storniert' AND x.anreise>? ORDER BY x.anreise LIMIT 1) "
                     "JOIN guests g ON g.id=b.guest_id",
                     {tag.iso()})) {
            json j = n.to_json();
            // The house's id was selected only as the key of the map; the page gets the booking's
            // columns and the guest's name.
            j.erase("haus_id");
            naechste.emplace(n["haus_id"].as_int(), std::move(j));
        }
        json haeuser = json::array();
        for (const auto& h : houses) {
            json da = json::array(), an = json::array(), ab = json::array();
            for (const Belegung& it : von_haus(b, h["id"].as_int())) {
                json j = to_json(it);
                // The departure day is no longer a night in the house. With arrival on the 10th,
                // the 12th is day 12 - 10 + 1 = 3 of the stay.
                if (it.anreise <= tag && it.abreise > tag) {
                    j["tag_nr"] = tag.days() - it.anreise.days() + 1;
                    j["naechte"] = it.naechte();
                    da.push_back(j);
                }
                // A stay arriving today is listed under `da` as well and carries its day number
                // here; a departing one has none. The move comes last because the earlier lists
                // need their copies.
                if (it.anreise == tag) an.push_back(j);
                if (it.abreise == tag) ab.push_back(std::move(j));
            }
            const auto n = naechste.find(h["id"].as_int());
            haeuser.push_back(
                {{"haus", h.to_json()},
                 {"da", std::move(da)},
                 {"an", std::move(an)},
                 {"ab", std::move(ab)},
                 {"naechste", n == naechste.end() ? json(nullptr) : std::move(n->second)}});
        }
        ctx["haeuser"] = std::move(haeuser);
        titel = std::string(kern::WT_LANG[static_cast<size_t>(tag.weekday())]) + ", " +
                std::to_string(tag.d) + ". " + kern::MONATE[static_cast<size_t>(tag.m)] + " " +
                std::to_string(tag.y);
        prev = tag.plus_days(-1);
        nxt = tag.plus_days(1);
    }
    ctx["titel"] = titel;
    ctx["prev"] = prev.iso();
    ctx["nxt"] = nxt.iso();
    return web::render_template("kalender.html", ctx);
}

}  // namespace kalender
