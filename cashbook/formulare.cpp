// The entry forms of the month page and the form of a standing order.
#include <algorithm>
#include <cmath>

#include "cashbook/formular.hpp"
#include "cashbook/kassenbuch.hpp"
#include "cashbook/routen.hpp"
#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "language/parse.hpp"
#include "lib/text/round.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace kassenbuch {

namespace {

// What the entry forms post, read leniently.
struct Werte {
    std::string typ;                  // "einnahme" or "ausgabe"
    double betrag = 0.0;              // never negative; 0 when empty or unreadable
    std::optional<text::Date> datum;  // nothing when not a valid date
    std::string kategorie;
    std::optional<long long> house_id;
    std::string zahlweg;
    std::string text;
};

// Trims before cutting, so leading blanks do not use up the limit, and counts code points instead
// of bytes: with a limit of 60, sixty "ä" stay whole although they take 120 bytes.
std::string feld(const web::Request& r, std::string_view name, size_t hoechstens) {
    const std::string v = text::valid_utf8(r.form.get(name));
    return std::string(text::first_code_points(text::strip(v), hoechstens));
}

// Cuts like feld but does not trim. With 7 it takes the month off an ISO date: "2024-03-15" gives
// "2024-03".
std::string erste(const std::string& s, size_t n) {
    const std::string gueltig = text::valid_utf8(s);
    return std::string(text::first_code_points(gueltig, n));
}

std::string jetzt_monat() {
    return text::today().iso().substr(0, 7);
}

// An amount that rounds to 0 cents would be stored as 0, which only a deletion marker is.
bool abgelehnt(const Werte& w) {
    // 0.004 rounds to 0.00 and is refused, 0.006 becomes 0.01 and passes. A false result also
    // guarantees a date, which the callers rely on when they dereference `datum`.
    return !w.datum || text::round_half_even(w.betrag, 2) == 0.0;
}

sql::Value haus_wert(const Werte& w) {
    return w.house_id ? sql::Value(*w.house_id) : sql::Value();
}

// Leaves by exception, so the code after a failed lookup may use the row without another check.
// The transactions below call it before their first write.
[[noreturn]] void nicht_gefunden() {
    throw web::HttpError(404);
}

// Refuses nothing itself: an unreadable amount becomes 0 and an unreadable date stays empty, and
// the callers decide what that means.
Werte formular_werte(const web::Request& r) {
    Werte w;
    // Whatever else is posted, a missing field included, counts as an expense, so `typ` has just
    // two possible values.
    w.typ = r.form.get("typ") == "einnahme" ? "einnahme" : "ausgabe";

    std::string b = r.form.get("betrag");
    // The sign takes several bytes in UTF-8, so the length of the literal is erased, not one char.
    // "12,50 €" becomes "12,50 ", and strip then drops the blank.
    for (size_t p; (p = b.find("€")) != std::string::npos;) b.erase(p, std::string("€").size());
    const std::optional<double> betrag = i18n::betrag_zahl(i18n::Wert(std::string(text::strip(b))));
    // The direction lies in `typ` alone: a posted "-25" becomes 25.
    w.betrag = betrag ? std::abs(*betrag) : 0.0;

    const std::string d = r.form.get("datum");
    // An empty field means today, but a text that pdate refuses with a Fehler leaves `datum`
    // empty; it must not silently turn into today's date.
    try {
        w.datum = i18n::pdate(d.empty() ? text::today().iso() : d);
    } catch (const Fehler&) {
    }
    w.house_id = ziffern_id(r.form.get("house_id"));
    w.kategorie = feld(r, "kategorie", 60);
    w.zahlweg = feld(r, "zahlweg", 30);
    w.text = feld(r, "text", 300);
    return w;
}

// Redirect to the month page of `datum` (else the posted `monat`, else the current month),
// with the house filter `haus` (else the posted `filter_haus`).
web::Response zurueck_zur_liste(const web::Request& r, const std::optional<text::Date>& datum = {},
                                const std::optional<std::string>& haus = {}) {
    std::string monat = r.form.get("monat");
    // The entry's own month wins over the month of the page it was posted from, so an entry dated
    // 2024-05-02 leads to 2024-05, where it is listed.
    if (datum)
        monat = datum->iso().substr(0, 7);
    else if (monat.empty())
        monat = jetzt_monat();
    web::Pairs werte = {{"monat", monat}};
    // A `haus` given as empty text still wins over the posted filter and yields a link without
    // one.
    const std::string h = haus ? *haus : r.form.get("filter_haus");
    if (!h.empty()) werte.emplace_back("haus", h);
    return web::redirect(web::url_for("kasse", werte));
}

}  // namespace

