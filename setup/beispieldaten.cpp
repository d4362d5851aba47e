/*
 * Writes the sample records in dependency order: settings and houses, then guests, then bookings
 * that need the ids of both, then price positions and documents that need booking ids. The
 * constant tables refer to each other by index, and the id vectors filled in `anlegen` turn those
 * indexes into database ids. Stays are given as day offsets, so the sample lies around the current
 * date whenever it is made. Writes through `kern::ex` in `anlegen` itself must succeed and end the
 * run by throwing, while those inside `nebenbei` may fail without notice.
 */
#include "setup/beispieldaten.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "documents/dokumente.hpp"
#include "language/texte.hpp"
#include "lib/text/date.hpp"
#include "setup/bilder.hpp"

namespace beispieldaten {

namespace {

using std::nullopt;
using Tag = std::optional<int>;
using Stand = std::optional<double>;

// Readings follow on within a house: the first stay in H1 ends at 10530 and 418.9, which is where
// the next H1 stay with readings begins. That stay is still running, so its end readings are
// absent.
struct Zaehler {
    Stand strom_start, strom_ende, wasser_start, wasser_ende;
};

// Days count from today, negative ones in the past: arrival -6 with departure 8 is a stay in
// progress.
struct Buchung {
    int haus;  // 0: H1, 1: H2
    int gast;  // index in GAESTE
    int anreise, abreise, erwachsene, kinder;
    std::string_view status, notizen;
    Tag anzahlung_bezahlt, rest_bezahlt, nk_erledigt;
    std::optional<Zaehler> zaehler;
    std::string_view flug_an, zeit_an;
    std::optional<double> tagespauschale;
};

// `PLAN` and the price positions pick entries by index, so inserting or moving a row here shifts
// what they refer to. No two stays of the same house overlap; a new row has to fit between the
// others.
const std::array<Buchung, 8> BUCHUNGEN = {{
    {0, 0, -75, -61, 2, 0, "bestaetigt", "Stammgast", -120, -80, -55,
     Zaehler{10250, 10530, 412.3, 418.9}, "", "", nullopt},
    {1, 1, -50, -36, 2, 1, "bestaetigt", "", -100, -64, -30, Zaehler{5120, 5310, 201.0, 205.1}, "",
     "", nullopt},
    {0, 3, -6, 8, 4, 0, "bestaetigt", "Late Check-out gewünscht", -60, -20, nullopt,
     Zaehler{10530, nullopt, 418.9, nullopt}, "", "", nullopt},
    {1, 4, 12, 26, 2, 0, "bestaetigt", "", -10, nullopt, nullopt, nullopt, "UA 1234", "14:35",
     nullopt},
    {0, 5, 35, 49, 2, 0, "bestaetigt", "", nullopt, nullopt, nullopt, nullopt, "", "", nullopt},
    {1, 2, 60, 74, 2, 2, "angebot", "Anfrage über Website", nullopt, nullopt, nullopt, nullopt, "",
     "", nullopt},
    {0, 6, 90, 150, 2, 0, "bestaetigt", "Langzeitgast", -3, nullopt, nullopt, nullopt, "", "",
     70.0},
    {1, 7, 40, 47, 3, 0, "storniert", "Storniert wegen Krankheit", nullopt, nullopt, nullopt,
     nullopt, "", "", nullopt},
}};

// Booking (index in BUCHUNGEN) and document kind, in the order they are made.
const std::array<std::pair<int, std::string_view>, 14> PLAN = {{
    {0, "angebot"},
    {0, "rechnung"},
    {0, "nebenkosten"},
    {0, "gesamt"},
    {1, "angebot"},
    {1, "rechnung"},
    {1, "nebenkosten"},
    {1, "gesamt"},
    {2, "angebot"},
    {2, "rechnung"},
    {3, "angebot"},
    {3, "rechnung"},
    {5, "angebot"},
    {6, "angebot"},
}};

// Today plus `tage` days, ISO.
std::string _d(int tage) {
    return text::today().plus_days(tage).iso();
}

// A step the sample can do without: its failure costs only what it would have written.
template <class F>
void nebenbei(F&& f) {
    // Catches everything, even what is no std::exception, and reports nothing, so a step whose
    // result is needed later must not run in here.
    try {
        f();
    } catch (...) {
    }
}

// Table and column names are this file's own constants, never input.
void spalte(std::string_view tabelle, std::string_view spalte, int64_t id, sql::Value wert) {
    // One UPDATE per column, so a column that can't be written costs neither the row nor the other
    // columns. Names are joined into the text because SQL placeholders can stand only for values.
    nebenbei([&] {
        kern::ex("UPDATE " + std::string(tabelle) + " SET " + std::string(spalte) + "=? WHERE id=?",
                 {std::move(wert), id});
    });
}

// Tests whether a day is present, not its value: offset 0 gives today's date, a missing day gives
// empty text and not NULL.
sql::Value tag_oder_leer(Tag t) {
    return t ? _d(*t) : std::string();
}

}  // namespace

bool anlegen(kern::Kern& A, bool nur_buchungen) {
    // COUNT(*) yields a row even for an empty table, so the result is used without a check. The
    // test must stay ahead of the first write.
    if (kern::q1("SELECT COUNT(*) FROM bookings")->operator[](0).as_int() != 0) return false;

    const auto einstellung = [](std::string_view k, std::string_view v) {
        kern::ex("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {k, v});
    };
    if (!nur_buchungen) {
        for (const auto& [k, v] : VERMIETER) einstellung(k, v);
        einstellung("einrichtung_fertig", "Beispieldaten");
    }

    // Sorted by id, so place 0 becomes H1 and place 1 becomes H2 for the bookings.
    std::vector<int64_t> hids;
    for (const auto& r : kern::q("SELECT id FROM houses ORDER BY id"))
        hids.push_back(r[0].as_int());

    if (!nur_buchungen) {
        // Existing houses are overwritten in place and missing ones added. With a single house of
        // id 4, n=0 updates 4 and n=1 inserts a second house and appends its id, so `hids` holds
        // at least two entries afterwards. A third house keeps its data.
        for (size_t n = 0; n < HAEUSER.size(); ++n) {
            const Haus& h = HAEUSER[n];
            if (n < hids.size())
                kern::ex(
                    "UPDATE houses SET name=?, preis_nacht=?, endreinigung=?, strom_preis=?, "
                    "wasser_preis=?, ical_import_url='' WHERE id=?",
                    {h.name, h.preis_nacht, h.endreinigung, h.strom_preis, h.wasser_preis,
                     hids[n]});
            else
                hids.push_back(kern::ex(
                    "INSERT INTO houses(name, preis_nacht, endreinigung, strom_preis, "
                    "wasser_preis, kurtaxe) VALUES(?, ?, ?, ?, ?, 0)",
                    {h.name, h.preis_nacht, h.endreinigung, h.strom_preis, h.wasser_preis}));
        }
        // Runs after the loop because the picture files are named after the house ids.
        nebenbei([&] { wasserzeichen_bilder(A, hids); });
    }

    // Filled in the order of GAESTE, so gids[b.gast] is the id of the guest a booking names.
    std::vector<int64_t> gids;
    for (const Gast& g : GAESTE) {
        const int64_t gid = kern::ex(
            "INSERT INTO guests(name, email, telefon, strasse, plz, ort, land, notizen) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, '')",
            {g.name, g.email, g.telefon, g.strasse, g.plz, g.ort, g.land});
        spalte("guests", "sprache", gid, g.sprache);
        spalte("guests", "anrede", gid, g.anrede);
        gids.push_back(gid);
    }

    // Reached only with `nur_buchungen`, since the loop over HAEUSER otherwise leaves two ids.
    if (hids.empty()) throw Fehler("Es gibt kein Haus für die Beispielbuchungen.");
    // With a single house both places name it. The stays then still don't overlap, apart from the
    // cancelled one (days 40 to 47), which falls within days 35 to 49.
    const std::array<int64_t, 2> haus = {hids[0], hids.size() > 1 ? hids[1] : hids[0]};

    std::vector<int64_t> bids;
    for (const Buchung& b : BUCHUNGEN) {
        // Prices come from the stored row and not from HAEUSER, because with `nur_buchungen` these
        // are the houses already in the database, with prices of their own.
        const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {haus[b.haus]});
        if (!h) throw Fehler("Das Haus der Beispielbuchungen fehlt.");
        // The creation day is 30 days before the arrival or before today, whichever is earlier:
        // arrival -75 gives -105, arrival 35 gives -30.
        const int64_t bid = kern::ex(
            "INSERT INTO bookings(house_id, guest_id, anreise, abreise, erwachsene, kinder, "
            "status, preis_nacht, endreinigung, kurtaxe, anzahlung, notizen, erstellt, "
            "strom_preis, wasser_preis, strom_frei, wasser_frei) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 400, ?, ?, ?, ?, 0, 0)",
            {haus[b.haus], gids[b.gast], _d(b.anreise), _d(b.abreise), b.erwachsene, b.kinder,
             b.status, (*h)["preis_nacht"], (*h)["endreinigung"], b.notizen,
             _d(std::min(b.anreise, 0) - 30) + "T10:00:00", (*h)["strom_preis"],
             (*h)["wasser_preis"]});
        spalte("bookings", "anzahlung_bezahlt", bid, tag_oder_leer(b.anzahlung_bezahlt));
        spalte("bookings", "rest_bezahlt", bid, tag_oder_leer(b.rest_bezahlt));
        spalte("bookings", "nk_erledigt", bid, tag_oder_leer(b.nk_erledigt));
        spalte("bookings", "quelle", bid, "manuell");
        if (b.zaehler) {
            spalte("bookings", "strom_start", bid, b.zaehler->strom_start);
            spalte("bookings", "strom_ende", bid, b.zaehler->strom_ende);
            spalte("bookings", "wasser_start", bid, b.zaehler->wasser_start);
            spalte("bookings", "wasser_ende", bid, b.zaehler->wasser_ende);
        }
        if (!b.flug_an.empty()) {
            spalte("bookings", "flug_an", bid, b.flug_an);
            spalte("bookings", "zeit_an", bid, b.zeit_an);
        }
        if (b.tagespauschale) spalte("bookings", "tagespauschale", bid, *b.tagespauschale);
        // Same order as BUCHUNGEN; the positions and `PLAN` below rely on it.
        bids.push_back(bid);
    }

    // Both positions are stored before the documents are made, so they are already in place when
    // `PLAN` reaches bookings 0 and 2.
    kern::ex(
        "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
        "VALUES(?, 'rabatt_prozent', 'Stammgastrabatt', 1, 5, 0)",
        {bids[0]});
    kern::ex(
        "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) "
        "VALUES(?, 'zuschlag', 'Babybett', 1, 25, 1)",
        {bids[2]});

    // a refused document leaves only a gap in the set
    for (const auto& [b, art] : PLAN) nebenbei([&] { dokumente::dokument_neu(bids[b], art); });

    // Comes after the last step that must succeed, so a run that threw earlier leaves this entry
    // unwritten.
    einstellung("beispieldaten", _d(0));

    // The two steps share one guard: if loading the texts throws, the calendar files are not
    // written either. The calendar hook may be unset, hence the test.
    nebenbei([&] {
        i18n::texte_laden();
        if (A.kalender_dateien_schreiben) A.kalender_dateien_schreiben();
    });
    return true;
}

}  // namespace beispieldaten
