/*
 * Serves the guest list, the guest form with its saving, and the deletion of a guest. Both the
 * full list and a search end in gaeste_seite, which renders the frame at once and streams the rows
 * into it. The form works out where it leads back to before anything else; a POST then goes to
 * speichern, which shows the form again on bad input or writes the guest in one transaction and
 * redirects. A guest number of 0 stands for a guest not yet stored.
 */
#include "guests/seiten.hpp"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/abgebildet.hpp"
#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "documents/sprache.hpp"
#include "guests/auswahl.hpp"
#include "guests/stueckliste.hpp"
#include "guests/suchbestand.hpp"
#include "guests/suche.hpp"
#include "language/texte.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "payments/geburtstage.hpp"

namespace gaeste {

namespace {

using json = nlohmann::ordered_json;

// The order is that of the first eight columns in both statements of speichern, which bind these
// values by position.
const char* const TEXTFELDER[] = {"name", "email", "telefon", "strasse",
                                  "plz",  "ort",   "land",    "notizen"};

json zeilen(const kern::Rows& rows) {
    json a = json::array();
    for (const auto& r : rows) a.push_back(r.to_json());
    return a;
}

// A missing field and one holding only blanks both read as "".
std::string getrimmt(const web::MultiDict& d, std::string_view key) {
    const std::string* v = d.find(key);
    return v ? std::string(text::strip(*v)) : std::string();
}

bool nur_ziffern(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A booking number as the address takes it: leading zeros do not count.
std::string buchungsnummer(std::string_view ziffern) {
    // "007" becomes "7"; a number of zeros only has no other digit to start at and becomes "0".
    const size_t a = ziffern.find_first_not_of('0');
    return a == std::string_view::npos ? "0" : std::string(ziffern.substr(a));
}

struct Zurueck {
    std::string url, text;
};

// Where the form leads back to; `next` is only ever a booking number or "buchung".
Zurueck zurueck_fuer(const web::Request& r) {
    // The link uses the number without leading zeros, the label the digits as given: "007" leads
    // to booking 7 under "#007". The limit of 18 digits keeps the number within int64_t. Anything
    // unrecognised falls through to the guest list, with its search term if there is one.
    const std::string next = r.args.get("next");
    // more digits than a booking number can have: an unknown `next` like any other
    if (nur_ziffern(next) && buchungsnummer(next).size() <= 18)
        return {web::url_for("buchung", {{"bid", buchungsnummer(next)}}), "zur Buchung #" + next};
    if (next == "buchung") return {web::url_for("buchung_neu"), "zur neuen Buchung"};
    const std::string q = r.args.get("q");
    return {q.empty() ? web::url_for("gaeste") : web::url_for("gaeste", {{"q", q}}),
            "zur Gästeliste"};
}

// The address for a new guest has no gid; 0 is what speichern and gast test for to tell the two
// cases apart.
int64_t gast_nummer(const web::Request& r) {
    return r.has_view("gid") ? r.view_int("gid") : 0;
}

// Fills the form from the submitted fields instead of the database, so a rejected entry does not
// lose what was typed. Of a repeated field the first value is kept.
web::Response formular_zurueck(const web::Request& r, const Zurueck& z) {
    json g = json::object();
    for (const auto& [k, v] : r.form.items)
        if (!g.contains(k)) g[k] = v;
    return web::render_template(
        "gast_form.html", {{"g", std::move(g)}, {"zurueck", z.url}, {"zurueck_text", z.text}});
}

bool ist_anrede(std::string_view a) {
    for (const auto& [k, v] : i18n::anreden())
        if (k == a) return true;
    return false;
}

// Name and birthday are checked before the database is touched; each failure flashes a message and
// returns the form.
web::Response speichern(web::Request& r, const Zurueck& z) {
    const int64_t gid = gast_nummer(r);
    if (getrimmt(r.form, "name").empty()) {
        kern::flash("Bitte einen Namen eingeben.", "err");
        return formular_zurueck(r, z);
    }
    const auto geb = geburtstage::geb_parse(r.form.get("geburtstag"));
    if (!geb) {
        kern::flash("Geburtstag bitte als TT.MM.JJJJ oder TT.MM. eingeben (z. B. 12.03.1975).",
                    "err");
        return formular_zurueck(r, z);
    }
    // Ten values in the column order of both statements: the eight text fields, sprache,
    // geburtstag. The update adds the guest number as the eleventh, for its WHERE.
    sql::Params werte;
    for (const char* f : TEXTFELDER) werte.emplace_back(getrimmt(r.form, f));
    const std::string sprache = i18n::norm(r.form.get("sprache", "de"));
    werte.emplace_back(sprache);
    werte.emplace_back(*geb);
    // A value that i18n::anreden() does not list is stored as "".
    const std::string anrede = ist_anrede(r.form.get("anrede")) ? r.form.get("anrede") : "";
    const std::string briefanrede = getrimmt(r.form, "briefanrede");

    // Guest row, greeting year and salutation are one change.
    bool sprache_neu = false;
    const int64_t id = kern::transaktion([&](sql::Connection& con) {
        int64_t neu = gid;
        if (gid != 0) {
            // Must be read before the update overwrites the row, as the old birthday and language
            // are compared with the new ones below.
            const auto alt =
                con.query_one("SELECT geburtstag, sprache FROM guests WHERE id=?", {gid});
            if (!alt) throw web::HttpError(404);  // deleted meanwhile: nothing to save into
            sql::Params p = werte;
            p.emplace_back(gid);
            con.execute(
                "UPDATE guests SET name=?,email=?,telefon=?,strasse=?,plz=?,ort=?,land=?,notizen=?,"
                "sprache=?,geburtstag=? WHERE id=?",
                p);
            // Only a changed birthday resets the greeting year; saving other fields leaves it
            // alone.
            if ((*alt)["geburtstag"].str() != *geb)
                con.execute("UPDATE guests SET gruss_jahr=0 WHERE id=?", {gid});
            // Both sides are normalised, so another spelling of the same language is no change.
            // For a new guest the flag stays false.
            sprache_neu = i18n::norm((*alt)["sprache"].str()) != sprache;
        } else {
            neu = con.execute(
                "INSERT INTO guests(name,email,telefon,strasse,plz,ort,land,notizen,sprache,"
                "geburtstag) VALUES(?,?,?,?,?,?,?,?,?,?)",
                werte);
        }
        // Runs for both cases: neu is the given number after an update and the id of the inserted
        // row otherwise.
        con.execute("UPDATE guests SET anrede=?, briefanrede=? WHERE id=?",
                    {anrede, briefanrede, neu});
        return neu;
    });
    // Done once the guest's transaction is over, with the id it returned.
    if (sprache_neu) {
        const int anzahl = dokumente::sprache_uebernehmen(id, sprache);
        dokumente::sprache_meldung(sprache, anzahl);
    }
    kern::flash("Gast gespeichert.", "ok");

    // A new booking gets the guest just saved as guest_id, which z.url does not carry; other
    // targets use z.url as it is.
    const std::string next = r.args.get("next");
    if (next == "buchung")
        return web::redirect(web::url_for("buchung_neu", {{"guest_id", std::to_string(id)}}));
    return web::redirect(z.url);
}

}  // namespace

namespace {

// What the guest list shows of each guest: the list holds every guest of the years.
constexpr const char* LISTENSPALTEN =
    "id, name, telefon, email, plz, ort, land, sprache, geburtstag";

// Passed to the template as Markup, since escaping would change its angle brackets and the stream
// would not find the place for the rows.
constexpr std::string_view ZEILEN_MARKE = "<!--ZEILEN-->";

// The list holds every guest of the years: it goes out in pieces and is never held whole.
web::Response gaeste_seite(kern::Rows gaeste, const std::string& term) {
    // Shared with the callback below, which keeps the list alive after this function has returned
    // and lets each call continue where the last one stopped.
    auto liste = std::make_shared<Stueckliste>();
    liste->zeilen = std::move(gaeste);
    liste->vorlage = "_gaeste_zeilen.html";
    liste->term = term;
    jinja::Context c;
    // Counted now, because naechstes_stueck empties the rows as it sends them.
    c.emplace("anzahl", jinja::Value(liste->zeilen.size()));
    c.emplace("term", term);
    c.emplace("ZEILEN", jinja::Value(jinja::Markup{std::string(ZEILEN_MARKE)}));
    std::string seite = web::render_template("gaeste.html", c).body;
    return web::streamed_html(std::move(seite), ZEILEN_MARKE,
                              [liste](size_t) { return naechstes_stueck(*liste); });
}

}  // namespace

web::Response gaeste_liste(web::Request& r) {
    const std::string term(text::stripped(r.args.get("q")));
    if (term.empty()) {
        // Declared outside the inner block, which ends abgebildet as soon as the query is done,
        // while the rows live on for the page.
        kern::Rows alle;
        {
            const kern::Abgebildet abgebildet;  // every guest, in the order of their names
            alle = kern::q("SELECT " + std::string(LISTENSPALTEN) + " FROM guests ORDER BY name");
        }
        return gaeste_seite(std::move(alle), term);
    }
    // Matching runs over the prepared texts of the search page; the guests found are read
    // with what the list shows.
    const auto ids = suchbestand()->gaeste.gefunden(Suchanfrage(such_woerter(term)));
    // The ids travel as one JSON array, such as "[3,17]", in a single parameter, so their number
    // does not run into the limit on bound parameters. IN keeps no order, hence the sorting by
    // name. Without a match no query is made.
    kern::Rows gefunden =
        ids.empty() ? kern::Rows{}
                    : kern::q("SELECT " + std::string(LISTENSPALTEN) +
                                  " FROM guests WHERE id IN (SELECT value FROM json_each(?)) "
                                  "ORDER BY name",
                              {json(ids).dump()});
    return gaeste_seite(std::move(gefunden), term);
}

web::Response gast(web::Request& r) {
    const Zurueck z = zurueck_fuer(r);
    if (r.method == "POST") return speichern(r, z);

    const int64_t gid = gast_nummer(r);
    // Stays null for a new guest and also for a number without a row; the template gets null in
    // both cases.
    json g = nullptr;
    kern::Rows buchungen;
    if (gid != 0) {
        if (const auto row = kern::q1("SELECT * FROM guests WHERE id=?", {gid})) g = row->to_json();
        // The inner join leaves out bookings whose house does not exist; the latest arrival comes
        // first.
        buchungen = kern::q(
            "SELECT b.*, h.name AS haus FROM bookings b JOIN houses h ON h.id=b.house_id "
            "WHERE b.guest_id=? ORDER BY b.anreise DESC",
            {gid});
    }
    return web::render_template("gast_form.html",
                                {{"g", std::move(g)},
                                 {"bookings", zeilen(buchungen)},
                                 {"zurueck", z.url},
                                 {"zurueck_text", z.text},
                                 {"nachrichten", r.app && r.app->is_bound("gast_nachricht")}});
}

web::Response gast_loeschen(web::Request& r) {
    const int64_t gid = r.view_int("gid");
    // Check and delete in one statement: a booking made meanwhile keeps its guest.
    auto con = kern::db();
    con.execute(
        "DELETE FROM guests WHERE id=? AND NOT EXISTS (SELECT 1 FROM bookings WHERE guest_id=?)",
        {gid, gid});
    // Zero rows means either that bookings hold the guest back or that there is no such guest; the
    // query below tells them apart. Only the first is an error, so deleting the same guest twice
    // ends in the same message.
    const bool geloescht = con.changes() > 0;
    con.commit();
    if (!geloescht && con.query_one("SELECT 1 FROM bookings WHERE guest_id=?", {gid})) {
        kern::flash("Gast hat Buchungen und kann nicht gelöscht werden.", "err");
        return web::redirect(web::url_for("gast", {{"gid", std::to_string(gid)}}));
    }
    kern::flash("Gast gelöscht.", "ok");
    return web::redirect(web::url_for("gaeste"));
}

}  // namespace gaeste