// Stores the entry first, then its receipt, then on request a standing order that repeats it. A
// refused form returns before anything is written.
web::Response kasse_neu(web::Request& r) {
    const Werte w = formular_werte(r);
    if (abgelehnt(w)) {
        kern::flash("Bitte Datum und einen Betrag größer 0 eingeben.", "err");
        return zurueck_zur_liste(r);
    }
    const double betrag = text::round_half_even(w.betrag, 2);
    const std::string datum = w.datum->iso();
    // The insert comes before the receipt because beleg_speichern needs the id of the new row.
    const long long kid = kern::ex(
        "INSERT INTO kasse(datum,typ,kategorie,betrag,house_id,zahlweg,text) VALUES(?,?,?,?,?,?,?)",
        {datum, w.typ, w.kategorie, betrag, haus_wert(w), w.zahlweg, w.text});
    const std::optional<std::string> pfad = beleg_speichern(r, kid, *w.datum);
    if (pfad) kern::ex("UPDATE kasse SET beleg=? WHERE id=?", {*pfad, kid});

    if (!r.form.get("monatlich").empty()) {
        // one unit: a standing order without its first month's link would fill that month again
        kern::transaktion([&](sql::Connection& con) {
            // The order takes its day and first month from the entry: 2024-03-31 gives `tag` 31
            // and `ab` "2024-03".
            const long long did = con.execute(
                "INSERT INTO kasse_dauer(typ,kategorie,betrag,house_id,zahlweg,text,tag,ab,bis,"
                "aktiv) VALUES(?,?,?,?,?,?,?,?,?,1)",
                {w.typ, w.kategorie, betrag, haus_wert(w), w.zahlweg, w.text, w.datum->d,
                 datum.substr(0, 7), erste(r.form.get("bis"), 7)});
            con.execute("UPDATE kasse SET dauer_id=? WHERE id=?", {did, kid});
        });
        const std::string was = w.kategorie.empty() ? "Eintrag" : w.kategorie;
        const std::string meldung = was + " gespeichert – wird ab jetzt jeden Monat am " +
                                    std::to_string(w.datum->d) + ". automatisch eingetragen.";
        kern::flash(meldung, "ok");
    } else {
        const std::string was = w.typ == "einnahme" ? "Einnahme" : "Ausgabe";
        const std::string meldung = was + " gespeichert" + (pfad ? " (mit Beleg)." : ".");
        kern::flash(meldung, "ok");
    }
    return zurueck_zur_liste(r, w.datum);
}

// The transaction returns the stored date when the input is refused and nothing when the row was
// updated, so `alt` serves both as the error sign and as the month to go back to.
web::Response kasse_speichern(web::Request& r) {
    const long long kid = r.view_int("kid");
    const Werte w = formular_werte(r);
    const std::optional<std::string> alt =
        kern::transaktion([&](sql::Connection& con) -> std::optional<std::string> {
            const auto row = con.query_one("SELECT * FROM kasse WHERE id=?", {kid});
            if (!row) nicht_gefunden();
            // Tested after the lookup, so an unknown id gives 404 even with bad input, and the
            // stored date is at hand when the posted one is unusable.
            if (abgelehnt(w)) return (*row)["datum"].str();
            // `beleg` and `dauer_id` are not in the list, so an edit keeps the receipt and the
            // link to the standing order.
            con.execute(
                "UPDATE kasse SET datum=?,typ=?,kategorie=?,betrag=?,house_id=?,zahlweg=?,text=? "
                "WHERE id=?",
                {w.datum->iso(), w.typ, w.kategorie, text::round_half_even(w.betrag, 2),
                 haus_wert(w), w.zahlweg, w.text, kid});
            return std::nullopt;
        });
    if (alt) {
        kern::flash("Bitte Datum und einen Betrag größer 0 eingeben.", "err");
        return web::redirect(web::url_for(
            "kasse", {{"monat", erste(*alt, 7)}, {"bearbeiten", std::to_string(kid)}}));
    }
    // `datum` is set here, since refused input has already returned. A new file takes precedence
    // over `beleg_weg`, which only empties the column.
    if (const auto pfad = beleg_speichern(r, kid, *w.datum))
        kern::ex("UPDATE kasse SET beleg=? WHERE id=?", {*pfad, kid});
    else if (!r.form.get("beleg_weg").empty())
        kern::ex("UPDATE kasse SET beleg='' WHERE id=?", {kid});
    kern::flash("Eintrag gespeichert.", "ok");
    return zurueck_zur_liste(r, w.datum);
}

