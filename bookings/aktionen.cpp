/*
 * Carries out the changes posted from a booking's page: meter readings, deletion, period, booking
 * date and guest numbers. The last three parse the form first, then look up, check and write
 * inside one transaction, whose result tells the code after it whether to refuse, do nothing or
 * report. Messages are flashed after the transaction, and each action ends in a redirect. For a
 * new period or guest number, the price before the change and the price of the row read again
 * afterwards both go into the report, worked out with the same house and settings.
 */
#include "bookings/aktionen.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "bookings/formular.hpp"
#include "bookings/konflikte.hpp"
#include "bookings/preisbericht.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/integer.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "pricing/preise.hpp"
#include "pricing/saison.hpp"

namespace buchungen {

namespace {

// The anchor is appended as it is, so the caller supplies the "#" with it.
std::string seite(int64_t bid, std::string_view anker = "") {
    return web::url_for("buchung", {{"bid", std::to_string(bid)}}) + std::string(anker);
}

// Called first inside the transactions, so an unknown booking answers 404 before anything is
// written, and even when the form values are invalid too.
sql::Row buchung_oder_404(sql::Connection& con, int64_t bid) {
    auto b = con.query_one("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) throw web::HttpError(404);
    return std::move(*b);
}

// A guest count limited to 0..30; empty is 0. A whole number too long for 64 bits is only
// further out of range, so it is limited like any other.
std::optional<long long> gaestezahl(const std::string& v) {
    const std::string_view t = text::strip(v);
    if (t.empty()) return 0;
    // Limits what was read: "45" becomes 30 and "-5" becomes 0.
    if (const auto x = ganzzahl(t)) return std::clamp<long long>(*x, 0, max_gaeste);
    // What arrives here is either no number or one too long to read. After an optional sign at
    // least one character must follow and all must be digits: "+" and "3a" are refused, while
    // twenty nines pass.
    const size_t a = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (a == t.size() ||
        !std::all_of(t.begin() + a, t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The sign alone decides which end of the range an overlong number is set to.
    return t[0] == '-' ? 0 : max_gaeste;
}

// Turns the parser's Fehler into an empty result, so callers can refuse the input with their own
// message; other exceptions pass through.
std::optional<text::Date> datum(std::string_view v) {
    try {
        return i18n::pdate(v);
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

std::string tag_text(const text::Date& d) {
    return i18n::de(i18n::Wert(d));
}

web::Response abweisen(int64_t bid, const std::string& meldung) {
    kern::flash(meldung, "err");
    return web::redirect(seite(bid));
}

// The outcome of a change inside its transaction: refused, nothing to do, or written.
struct Aenderung {
    // Must be looked at first: when it is set, or when unveraendert is true, the fields below were
    // not filled.
    std::optional<std::string> fehler;
    bool unveraendert = false;
    double vorher = 0;
    // House and settings as read in the transaction, kept so that the new price is worked out on
    // the same basis as vorher.
    sql::Row haus;
    kern::Einstellungen s;
};

}  // namespace

web::Response verbrauch(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    // Values are bound by position, so the names in the loop must keep the order of the columns in
    // the UPDATE, with the id last.
    sql::Params werte;
    for (const char* k : {"strom_start", "strom_ende", "strom_preis", "strom_frei", "wasser_start",
                          "wasser_ende", "wasser_preis", "wasser_frei"}) {
        const std::string_view key(k);
        const bool stand = key.ends_with("_start") || key.ends_with("_ende");
        const auto x = i18n::fnum(r.form.get(k));
        // an absent reading stays NULL, an absent price or allowance is 0
        if (x)
            werte.emplace_back(*x);
        else if (stand)
            werte.emplace_back();
        else
            werte.emplace_back(0.0);
    }
    werte.emplace_back(bid);
    kern::ex(
        "UPDATE bookings SET strom_start=?, strom_ende=?, strom_preis=?, strom_frei=?, "
        "wasser_start=?, wasser_ende=?, wasser_preis=?, wasser_frei=? WHERE id=?",
        werte);
    kern::flash("Zählerstände gespeichert.", "ok");
    return web::redirect(seite(bid, "#verbrauch"));
}

web::Response buchung_loeschen(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    // All or nothing: a booking never stays behind without its documents.
    kern::transaktion([&](sql::Connection& con) {
        // Read before the deletes, because the house and the uid are gone with the row. If the
        // booking does not exist, nothing is noted and the deletes match no row of bookings.
        const auto b = con.query_one("SELECT house_id, micazu_uid FROM bookings WHERE id=?", {bid});
        if (b && !(*b)["micazu_uid"].str().empty())
            con.execute("INSERT OR IGNORE INTO micazu_ignore(house_id, uid) VALUES(?,?)",
                        {(*b)["house_id"], (*b)["micazu_uid"]});
        // A placeholder cannot stand for a table name, so the names are joined into the text; they
        // come from this fixed list, never from the request.
        for (const char* t : {"documents", "teilzahlungen", "positionen"})
            con.execute(std::string("DELETE FROM ") + t + " WHERE booking_id=?", {bid});
        con.execute("DELETE FROM bookings WHERE id=?", {bid});
    });
    kern::flash("Buchung gelöscht.", "ok");
    return web::redirect(web::url_for("buchungen"));
}

web::Response zeitraum_aendern(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto an = datum(r.form.get("anreise"));
    const auto ab = datum(r.form.get("abreise"));
    // Set inside the transaction and read after it, where a value means that a long-stay rate was
    // newly written and has to be mentioned.
    std::optional<preise::Zahl> tagessatz;
    const Aenderung a = kern::transaktion([&](sql::Connection& con) {
        Aenderung a;
        const sql::Row b = buchung_oder_404(con, bid);
        if (!an || !ab) {
            a.fehler = "Bitte gültige Daten für An- und Abreise eingeben.";
            return a;
        }
        // Equal dates are refused too, so a stay has at least one night.
        if (*ab <= *an) {
            a.fehler = "Die Abreise muss nach der Anreise liegen.";
            return a;
        }
        // Leaving here keeps a form sent without changes from adding a note or altering the source
        // and the rate.
        if (an->iso() == b["anreise"].str() && ab->iso() == b["abreise"].str()) {
            a.unveraendert = true;
            return a;
        }
        // A cancelled booking may overlap others. For the rest the booking's own id is passed
        // along, since moving a stay by one day overlaps its own stored period.
        if (b["status"].str() != "storniert") {
            const auto k = find_conflicts(con, b["house_id"].as_int(), an->iso(), ab->iso(), bid);
            if (!k.empty()) {
                std::string texte;
                for (const auto& t : k) texte += (texte.empty() ? "" : "; ") + t;
                a.fehler = "Zeitraum nicht geändert – überschneidet sich mit: " + texte;
                return a;
            }
        }
        a.haus = *con.query_one("SELECT * FROM houses WHERE id=?", {b["house_id"]});
        a.s = kern::get_settings();
        a.vorher = reisepreis(b, a.haus, a.s);

        // The statement grows with the conditions below. Each added "?" needs its value appended
        // to p at the same point, or the values shift to the wrong columns.
        std::string sql = "UPDATE bookings SET anreise=?, abreise=?";
        sql::Params p{an->iso(), ab->iso()};
        // Only the source changes; micazu_uid stays, which is why the reminder about Micazu
        // further down still appears after this change and later ones.
        if (b["quelle"].str() == "micazu") {
            sql += ", quelle=?";
            p.emplace_back("manuell");
        }
        // A flat price already on the booking, whether for the stay or per day, is kept and not
        // replaced by the long-stay rate.
        if (!b["pauschale"].truthy() && !b["tagespauschale"].truthy()) {
            tagessatz = preise::langzeit_tagessatz(a.haus, ab->days() - an->days(), &a.s);
            if (tagessatz && tagessatz->wert != 0) {
                sql += ", tagespauschale=?";
                // A rate marked as whole is stored as an integer where the conversion succeeds,
                // otherwise as a floating-point number.
                const auto n =
                    tagessatz->ganz ? text::truncate_to_int(tagessatz->wert) : std::nullopt;
                p.emplace_back(n ? sql::Value(*n) : sql::Value(tagessatz->wert));
            } else {
                // A rate of 0 counts as no rate. It is cleared so that the message does not
                // announce one.
                tagessatz.reset();
            }
        }
        const std::string notiz = tag_text(text::today()) + ": Zeitraum geändert von " +
                                  i18n::de(b["anreise"]) + "–" + i18n::de(b["abreise"]) + " auf " +
                                  tag_text(*an) + "–" + tag_text(*ab) + ".";
        sql += ", notizen=? WHERE id=?";
        // The note goes below the existing ones. Stripping removes the leading line break when
        // there were none.
        p.emplace_back(text::stripped(b["notizen"].str() + "\n" + notiz));
        p.emplace_back(bid);
        con.execute(sql, p);
        return a;
    });
    if (a.fehler) return abweisen(bid, *a.fehler);
    if (a.unveraendert) return web::redirect(seite(bid));

    // Read again so that the new price includes everything written above, the daily rate among it.
    const sql::Row neu = *kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    const long naechte = ab->days() - an->days();
    Meldung m;
    m.add("Zeitraum geändert: " + tag_text(*an) + " – " + tag_text(*ab) + " (" +
          std::to_string(naechte) + (naechte == 1 ? " Tag" : " Tage") + ").");
    Preisbericht p{bid, a.vorher, reisepreis(neu, a.haus, a.s), ".", {}, {}, "Zeitraum geändert"};
    if (tagessatz)
        p.im_preisfall.push_back("Ab jetzt Langzeit-Tagessatz " +
                                 i18n::eur(i18n::Wert(tagessatz->wert)) + "/Tag.");
    if (!neu["micazu_uid"].str().empty())
        p.danach.push_back("Bitte den Zeitraum auch bei Micazu ändern.");
    bericht_anhaengen(m, p);
    kern::flash(m.text(), "ok");
    return web::redirect(seite(bid));
}

web::Response gebucht_aendern(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto d = datum(text::stripped(r.form.get("gebucht")));
    // The result has three meanings: empty for an invalid date, 0 when the booking has no such
    // document, otherwise the number of documents changed.
    const auto anzahl = kern::transaktion([&](sql::Connection& con) -> std::optional<int> {
        buchung_oder_404(con, bid);
        if (!d) return std::nullopt;
        con.execute("UPDATE bookings SET gebucht_am=? WHERE id=?", {d->iso(), bid});
        con.execute(
            "UPDATE documents SET datum=? WHERE booking_id=? AND art IN ('angebot','rechnung')",
            {d->iso(), bid});
        // Counts the rows of the latest statement, so it must directly follow the update of the
        // documents; after the update of the booking it would count that row.
        return con.changes();
    });
    if (!anzahl) return abweisen(bid, "Bitte ein gültiges Datum eingeben.");
    if (*anzahl == 0)
        kern::flash("Gebucht am " + tag_text(*d) + " gespeichert.", "ok");
    else
        kern::flash("Gebucht am " + tag_text(*d) + " gespeichert – Datum von " +
                        std::to_string(*anzahl) + " Dokument" + (*anzahl == 1 ? "" : "en") +
                        " (Angebot/Buchungsbestätigung) angepasst.",
                    "ok");
    return web::redirect(seite(bid));
}

web::Response gaeste_aendern(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto erw = gaestezahl(r.form.get("erwachsene"));
    const auto kin = gaestezahl(r.form.get("kinder"));
    const Aenderung a = kern::transaktion([&](sql::Connection& con) {
        Aenderung a;
        const sql::Row b = buchung_oder_404(con, bid);
        if (!erw || !kin) {
            a.fehler = "Bitte ganze Zahlen für die Gäste eingeben.";
            return a;
        }
        // Empty and negative entries have become 0 by now, so a form with both fields blank ends
        // here.
        if (*erw + *kin == 0) {
            a.fehler = "Mindestens ein Gast.";
            return a;
        }
        // The limited numbers are compared: entering 45 for a booking that already has 30 adults
        // changes nothing.
        if (*erw == b["erwachsene"].as_int() && *kin == b["kinder"].as_int()) {
            a.unveraendert = true;
            return a;
        }
        a.haus = *con.query_one("SELECT * FROM houses WHERE id=?", {b["house_id"]});
        a.s = kern::get_settings();
        // Worked out from the row as it was before the update, for comparison with the new price
        // below.
        a.vorher = reisepreis(b, a.haus, a.s);
        con.execute("UPDATE bookings SET erwachsene=?, kinder=? WHERE id=?", {*erw, *kin, bid});
        return a;
    });
    if (a.fehler) return abweisen(bid, *a.fehler);
    if (a.unveraendert) return web::redirect(seite(bid));

    const sql::Row neu = *kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    Meldung m;
    std::string satz = "Gäste geändert: " + std::to_string(*erw) + " über " +
                       std::to_string(kern::alter_grenze(a.s));
    // Children are mentioned only if there are some, with the ending to match: "1 Kind", "2
    // Kinder".
    if (*kin > 0) satz += ", " + std::to_string(*kin) + " Kind" + (*kin == 1 ? "" : "er");
    m.add(satz + ".");
    bericht_anhaengen(m, {bid,
                          a.vorher,
                          reisepreis(neu, a.haus, a.s),
                          " (Zuschlag weitere Personen/Kurtaxe).",
                          {},
                          {},
                          "Gästezahl geändert"});
    kern::flash(m.text(), "ok");
    return web::redirect(seite(bid));
}

}  // namespace buchungen
