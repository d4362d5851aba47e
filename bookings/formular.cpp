/*
 * Shows the booking form on GET and saves it on POST, for a new stay and a stored one. A GET takes
 * the stored row, or else a prefill from the query, the settings and a house, and hands it to
 * zeigen. A POST checks the dates first, then schreiben checks the rest and writes booking, travel
 * fields, positions and deposit flag in one transaction. A refusal comes back as a message and
 * shows the posted fields again through the same zeigen; a success works out the automatic deposit
 * after the commit and redirects to the booking's page.
 */
#include "bookings/formular.hpp"

#include <algorithm>
#include <cstdlib>
#include <variant>
#include <vector>

#include "bookings/formular_daten.hpp"
#include "bookings/konflikte.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "guests/auswahl.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/integer.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "pricing/kaution.hpp"
#include "pricing/positionen.hpp"

namespace buchungen {

using json = nlohmann::ordered_json;

std::string flug_feld(std::string_view v) {
    std::u32string aus;
    bool luecke = false;
    // Upper-casing and cutting work on whole characters rather than bytes, so the cut below cannot
    // split an umlaut.
    for (const char32_t c : text::to_u32(text::to_upper(text::strip(v)))) {
        if (text::is_space(c)) {
            luecke = true;
            continue;
        }
        // A gap is written only in front of the next character, so a run of blanks becomes one:
        // "lh  1234" gives "LH 1234".
        if (luecke) aus += U' ';
        luecke = false;
        aus += c;
    }
    // Cut after the blanks are collapsed, so surplus blanks do not use up the 20 characters.
    if (aus.size() > 20) aus.resize(20);
    return text::to_utf8(aus);
}

std::string zeit_feld(std::string_view v) {
    static const text::Regex zeit("^\\d{1,2}:\\d{2}");
    const std::string_view t = text::strip(v);
    // Only the beginning has to fit; what follows is cut off below, so "14:30 Uhr" gives "14:30".
    if (!zeit.match(t)) return "";
    std::u32string z = text::to_u32(t);
    if (z.size() > 5) z.resize(5);
    return text::to_utf8(z);
}

std::optional<long long> ganzzahl(std::string_view v) {
    const std::string_view t = text::strip(v);
    const size_t a = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    // Empty text and a lone sign hold no digit; from here on stoll has at least one to read.
    if (a == t.size()) return std::nullopt;
    // stoll alone would stop at the first foreign character and read "12abc" as 12, so each
    // character is checked beforehand.
    for (size_t i = a; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
    try {
        return std::stoll(std::string(t));
    } catch (const std::out_of_range&) {
        // Digits only, but too large for a long long: treated like text that is no number.
        return std::nullopt;
    }
}

namespace {

json zeilen(const kern::Rows& rows) {
    json a = json::array();
    for (const auto& r : rows) a.push_back(r.to_json());
    return a;
}

// The booking number from the route; without one the request is about a new stay.
std::optional<long long> buchungsnummer(const web::Request& r) {
    if (!r.has_view("bid")) return std::nullopt;
    return r.view_int("bid");
}

// The guests the choice lists: all of them while they are few; else the chosen one alone and
// the others found by typing, so the page stays small whatever the number of guests.
json waehlbare_gaeste(const json& b, bool& tippen) {
    // counted no further than the limit: the count of every guest grows with the years
    tippen =
        kern::q1("SELECT COUNT(*) FROM (SELECT 1 FROM guests LIMIT ?)", {gaeste::AUSWAHL_GANZ + 1})
            ->
            operator[](0)
            .as_int() > gaeste::AUSWAHL_GANZ;
    if (!tippen) return zeilen(kern::q("SELECT id, name, email FROM guests ORDER BY name"));
    // The id is a number in a stored row, but text in a prefill from the query or a posted form; a
    // query without it leaves null, which chooses nobody.
    std::optional<long long> gid;
    if (b.is_object() && b.contains("guest_id")) {
        const json& v = b["guest_id"];
        if (v.is_number_integer()) gid = v.get<long long>();
        if (v.is_string()) gid = ganzzahl(v.get<std::string>());
    }
    if (!gid) return json::array();
    return zeilen(kern::q("SELECT id, name, email FROM guests WHERE id=?", {*gid}));
}

web::Response zeigen(json b, json extras, bool conflict) {
    bool tippen = false;
    // Has to run before b is moved into the context, since it reads the chosen guest from it.
    json gaeste = waehlbare_gaeste(b, tippen);
    jinja::Context ctx{{"b", std::move(b)},
                       {"houses", zeilen(kern::q("SELECT * FROM houses ORDER BY id"))},
                       {"guests", std::move(gaeste)},
                       {"gaeste_tippen", tippen}};
    if (conflict) ctx["conflict"] = true;
    // Set last, so an extra replaces a context entry of the same name.
    for (auto& [k, v] : extras.items()) ctx[k] = std::move(v);
    return web::render_template("buchung_form.html", ctx);
}

// The posted form as the page shows it again: first value of each field.
web::Response abgewiesen(const web::Request& r, bool conflict = false) {
    json b = json::object();
    for (const auto& [k, v] : r.form.items)
        if (!b.contains(k)) b[k] = v;
    // b keeps one value per field, which is too little for the repeated pos_ fields; form_extras
    // reads those from the form as whole lists.
    return zeigen(std::move(b), form_extras(&r.form), conflict);
}

// Turns the parser's Fehler into an empty result, so callers can choose their own answer to an
// unreadable date; other exceptions pass through.
std::optional<text::Date> datum(std::string_view v) {
    try {
        return i18n::pdate(v);
    } catch (const Fehler&) {
        return std::nullopt;
    }
}

// Due dates, and paid dates without their marker: a readable date as ISO text, else empty.
std::string datum_feld(const web::MultiDict& f, std::string_view k) {
    // Keeps the text alive that the view t points into.
    const std::string roh = f.get(k);
    const std::string_view t = text::strip(roh);
    if (t.empty()) return "";
    const auto d = datum(t);
    return d ? d->iso() : "";
}

// The "_feld" marker says that the form carried a tick box for this date. Then the box decides:
// unticked gives empty even if a date is still in the field, ticked without a readable date gives
// today. Without the marker the field is read as a plain date.
std::string bezahlt_feld(const web::MultiDict& f, const std::string& k) {
    if (!f.contains(k + "_feld")) return datum_feld(f, k);
    if (f.get(k + "_check").empty()) return "";
    const auto d = datum(text::stripped(f.get(k)));
    return (d ? *d : text::today()).iso();
}

double geld(const web::MultiDict& f, std::string_view k) {
    // An amount that cannot be read is stored as 0.
    return i18n::fnum(f.get(k), 0.0);
}

sql::Value geld_oder_null(const web::MultiDict& f, std::string_view k) {
    return sql::Value(i18n::fnum(f.get(k)));
}

// Keeps whole numbers as integers in the database and others as floating point: 3 marked as whole
// is stored as 3, 2.5 as 2.5. A whole number that does not convert to an integer is stored as
// floating point too.
sql::Value zahl_wert(preise::Zahl z) {
    const auto n = z.ganz ? text::truncate_to_int(z.wert) : std::nullopt;
    return n ? sql::Value(*n) : sql::Value(z.wert);
}

// GET without a stored booking: the new-booking prefill from the query and the settings.
json vorbelegung(const web::Request& r, const kern::Einstellungen& s) {
    // A parameter missing from the query becomes null, not empty text; the house choice below
    // treats both as no house.
    const auto arg = [&](const char* k) -> json {
        const std::string* v = r.args.find(k);
        return v ? json(*v) : json(nullptr);
    };
    json b = {{"guest_id", arg("guest_id")},
              {"house_id", arg("house_id")},
              {"anreise", r.args.get("anreise")},
              {"abreise", r.args.get("abreise")},
              {"dauer_standard", true},
              {"erwachsene", 2},
              {"kinder", 0},
              {"status", "angebot"}};
    const std::string an = b["anreise"];
    // Only a missing departure is filled in; one given in the query stays.
    if (!an.empty() && b["abreise"].get<std::string>().empty()) {
        if (const auto d = datum(an)) {
            std::string t = kern::einstellung(s, "standard_dauer");
            if (t.empty()) t = "7";
            double dauer = i18n::fnum(t, 7.0);
            // A standard length of 0 would put the departure on the day of arrival, so it counts
            // as 7.
            if (dauer == 0) dauer = 7;
            const auto naechte = text::truncate_to_int(dauer);
            // Fractions of a day are cut off. A length beyond MAX_NAECHTE in either direction is
            // replaced by 7 before it reaches the date arithmetic. With a setting of 10, an
            // arrival on the 1st gives a departure on the 11th.
            b["abreise"] =
                d->plus_days(naechte && std::llabs(*naechte) <= MAX_NAECHTE ? *naechte : 7).iso();
        }
    }
    std::optional<kern::Row> h;
    // A house named in the query supplies its own prices; if the number is unreadable or unknown,
    // h stays empty and the prices become 0. Only when no house is named does the one with the
    // lowest id lend its prices, and house_id is left as it was.
    if (b["house_id"].is_string() && !b["house_id"].get<std::string>().empty()) {
        if (const auto id = ganzzahl(b["house_id"].get<std::string>()))
            h = kern::q1("SELECT * FROM houses WHERE id=?", {*id});
    } else {
        h = kern::q1("SELECT * FROM houses ORDER BY id LIMIT 1");
    }
    for (const char* k : {"preis_nacht", "endreinigung", "kurtaxe"})
        b[k] = h && !(*h)[k].is_null() ? (*h)[k].to_json() : json(0);
    b["anzahlung"] = i18n::fnum(kern::einstellung(s, "anzahlung_betrag"), 0.0);
    return b;
}

// Why a save was refused. conflict is set only for an overlap with other stays, the one refusal
// the user can override by ticking the box.
struct Abweisung {
    std::string meldung;
    bool conflict = false;
};

// P3 to P10 in one write transaction; the id of the saved booking, or why it was refused.
std::variant<long long, Abweisung> schreiben(const web::MultiDict& f, std::optional<long long> bid,
                                             const std::string& anreise,
                                             const std::string& abreise) {
    // Each refusal is returned before the first write, so a refused save changes nothing.
    return kern::transaktion([&](sql::Connection& con) -> std::variant<long long, Abweisung> {
        // Checked again although speichern has looked already: the booking may have been deleted
        // before this transaction began.
        if (bid && !con.query_one("SELECT id FROM bookings WHERE id=?", {*bid}))
            throw web::HttpError(404);
        const auto hid = ganzzahl(f.get("house_id"));
        const auto haus =
            hid ? con.query_one("SELECT * FROM houses WHERE id=?", {*hid}) : std::nullopt;
        if (!haus) return Abweisung{"Bitte ein Haus auswählen."};
        const auto gid = ganzzahl(f.get("guest_id"));
        if (!gid || !con.query_one("SELECT id FROM guests WHERE id=?", {*gid}))
            return Abweisung{"Bitte einen Gast auswählen."};
        // An empty count is 0, text that is no whole number refuses the save, and other values are
        // brought into range: -2 becomes 0, 45 becomes 30.
        const auto anzahl = [&](const char* k) -> std::optional<long long> {
            const std::string v(text::stripped(f.get(k)));
            if (v.empty()) return 0;
            const auto n = ganzzahl(v);
            if (!n) return std::nullopt;
            return std::clamp(*n, 0LL, max_gaeste);
        };
        const auto erwachsene = anzahl("erwachsene");
        const auto kinder = anzahl("kinder");
        if (!erwachsene || !kinder) return Abweisung{"Bitte ganze Zahlen für die Gäste eingeben."};
        const std::string status = f.get("status", "angebot");

        // A cancelled stay occupies no house, so it is saved without the check. The check runs
        // inside the write transaction, so no other booking can slip in between it and the save.
        if (status != "storniert") {
            const auto konflikte = find_conflicts(con, *hid, anreise, abreise, bid);
            if (!konflikte.empty() && f.get("trotzdem").empty()) {
                std::string texte;
                for (const auto& k : konflikte) texte += (texte.empty() ? "" : "; ") + k;
                return Abweisung{texte, true};
            }
        }

        // Decides which flat price is kept: the column not chosen is set to NULL, so changing the
        // kind of price clears the earlier one.
        const std::string preisart = f.get("preisart");
        // The order must match the first 18 columns of both statements below; each branch appends
        // only what it needs at the end.
        sql::Params werte{
            *hid,
            *gid,
            anreise,
            abreise,
            *erwachsene,
            *kinder,
            status,
            geld(f, "preis_nacht"),
            geld(f, "endreinigung"),
            geld(f, "kurtaxe"),
            geld(f, "anzahlung"),
            text::stripped(f.get("notizen")),
            preisart == "pauschale" ? geld_oder_null(f, "pauschale") : sql::Value(),
            preisart == "langzeit" ? geld_oder_null(f, "tagespauschale") : sql::Value(),
            datum_feld(f, "anzahlung_frist"),
            bezahlt_feld(f, "anzahlung_bezahlt"),
            datum_feld(f, "rest_frist"),
            bezahlt_feld(f, "rest_bezahlt")};
        long long id = 0;
        if (bid) {
            id = *bid;
            werte.emplace_back(id);
            con.execute(
                "UPDATE bookings SET house_id=?, guest_id=?, anreise=?, abreise=?, erwachsene=?, "
                "kinder=?, status=?, preis_nacht=?, endreinigung=?, kurtaxe=?, anzahlung=?, "
                "notizen=?, pauschale=?, tagespauschale=?, anzahlung_frist=?, anzahlung_bezahlt=?, "
                "rest_frist=?, rest_bezahlt=? WHERE id=?",
                werte);
        } else {
            werte.emplace_back(text::local_now().iso());
            // These four values are copied from the house when the booking is created. The UPDATE
            // above leaves them alone, so saving an existing stay does not pull in the house's
            // current ones.
            for (const char* k : {"strom_preis", "wasser_preis", "strom_frei", "wasser_frei"})
                werte.push_back((*haus)[k]);
            id = con.execute(
                "INSERT INTO bookings(house_id, guest_id, anreise, abreise, erwachsene, kinder, "
                "status, preis_nacht, endreinigung, kurtaxe, anzahlung, notizen, pauschale, "
                "tagespauschale, anzahlung_frist, anzahlung_bezahlt, rest_frist, rest_bezahlt, "
                "erstellt, strom_preis, wasser_preis, strom_frei, wasser_frei) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                werte);
            con.execute("UPDATE bookings SET preismodell=1 WHERE id=?", {id});
        }
        con.execute("UPDATE bookings SET flug_an=?, zeit_an=?, flug_ab=?, zeit_ab=? WHERE id=?",
                    {flug_feld(f.get("flug_an")), zeit_feld(f.get("zeit_an")),
                     flug_feld(f.get("flug_ab")), zeit_feld(f.get("zeit_ab")), id});
        // Positions are replaced as a whole, so a line removed in the form disappears. Being in
        // the same transaction, the old ones are lost only if the new ones are stored.
        con.execute("DELETE FROM positionen WHERE booking_id=?", {id});
        for (const auto& p :
             preise::positionen_aus_formular(f.getlist("pos_typ"), f.getlist("pos_text"),
                                             f.getlist("pos_menge"), f.getlist("pos_preis")))
            con.execute(
                "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
                "VALUES(?,?,?,?,?,?)",
                {id, p.typ, p.text, zahl_wert(p.menge), zahl_wert(p.preis), p.sort});
        // The stored flag is the reverse of the form's: a missing or empty kaution_auto marks the
        // deposit as manual.
        con.execute("UPDATE bookings SET kaution_manuell=? WHERE id=?",
                    {f.get("kaution_auto").empty() ? 1 : 0, id});
        return id;
    });
}

web::Response speichern(web::Request& r, std::optional<long long> bid) {
    // A missing booking has nothing to edit; saving must not create one under its number.
    if (bid && !kern::q1("SELECT id FROM bookings WHERE id=?", {*bid})) throw web::HttpError(404);
    const web::MultiDict& f = r.form;
    const auto an = f.contains("anreise") ? datum(f.get("anreise")) : std::nullopt;
    const auto ab = f.contains("abreise") ? datum(f.get("abreise")) : std::nullopt;
    // A missing field and an unreadable date end up here alike.
    if (!an || !ab) {
        kern::flash("Bitte gültige Reisedaten angeben.", "err");
        return abgewiesen(r);
    }
    // A stay has at least one night, so equal dates are refused as well.
    if (*ab <= *an) {
        kern::flash("Abreise muss nach der Anreise liegen.", "err");
        return abgewiesen(r);
    }
    // The dates go on in ISO form, whatever way they were typed.
    const auto ergebnis = schreiben(f, bid, an->iso(), ab->iso());
    if (const auto* a = std::get_if<Abweisung>(&ergebnis)) {
        if (a->conflict) {
            kern::flash("Zeitraum überschneidet sich: " + a->meldung +
                            " – zum Speichern 'Trotzdem speichern' anhaken.",
                        "err");
        } else {
            kern::flash(a->meldung, "err");
        }
        return abgewiesen(r, a->conflict);
    }
    const long long id = std::get<long long>(ergebnis);
    // The deposit update opens its own connections, so it runs after the commit.
    const auto kaution = f.get("kaution_auto").empty()
                             ? std::nullopt
                             : kaution::kaution_aktualisieren(id, "berechnet");
    // Empty when the deposit is set by hand, and also when the update returned nothing; the
    // message then names no amount.
    if (kaution)
        kern::flash("Buchung gespeichert. Kaution automatisch berechnet: " +
                        i18n::eur(i18n::Wert(kaution->second)) + ".",
                    "ok");
    else
        kern::flash("Buchung gespeichert.", "ok");
    // Redirecting after the save keeps a reload of the page from posting the form again.
    return web::redirect(web::url_for("buchung", {{"bid", std::to_string(id)}}));
}

}  // namespace

web::Response buchung_neu(web::Request& r) {
    const auto bid = buchungsnummer(r);
    if (r.method == "POST") return speichern(r, bid);

    std::vector<sql::Row> positionen;
    if (bid) positionen = preise::positionen_von(*bid);
    const auto row = bid ? kern::q1("SELECT * FROM bookings WHERE id=?", {*bid}) : std::nullopt;
    // A number without a stored booking shows the prefill here, whereas a POST to it ends in a
    // 404.
    json b = row ? row->to_json() : vorbelegung(r, kern::get_settings());
    return zeigen(std::move(b), form_extras(nullptr, &positionen), false);
}

}  // namespace buchungen