web::Response kasse_loeschen(web::Request& r) {
    const long long kid = r.view_int("kid");
    const std::string datum = kern::transaktion([&](sql::Connection& con) {
        const auto row = con.query_one("SELECT * FROM kasse WHERE id=?", {kid});
        if (!row) nicht_gefunden();
        // a standing order's month keeps a marker, or the next view would fill it again
        if ((*row)["dauer_id"].truthy())
            con.execute("UPDATE kasse SET betrag=0, text='(gelöscht)', beleg='' WHERE id=?", {kid});
        else
            con.execute("DELETE FROM kasse WHERE id=?", {kid});
        // The row was read before the change, so its date is still available for the redirect
        // after the DELETE.
        return (*row)["datum"].str();
    });
    kern::flash("Eintrag gelöscht. Der Beleg bleibt im Ordner „belege“ erhalten.", "ok");
    web::Pairs werte = {{"monat", erste(datum, 7)}};
    const std::string h = r.form.get("filter_haus");
    if (!h.empty()) werte.emplace_back("haus", h);
    return web::redirect(web::url_for("kasse", werte));
}

// Either ends a standing order or saves it with new values. Both ways also adjust the entries it
// has already produced, in the same transaction as the order itself.
web::Response kasse_dauer_speichern(web::Request& r) {
    const long long did = r.view_int("did");
    const auto d = kern::q1("SELECT * FROM kasse_dauer WHERE id=?", {did});
    if (!d) nicht_gefunden();
    const Werte w = formular_werte(r);
    const std::string jetzt = jetzt_monat();

    // Handled before the amount is tested, so an order can be ended whatever the amount field
    // holds.
    if (r.form.get("aktion") == "beenden") {
        kern::transaktion([&](sql::Connection& con) {
            con.execute("UPDATE kasse_dauer SET bis=?, aktiv=0 WHERE id=?", {jetzt, did});
            // The strict comparison keeps the current month: with `jetzt` "2024-05" the rows of
            // 2024-05 stay and those from 2024-06 on go.
            con.execute("DELETE FROM kasse WHERE dauer_id=? AND substr(datum,1,7)>?", {did, jetzt});
        });
        kern::flash("Dauerauftrag beendet (der laufende Monat bleibt eingetragen).", "ok");
        return web::redirect(web::url_for("kasse"));
    }
    // Only the amount is tested, not the date as in abgelehnt: an order is timed by `tag`, `ab`
    // and `bis`.
    if (text::round_half_even(w.betrag, 2) == 0.0) {
        kern::flash("Bitte einen Betrag größer 0 eingeben.", "err");
        return web::redirect(web::url_for("kasse", {{"dauer", std::to_string(did)}}));
    }
    long long tag = (*d)["tag"].as_int();
    const std::string t = r.form.get("tag");
    // Empty or non-digit input keeps the stored day. The clamp below turns "0" into 1 and "45"
    // into 31; the -1 of an over-long number must become 31 here, or the clamp would make it 1.
    if (const auto n = ziffern_id(t)) tag = *n < 0 ? 31 : *n;  // over-long: above 31
    const std::string ab_feld = erste(r.form.get("ab"), 7);
    // The two months fall back differently: an invalid `ab` keeps the stored one, while an invalid
    // or empty `bis` removes the end month.
    const std::string ab = monat_ok(ab_feld) ? ab_feld : (*d)["ab"].str();
    const std::string bis_feld = erste(r.form.get("bis"), 7);
    const std::string bis = monat_ok(bis_feld) ? bis_feld : "";

    kern::transaktion([&](sql::Connection& con) {
        con.execute(
            "UPDATE kasse_dauer SET typ=?,kategorie=?,betrag=?,house_id=?,zahlweg=?,text=?,tag=?,"
            "ab=?,bis=?,aktiv=1 WHERE id=?",
            {w.typ, w.kategorie, text::round_half_even(w.betrag, 2), haus_wert(w), w.zahlweg,
             w.text, std::clamp<long long>(tag, 1, 31), ab, bis, did});
        // Clears the rows from the current month on so that they can be entered with the new
        // values. Rows with a receipt stay as they are; deletion markers have an empty `beleg` and
        // go too.
        con.execute(
            "DELETE FROM kasse WHERE dauer_id=? AND substr(datum,1,7)>=? AND (beleg IS NULL OR "
            "beleg='')",
            {did, jetzt});
    });
    // Runs after the transaction, so it works from the changed order and the cleared months.
    dauer_eintragen(jetzt);
    kern::flash("Dauerauftrag gespeichert – gilt ab dem laufenden Monat.", "ok");
    return web::redirect(web::url_for("kasse"));
}

}  // namespace kassenbuch
