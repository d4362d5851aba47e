/*
 * Builds payment rows from bookings and serialises them to JSON. The lists go through liste_lesen,
 * which selects the bookings, loads offers, invoices, houses, prices and part payments in bulk,
 * and then joins them in memory row by row. The due items go through faellige_lesen, which settles
 * the dates first and prices only the rest items that turn out due. Both readers take the data
 * stamp before any query and hand it to the price functions. Dates come from fristen and the
 * status from status_von, so both kinds of list judge an item by the same rule.
 */
#include "payments/zahlungsliste.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "lib/text/round.hpp"
#include "payments/betraege.hpp"
#include "payments/fristen.hpp"
#include "pricing/preise.hpp"

namespace zahlungen {

namespace {

using json = nlohmann::ordered_json;

// A missing date becomes an explicit null, so the key is present in the output either way.
json datum_json(const std::optional<text::Date>& d) {
    return d ? json(d->iso()) : json(nullptr);
}

// The order of the checks matters: a paid mark wins over any date, so a paid item can't become
// overdue. With bald_tage 3 and today the 10th, a due date on the 9th is "ueberfaellig", the 10th
// to the 13th are "bald" and the 14th is "offen".
std::string status_von(const std::string& bezahlt, const std::optional<text::Date>& frist,
                       const text::Date& heute, long bald_tage) {
    if (!bezahlt.empty()) return "bezahlt";
    if (!frist) return "ohne";
    if (*frist < heute) return "ueberfaellig";
    if (frist->days() - heute.days() <= bald_tage) return "bald";
    return "offen";
}

}  // namespace

// The keys come out in the order written here, because the json type is the ordered one. The dates
// and `tage` turn into null when they are not set.
json to_json(const Posten& p) {
    json teile = json::array();
    for (const auto& r : p.teile) teile.push_back(r.to_json());
    return {{"art", p.art},
            {"betrag", p.betrag},
            {"frist", datum_json(p.frist)},
            {"auto", p.auto_},
            {"bezahlt", p.bezahlt},
            {"status", p.status},
            {"tage", p.tage ? json(*p.tage) : json(nullptr)},
            {"gezahlt", p.gezahlt},
            {"offen", p.offen},
            {"teilweise", p.teilweise},
            {"teile", std::move(teile)},
            {"ziel", datum_json(p.ziel)},
            {"ziel_rechnerisch", p.ziel_rechnerisch}};
}

// An item that the row doesn't have is written as null rather than left out, so readers find both
// keys in each row.
json to_json(const Zahlungszeile& z) {
    return {{"b", z.b.to_json()},
            {"anzahlung", z.anzahlung ? to_json(*z.anzahlung) : json(nullptr)},
            {"rest", z.rest ? to_json(*z.rest) : json(nullptr)},
            {"gesamt", z.gesamt}};
}

namespace {

// What the older rows read of their booking: the columns of their due dates and amounts
// (see fristen, zahlungsziele and offener_rest_gemerkt) and those they show.
constexpr const char* SCHMALE_SPALTEN =
    "b.id, b.house_id, b.anreise, b.abreise, b.quelle, b.erstellt, b.gebucht_am, b.anzahlung, "
    "b.anzahlung_frist, b.anzahlung_bezahlt, b.rest_frist, b.rest_bezahlt";

// Which bookings a list holds: the recent ones, all, or those the recent list leaves out.
enum class Umfang { fenster, alle, aelter };

// Common reader behind the list functions. `haus` and `nur` narrow the selection further, and a
// null `nur` means no restriction by id.
std::vector<Zahlungszeile> liste_lesen(const text::Date& heute, Umfang umfang,
                                       std::optional<long long> haus,
                                       const std::vector<long long>* nur) {
    // True for the older rows as well, not just for the complete list; it decides the sort clause
    // and feeds into `ganz` below.
    const bool alle = umfang != Umfang::fenster;
    const uint64_t stand = kern::datenstand();  // before anything is read
    const kern::Einstellungen s = kern::get_settings();
    const long bald_tage = tage_einstellung(s, "erinnerung_zahlung_tage", 3);

    // Each condition is appended together with its parameter, because the placeholders are bound
    // by position. A new condition has to keep the two in step.
    std::string auswahl = " WHERE b.status!='storniert'";
    sql::Params params;
    // ISO dates compare as text in date order. With today 2024-03-01 the limit is 2024-01-01, and
    // a departure on that very day still belongs to the window.
    if (umfang == Umfang::fenster) {
        auswahl += " AND b.abreise>=?";
        params.emplace_back(heute.plus_days(-60).iso());
    } else if (umfang == Umfang::aelter) {
        // Exact complement of the window above. A booking without a departure compares to NULL and
        // would fall out of both lists; COALESCE turns that into 0, so it counts as older.
        auswahl += " AND NOT COALESCE(b.abreise>=?, 0)";
        params.emplace_back(heute.plus_days(-60).iso());
    }
    if (haus) {
        auswahl += " AND b.house_id=?";
        params.emplace_back(*haus);
    }
    if (nur) {
        // The ids travel as one JSON array in a single parameter, so the statement text is the
        // same for any number of them.
        auswahl += " AND b.id IN (SELECT value FROM json_each(?))";
        params.emplace_back(nlohmann::json(*nur).dump());
    }
    // Equal arrivals by id, whichever way the database reads the table; the recent window is
    // found through the departures (sorting it costs less than walking every arrival).
    // The older rows are many and keep little of their booking: they read the columns of
    // their due dates and amounts, and the whole booking only where its price must be worked
    // out anew.
    const bool schmal = umfang == Umfang::aelter;
    const std::string von = " FROM bookings b JOIN guests g ON g.id=b.guest_id";
    // The unary plus in the second sort clause keeps SQLite from using an index on the arrival for
    // the order, which leaves it free to pick one for the departure filter.
    kern::Rows buchungen =
        kern::q((schmal ? "SELECT " + std::string(SCHMALE_SPALTEN) : std::string("SELECT b.*")) +
                    ", g.name AS gast, g.sprache AS sprache" + von + auswahl +
                    (alle ? " ORDER BY b.anreise, b.id" : " ORDER BY +b.anreise, b.id"),
                params);
    // What the rows need besides the booking, read for the listed bookings alone unless the
    // list holds (nearly) all of them.
    const bool ganz = alle && !haus && !nur;
    // Collected from the result, not from `nur`, so cancelled bookings and those outside the range
    // cost no further reads. With no bookings the list is "[]" and matches nothing.
    std::vector<long long> ids;
    ids.reserve(buchungen.size());
    for (const auto& b : buchungen) ids.push_back(b["id"].as_int());
    const std::string id_liste = nlohmann::json(ids).dump();

    // Houses are read in one go, whatever the filter, so that the row loop needs no query per
    // booking.
    std::unordered_map<long long, sql::Row> haeuser;
    for (auto& h : kern::q("SELECT * FROM houses")) haeuser.emplace(h["id"].as_int(), h);
    const Dokumentdaten angebote = ganz ? angebotsdaten() : angebotsdaten(ids);
    // The invoice date only counts in this mode; one query for all instead of one each.
    const bool ab_rechnung = kern::einstellung(s, "zahlungsziel_modus") == "ab_rechnung";
    // Outside this mode the data stays empty, and fristen gets a null pointer instead of it
    // further down.
    const Dokumentdaten rechnungen = !ab_rechnung ? Dokumentdaten{}
                                     : ganz       ? rechnungsdaten()
                                                  : rechnungsdaten(ids);
    // Used for bookings whose house is not found, so that pricing still gets a row to read from.
    static const sql::Row kein_haus;

    // The rest amount of each row: kept prices as they are, the others worked out from the
    // whole booking with positions and seasons read for those bookings alone.
    std::unordered_map<long long, double> reste;
    // Filled before the first call of rest_von, which dereferences it unchecked. It stays unset
    // only when every older row had a kept price, and then rest_von is not called.
    std::optional<preise::Preisvorrat> vorrat;
    // Expects the whole booking: a row with only SCHMALE_SPALTEN lacks columns that pricing may
    // read. The second value of the pair is the rest amount.
    const auto rest_von = [&](const sql::Row& b) {
        const auto h = haeuser.find(b["house_id"].as_int());
        return offene_zahlungen(b, h == haeuser.end() ? kein_haus : h->second, s, *vorrat, stand)
            .second;
    };
    // Two passes: first take the rest amounts that are still remembered, then work out the others
    // together. Both fill `reste`, which the row loop reads.
    if (schmal) {
        std::vector<long long> fehlend;
        for (const auto& b : buchungen) {
            if (const auto rest = offener_rest_gemerkt(b, s, stand))
                reste.emplace(b["id"].as_int(), *rest);
            else
                fehlend.push_back(b["id"].as_int());
        }
        if (!fehlend.empty()) {
            // Loading everything pays off only if no row had a kept price and the list is
            // unfiltered. If 5 of 400 bookings are missing, the data of those 5 is read.
            vorrat = fehlend.size() == ids.size() && ganz ? preise::preisvorrat_laden()
                                                          : preise::preisvorrat_laden(fehlend);
            // Reads the missing bookings again with all their columns. One that was deleted since
            // the first query returns no row here, gets no entry in `reste` and is skipped by the
            // row loop.
            for (const auto& b : kern::q("SELECT b.*, g.name AS gast, g.sprache AS sprache" + von +
                                             " WHERE b.id IN (SELECT value FROM json_each(?))",
                                         {nlohmann::json(fehlend).dump()}))
                reste.emplace(b["id"].as_int(), rest_von(b));
        }
    } else {
        vorrat = ganz ? preise::preisvorrat_laden() : preise::preisvorrat_laden(ids);
    }

    // The part payments of the listed bookings, read once: rows by date and their sums per
    // item, rounded to the cent once as the grouped sum of all part payments is.
    struct Teile {
        std::vector<sql::Row> zeilen;
        double summe = 0.0;
    };
    // Booking id, then item name, then its part payments. The transparent std::less<> lets the row
    // loop look up a const char* without building a string.
    std::unordered_map<long long, std::map<std::string, Teile, std::less<>>> teile;
    // The sort order of this query carries over into `zeilen`, since rows are appended as they
    // arrive; nothing sorts them later.
    for (auto& r : kern::q("SELECT t.* FROM teilzahlungen t WHERE t.booking_id IN "
                           "(SELECT value FROM json_each(?)) ORDER BY t.datum, t.id",
                           {id_liste})) {
        Teile& t = teile[r["booking_id"].as_int()][r["art"].str()];
        t.summe += r["betrag"].as_double();
        // Has to come last: the lines above still read the booking id, the item and the amount
        // from the row that is moved away here.
        t.zeilen.push_back(std::move(r));
    }
    // Rounding after adding keeps fractions of a cent from getting lost: two parts of 10.004 give
    // 20.008 and so 20.01, whereas rounding each one first would give 20.00.
    for (auto& [bid, arten] : teile)
        for (auto& [art, t] : arten) t.summe = text::round_half_even(t.summe, 2);

    std::vector<Zahlungszeile> liste;
    liste.reserve(buchungen.size());
    for (auto& b : buchungen) {
        const long long bid = b["id"].as_int();
        double rest_betrag = 0;
        if (!schmal) {
            rest_betrag = rest_von(b);
        } else if (const auto r = reste.find(bid); r != reste.end()) {
            rest_betrag = r->second;
        } else {
            continue;  // deleted in between
        }
        // Must run before zahlungsziele, which takes these due dates as input.
        const Termine fr = fristen(b, s, &angebote, ab_rechnung ? &rechnungen : nullptr);
        const Termine zi = zahlungsziele(b, s, fr, &angebote);
        const auto teile_b = teile.find(bid);

        Zahlungszeile zeile;
        const double anz_betrag = b["anzahlung"].as_double();
        // `art` serves as item name, as key into the dates and as prefix of the paid column, as in
        // "anzahlung_bezahlt". It is a plain C string, so the comparison at the end of the loop
        // wraps it in a string_view to compare text and not pointers.
        for (const auto& [art, betrag] :
             {std::pair<const char*, double>{"anzahlung", anz_betrag}, {"rest", rest_betrag}}) {
            const std::string bezahlt = b[std::string(art) + "_bezahlt"].str();
            // An item with nothing to pay is left out, but one with a paid mark stays even if its
            // amount is now zero.
            if (betrag <= 0 && bezahlt.empty()) continue;
            // Points into `teile`, which no longer changes in this loop, so the pointer stays
            // valid until the rows are copied below.
            const Teile* t = nullptr;
            if (teile_b != teile.end())
                if (const auto it = teile_b->second.find(art); it != teile_b->second.end())
                    t = &it->second;
            const double teilsumme = t ? t->summe : 0.0;
            Posten p;
            p.art = art;
            p.betrag = betrag;
            p.frist = fr[art].first;
            p.auto_ = fr[art].second;
            p.bezahlt = bezahlt;
            p.status = status_von(bezahlt, p.frist, heute, bald_tage);
            // Negative once the date has passed: due three days ago gives -3, due today gives 0.
            if (p.frist) p.tage = p.frist->days() - heute.days();
            // The paid mark outranks the part payments. For 200 with parts of 50, 50 is received
            // and 150 open; once marked as paid, 200 is received and nothing open, whatever the
            // parts add up to.
            p.gezahlt = bezahlt.empty() ? teilsumme : betrag;
            // Overpaying doesn't give a negative open amount: 200 with parts of 250 leaves 0 open,
            // while `gezahlt` shows 250. Rounding removes the floating-point residue of the
            // subtraction.
            p.offen =
                bezahlt.empty() ? std::max(0.0, text::round_half_even(betrag - teilsumme, 2)) : 0.0;
            // Also true when the parts already cover the full amount but the paid mark is missing.
            // Parts that cancel out to zero don't count.
            p.teilweise = teilsumme != 0.0 && bezahlt.empty();
            if (t) p.teile = t->zeilen;
            p.ziel = zi[art].first;
            p.ziel_rechnerisch = zi[art].second;
            (std::string_view(art) == "anzahlung" ? zeile.anzahlung : zeile.rest) = std::move(p);
        }
        // Adds both amounts even if an item was left out above, so the total doesn't depend on
        // which items the row shows.
        zeile.gesamt = text::round_half_even(anz_betrag + rest_betrag, 2);
        if (umfang == Umfang::aelter) {
            // the older rows are many and shown once: the booking's other columns go now
            static const auto spalten = std::make_shared<const std::vector<std::string>>(
                std::vector<std::string>{"id", "gast", "anreise", "abreise"});
            // The column names are shared by all older rows through one static pointer. The values
            // have to stay in the same order as the names.
            zeile.b = sql::Row(spalten, {b["id"], b["gast"], b["anreise"], b["abreise"]});
            // Frees the source row at once; `buchungen` itself lives until the function returns.
            b = sql::Row();
        } else {
            // Moving is possible only here at the end, after the last read of the booking's
            // columns.
            zeile.b = std::move(b);
        }
        liste.push_back(std::move(zeile));
    }
    return liste;
}

}  // namespace

std::vector<Zahlungszeile> zahlungsliste(std::optional<text::Date> heute, bool alle,
                                         std::optional<long long> haus) {
    return liste_lesen(heute.value_or(text::today()), alle ? Umfang::alle : Umfang::fenster, haus,
                       nullptr);
}

std::vector<Zahlungszeile> zahlungsliste_fuer(const std::vector<long long>& ids,
                                              const text::Date& heute, bool alle,
                                              std::optional<long long> haus) {
    // No ids means no rows, which is known without running any query.
    if (ids.empty()) return {};
    return liste_lesen(heute, alle ? Umfang::alle : Umfang::fenster, haus, &ids);
}

std::vector<Zahlungszeile> zahlungsliste_aelter(const text::Date& heute,
                                                std::optional<long long> haus) {
    return liste_lesen(heute, Umfang::aelter, haus, nullptr);
}

namespace {

// Works in two steps: due dates from a few columns first, then prices for due rest items. Fields
// such as `gezahlt`, `offen`, `teile`, `ziel` and `gesamt` are not filled and keep their defaults.
std::vector<Zahlungszeile> faellige_lesen(const text::Date& heute,
                                          const std::vector<long long>* nur) {
    const uint64_t stand = kern::datenstand();  // before anything is read
    const kern::Einstellungen s = kern::get_settings();
    const long bald_tage = tage_einstellung(s, "erinnerung_zahlung_tage", 3);
    // The columns of the due dates and of a reminder; a paid item is never due.
    kern::Rows zeilen = kern::q(
        "SELECT b.id, b.guest_id, b.house_id, b.anreise, b.quelle, b.erstellt, b.anzahlung,"
        " b.anzahlung_frist, b.anzahlung_bezahlt, b.rest_frist, b.rest_bezahlt,"
        " g.name AS gast, g.sprache AS sprache FROM bookings b JOIN guests g ON g.id=b.guest_id"
        " WHERE b.status!='storniert' AND b.abreise>=?1"
        " AND (COALESCE(b.anzahlung_bezahlt,'')='' OR COALESCE(b.rest_bezahlt,'')='')" +
            std::string(nur ? " AND b.id IN (SELECT value FROM json_each(?2))" : "") +
            " ORDER BY +b.anreise, b.id",
        nur ? sql::Params{heute.plus_days(-60).iso(), nlohmann::json(*nur).dump()}
            : sql::Params{heute.plus_days(-60).iso()});
    std::vector<long long> ids;
    ids.reserve(zeilen.size());
    for (const auto& b : zeilen) ids.push_back(b["id"].as_int());
    const Dokumentdaten angebote = angebotsdaten(ids);
    const bool ab_rechnung = kern::einstellung(s, "zahlungsziel_modus") == "ab_rechnung";
    const Dokumentdaten rechnungen = ab_rechnung ? rechnungsdaten(ids) : Dokumentdaten{};

    std::vector<Zahlungszeile> liste;
    std::vector<long long> rest_ids;
    for (auto& b : zeilen) {
        const Termine fr = fristen(b, s, &angebote, ab_rechnung ? &rechnungen : nullptr);
        Zahlungszeile zeile;
        for (const char* art : {"anzahlung", "rest"}) {
            Posten p;
            p.art = art;
            p.bezahlt = b[std::string(art) + "_bezahlt"].str();
            p.frist = fr[art].first;
            p.auto_ = fr[art].second;
            p.status = status_von(p.bezahlt, p.frist, heute, bald_tage);
            // Drops paid items, those without a date and those due later. What passes has a due
            // date, which the next line relies on when it dereferences `frist`.
            if (p.status != "ueberfaellig" && p.status != "bald") continue;
            p.tage = p.frist->days() - heute.days();
            if (p.art == "rest") {
                // Noted before the booking is moved into its row; these ids decide which prices
                // are loaded below.
                rest_ids.push_back(b["id"].as_int());
                zeile.rest = std::move(p);  // its amount follows below
            } else if ((p.betrag = b["anzahlung"].as_double()) > 0) {
                // The condition also stores the amount in the item. A deposit of zero is not
                // reported, even if its date has passed.
                zeile.anzahlung = std::move(p);
            }
        }
        if (!zeile.anzahlung && !zeile.rest) continue;
        zeile.b = std::move(b);
        liste.push_back(std::move(zeile));
    }
    // With no rest item due the rows are complete, so houses and price data need not be read.
    if (rest_ids.empty()) return liste;

    // The price of the bookings with a due rest, read for them alone.
    std::unordered_map<long long, sql::Row> buchungen, haeuser;
    for (auto& b : kern::q("SELECT b.*, g.name AS gast, g.sprache AS sprache FROM bookings b"
                           " JOIN guests g ON g.id=b.guest_id"
                           " WHERE b.id IN (SELECT value FROM json_each(?))",
                           {nlohmann::json(rest_ids).dump()}))
        buchungen.emplace(b["id"].as_int(), std::move(b));
    for (auto& h : kern::q("SELECT * FROM houses")) haeuser.emplace(h["id"].as_int(), h);
    const preise::Preisvorrat vorrat = preise::preisvorrat_laden(rest_ids);
    static const sql::Row kein_haus;
    // Fills in the rest amounts and thins out the list in one pass. A rest of zero or less is
    // removed; the row stays if a due deposit is left and goes if not.
    std::erase_if(liste, [&](Zahlungszeile& z) {
        if (!z.rest) return false;
        const sql::Row& b = buchungen.at(z.b["id"].as_int());
        const auto h = haeuser.find(b["house_id"].as_int());
        z.rest->betrag =
            offene_zahlungen(b, h == haeuser.end() ? kein_haus : h->second, s, vorrat, stand)
                .second;
        if (z.rest->betrag <= 0) z.rest.reset();
        return !z.anzahlung && !z.rest;
    });
    return liste;
}

}  // namespace

std::vector<Zahlungszeile> faellige_zahlungen(const text::Date& heute) {
    return faellige_lesen(heute, nullptr);
}

std::vector<Zahlungszeile> faellige_zahlungen_fuer(const std::vector<long long>& ids,
                                                   const text::Date& heute) {
    // An empty list yields an empty result here; only a null pointer stands for all bookings in
    // faellige_lesen.
    if (ids.empty()) return {};
    return faellige_lesen(heute, &ids);
}

}  // namespace zahlungen
