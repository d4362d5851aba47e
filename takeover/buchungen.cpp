/*
 * Takes the spreadsheet's booking list into the database in one run, guarded by a marker. Guests
 * are cleaned up and merged first, then the stored bookings are read into memory, and each record
 * of the list either completes a matching booking or is inserted as a new one. Every write is
 * mirrored in that memory copy, so later records are matched against the results of earlier ones.
 * Portal placeholders left without bookings are deleted at the end, and the commit comes last,
 * after the marker.
 */
#include "takeover/buchungen.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/import_datei.hpp"
#include "documents/gast_anzeige.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "lib/text/date.hpp"
#include "lib/text/round.hpp"
#include "lib/text/unicode.hpp"
#include "takeover/abgleich.hpp"
#include "takeover/marke.hpp"

namespace uebernahme {

namespace {

// A stored stay as far as the merge needs it, kept current by the run's own writes.
struct Buchung {
    int64_t id = 0, house_id = 0, guest_id = 0;
    std::string anreise, abreise, status, quelle, notizen;
    double pauschale = 0;
    // Empty means not recorded yet; ergaenzen fills these three only in that state.
    std::string anzahlung_bezahlt, rest_bezahlt, nk_erledigt;
};

// Positions are stored instead of pointers because liste grows during the run and may move its
// elements.
struct Bestand {
    std::vector<Buchung> liste;
    std::map<std::pair<int64_t, std::string>, std::vector<size_t>> nach_anreise;
    std::map<int64_t, std::string> gastname;

    void aufnehmen(Buchung b) {
        // The position is taken before the push, so it is the index the new element gets, and b's
        // fields are read before b is moved away.
        nach_anreise[{b.house_id, b.anreise}].push_back(liste.size());
        liste.push_back(std::move(b));
    }
};

Bestand bestand_lesen(sql::Connection& con) {
    Bestand s;
    con.each("SELECT id, name FROM guests", {},
             [&](const sql::Cursor& c) { s.gastname[c.integer(0)] = std::string(c.text(1)); });
    // Ordering by id makes the positions under each arrival ascend, so the searches in buchung
    // meet the lowest id first.
    con.each(
        "SELECT id, house_id, guest_id, anreise, abreise, status, quelle, notizen, pauschale, "
        "anzahlung_bezahlt, rest_bezahlt, nk_erledigt FROM bookings ORDER BY id",
        {}, [&](const sql::Cursor& c) {
            Buchung b;
            b.id = c.integer(0);
            b.house_id = c.integer(1);
            b.guest_id = c.integer(2);
            b.anreise = c.text(3);
            b.abreise = c.text(4);
            b.status = c.text(5);
            b.quelle = c.text(6);
            b.notizen = c.text(7);
            b.pauschale = c.value(8).as_double();
            b.anzahlung_bezahlt = c.text(9);
            b.rest_bezahlt = c.text(10);
            b.nk_erledigt = c.text(11);
            s.aufnehmen(std::move(b));
        });
    return s;
}

// Keeps the JSON type in the database: 50 is bound as an integer, 50.5 as a real number, and
// whatever is neither null, boolean nor number as text.
sql::Value als_wert(const Json& j) {
    if (j.is_null()) return nullptr;
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_number_integer() || j.is_number_unsigned()) return j.get<int64_t>();
    if (j.is_number_float()) return j.get<double>();
    return klartext(j);
}

// Step 7: names without the portal prefix, then placeholders merged into the first guest of
// their key.
void gaeste_zusammenfuehren(sql::Connection& con, Abgleich& a) {
    for (const sql::Row& g : con.query("SELECT id, name FROM guests")) {
        const std::string name = g["name"].str();
        const std::string anzeige = dokumente::gast_anzeige(name);
        if (anzeige != name)
            con.execute("UPDATE guests SET name=? WHERE id=?", {anzeige, g["id"].as_int()});
    }
    // Queried again after the renaming, so that the rows kept in the map carry the cleaned names.
    std::vector<sql::Row> alle = con.query("SELECT * FROM guests");
    // Real guests must come first: the first row of a key becomes the merge target, and a
    // placeholder should find the real guest already in the map.
    merge_ordnung(alle);
    for (sql::Row& g : alle) {
        std::string k = key(g["name"].str());
        const auto it = a.gaeste.find(k);
        if (it == a.gaeste.end()) {
            a.gaeste.emplace(std::move(k), std::move(g));
            continue;
        }
        // Two real guests with the same key both stay; only the first of them is found by key
        // later.
        if (!platzhalter(g)) continue;
        const sql::Row& ziel = it->second;
        const int64_t zid = ziel["id"].as_int();
        // Only the bookings move here. The emptied placeholder row stays until the delete at the
        // end of the run.
        con.execute("UPDATE bookings SET guest_id=? WHERE guest_id=?", {zid, g["id"].as_int()});
        // The target's own contact data wins; a placeholder's value goes only into a blank field.
        for (const char* f : {"email", "telefon"})
            if (!g[f].str().empty() && text::stripped(ziel[f].str()).empty())
                con.execute(std::string("UPDATE guests SET ") + f + "=? WHERE id=?",
                            {g[f].str(), zid});
    }
}

struct Satz {
    std::string haus, key, anreise, abreise, status;
    std::optional<int64_t> personen;
};

// The list's required members, the dates checked as real days.
Satz satz_lesen(const Json& x, size_t i) {
    const std::string wo = "Datei „excel_buchungen.json“, Buchung " + std::to_string(i + 1);
    if (!x.is_object()) throw Fehler(wo + " ist kein JSON-Objekt.");
    Satz s;
    s.haus = klartext(pflicht(x, "haus", wo));
    s.key = klartext(pflicht(x, "key", wo));
    // Only the check matters here; buchung passes the name to gast_id straight from the record.
    pflicht(x, "name", wo);
    s.anreise = klartext(pflicht(x, "anreise", wo));
    s.abreise = klartext(pflicht(x, "abreise", wo));
    s.status = klartext(pflicht(x, "status", wo));
    for (const std::string* d : {&s.anreise, &s.abreise})
        if (!text::Date::parse_iso(*d))
            throw Fehler(wo + ": „" + *d + "“ ist kein Datum (JJJJ-MM-TT).");
    // notiztext and buchung read the amount as a double without another check, so text has to be
    // turned away here with a message naming the record.
    const Json& betrag = feld(x, "betrag");
    if (gesetzt(betrag) && !betrag.is_number()) throw Fehler(wo + ": „betrag“ ist keine Zahl.");
    // values the program itself only ever stores as numbers and ISO dates: text in their
    // place makes the booking's pages fail later
    const Json& anzahlung = feld(x, "anzahlung");
    if (!anzahlung.is_null() && !anzahlung.is_number())
        throw Fehler(wo + ": „anzahlung“ ist keine Zahl.");
    if (gesetzt(feld(x, "personen"))) s.personen = personenzahl(x.at("personen"), wo);
    const Json& gebucht = feld(x, "buchungsdatum");
    if (gesetzt(gebucht)) {
        // Only the first ten characters are checked, so "2024-05-01 14:30" passes as 2024-05-01;
        // einfuegen stores the full text.
        const std::string tag = gebucht.is_string() ? klartext(gebucht).substr(0, 10) : "";
        if (!text::Date::parse_iso(tag))
            throw Fehler(wo + ": „buchungsdatum“ „" + klartext(gebucht) +
                         "“ ist kein Datum (JJJJ-MM-TT).");
    }
    return s;
}

std::string notiztext(const Json& x, const std::string& jetzt) {
    std::string t = "Aus Excel-Liste übernommen (" + jetzt + ")";
    // The number has to stay last on its line, because Aufenthalte reads everything from
    // "Buchungsnr. " to the line end as the number.
    if (gesetzt(feld(x, "nr"))) t += ", Buchungsnr. " + klartext(x.at("nr"));
    for (const auto& [name, label] :
         {std::pair{"portal", "Portal"}, std::pair{"status_excel", "Status lt. Excel"},
          std::pair{"bemerkung", "Bemerkung"}})
        if (gesetzt(feld(x, name))) t += "\n" + std::string(label) + ": " + klartext(x.at(name));
    if (gesetzt(feld(x, "betrag")))
        t += "\nBetrag lt. Excel: " + i18n::fmt_eur(x.at("betrag").get<double>(), "de");
    // The ending "(Excel)" differs from the " aus Excel" that Aufenthalte looks for behind a bill
    // number.
    if (gesetzt(feld(x, "nka")))
        t += "\nNebenkostenabrechnung Nr. " + klartext(x.at("nka")) + " (Excel)";
    if (gesetzt(feld(x, "eigennutzung"))) t += "\nEigennutzung";
    return t;
}

// One complete run, carried out by the constructor; afterwards the object only serves to read the
// two counters.
class Lauf {
  public:
    Lauf(sql::Connection& con, const Json& datei) : con_(con), a_(con) {
        const auto r = con.query_one("SELECT value FROM settings WHERE key='steuer_prozent'");
        const std::string st = r ? (*r)[0].str() : "";
        // An absent or empty tax setting counts as 0 percent, which leaves the amounts undivided
        // in effect.
        steuer_ = i18n::fnum(i18n::Wert(st.empty() ? "0" : st), 0.0);
        heute_ = text::today().iso();
        jetzt_ = i18n::fmt_date(text::today());
        haeuser_ = std::make_unique<HausIndex>(con.query("SELECT * FROM houses ORDER BY id"));
        gaeste_zusammenfuehren(con, a_);
        for (const char* liste : {"gaeste", "buchungen"})
            if (!datei.is_object() || !datei.contains(liste) || !datei.at(liste).is_array())
                throw Fehler("Datei „excel_buchungen.json“: Liste „" + std::string(liste) +
                             "“ fehlt.");
        const Json& gaeste = datei.at("gaeste");
        for (size_t i = 0; i < gaeste.size(); ++i)
            a_.excel_gast[klartext(pflicht(gaeste[i], "key", "Gast " + std::to_string(i + 1)))] =
                gaeste[i];
        const Json& liste = datei.at("buchungen");
        // the records by (key, arrival) for the guest-swap test
        for (const Json& y : liste)
            if (y.is_object() && y.contains("key") && y.contains("anreise"))
                nach_key_[{klartext(y.at("key")), klartext(y.at("anreise"))}].push_back(&y);
        // Must follow the guest merge, which changes guest names and the guest_id of bookings;
        // read earlier, the copy would hold outdated values.
        bestand_ = bestand_lesen(con);
        // Records run in file order against the growing copy: a second active record with the same
        // house, arrival and departure as an inserted one completes that booking instead of adding
        // another.
        for (size_t i = 0; i < liste.size(); ++i) buchung(liste[i], i);
        // Runs after the loop because ergaenzen may have moved the last booking of a placeholder
        // to its real guest.
        con.execute(
            "DELETE FROM guests WHERE (name LIKE 'Micazu-Gast%' OR notizen LIKE "
            "'Aus Micazu-Kalender angelegt%') AND id NOT IN (SELECT guest_id FROM bookings)");
    }

    size_t neu = 0, ergaenzt = 0;

  private:
    sql::Connection& con_;
    Abgleich a_;
    std::unique_ptr<HausIndex> haeuser_;
    double steuer_ = 0;
    std::string heute_, jetzt_;
    Bestand bestand_;
    // The pointers lead into the JSON document given to the constructor, which must stay alive and
    // unchanged while they are used.
    std::map<std::pair<std::string, std::string>, std::vector<const Json*>> nach_key_;

    // The portal put this stay's guest into a house where the list has someone else, and
    // the list has that guest in another house on the same day.
    bool woanders(const Satz& s, const std::string& gkey) const {
        // Example: the portal has guest A in house 1 on 2024-07-06, while the list has B there and
        // A in house 2 that day. Called with B's record and A's key, this finds A's record for
        // house 2 and returns true. Cancelled records do not count.
        const auto it = nach_key_.find({gkey, s.anreise});
        if (it == nach_key_.end()) return false;
        for (const Json* y : it->second)
            if (klartext(feld(*y, "haus")) != s.haus && klartext(feld(*y, "status")) != "storniert")
                return true;
        return false;
    }

    void buchung(const Json& x, size_t i);
    void ergaenzen(Buchung& b, const Json& x, const Satz& s, int64_t gid, bool tauschen,
                   const std::string& notiz, std::optional<double> pauschale);
    void einfuegen(const sql::Row& h, const Json& x, const Satz& s, int64_t gid,
                   const std::string& notiz, std::optional<double> pauschale);
};

// Matches one record in two passes, first by exact period, then by guest among bookings with the
// same house and arrival. The outcome decides between ergaenzen and einfuegen.
void Lauf::buchung(const Json& x, size_t i) {
    const Satz s = satz_lesen(x, i);
    const sql::Row* h = haeuser_->haus_von(s.haus);
    // A record whose house is not found is passed over before any guest is created, and neither
    // counter moves.
    if (!h) return;
    const int64_t gid = a_.gast_id(x.at("name"), s.key);
    // Only a guest just created by gast_id can be missing, since bestand_lesen read all the
    // others. gast_id stores a new row under this key, so at() finds it.
    if (!bestand_.gastname.count(gid)) bestand_.gastname[gid] = a_.gaeste.at(s.key)["name"].str();
    const std::string notiz = notiztext(x, jetzt_);
    std::optional<double> pauschale;
    // Takes the tax out of the amount: 109.00 at 9 percent gives 109 / 1.09 = 100.00.
    if (gesetzt(feld(x, "betrag")))
        pauschale = text::round_half_even(x.at("betrag").get<double>() / (1 + steuer_ / 100), 2);

    const int64_t hid = (*h)["id"].as_int();
    Buchung* treffer = nullptr;
    bool tauschen = false;
    const auto it = bestand_.nach_anreise.find({hid, s.anreise});
    if (it != bestand_.nach_anreise.end()) {
        for (size_t k : it->second) {
            Buchung& b = bestand_.liste[k];
            // An exact period match needs no look at the guest; ergaenzen decides later whether
            // the guest is replaced.
            if (b.abreise == s.abreise && b.status != "storniert") {
                treffer = &b;
                break;
            }
        }
        // A cancelled record skips the looser search, since it must not attach itself to an active
        // booking.
        if (!treffer && s.status != "storniert") {
            for (size_t k : it->second) {
                Buchung& b = bestand_.liste[k];
                if (b.status == "storniert") continue;
                const std::string gkey = key(bestand_.gastname[b.guest_id]);
                // The same guest with another departure still counts as the same stay; ergaenzen
                // leaves the stored departure as it is.
                if (gkey == s.key) {
                    treffer = &b;
                    break;
                }
                // A different guest is accepted only on a portal booking, and only if the list
                // places that guest in another house that day. The flag makes ergaenzen replace
                // the guest.
                if (b.quelle == "micazu" && woanders(s, gkey)) {
                    treffer = &b;
                    tauschen = true;
                    break;
                }
            }
        }
    }
    // Cancelled records are always inserted, even beside an active booking of the same period. The
    // pointer is still valid here, because the list grows only in einfuegen, which does not use
    // it.
    if (treffer && s.status != "storniert")
        ergaenzen(*treffer, x, s, gid, tauschen, notiz, pauschale);
    else
        einfuegen(*h, x, s, gid, notiz, pauschale);
}

// Completes a stored booking from a record. Portal bookings also take over head count, price and
// advance; for the others only notes, guest, payment dates and the bill mark can change.
void Lauf::ergaenzen(Buchung& b, const Json& x, const Satz& s, int64_t gid, bool tauschen,
                     const std::string& notiz, std::optional<double> pauschale) {
    std::vector<std::string> spalten;
    sql::Params werte;
    // Column and value are added together, so the placeholders built below line up with the bound
    // values.
    auto setzen = [&](const char* spalte, sql::Value v) {
        spalten.emplace_back(spalte);
        werte.push_back(std::move(v));
    };
    b.notizen = text::stripped(b.notizen + "\n" + notiz);
    // Set in every case, so the UPDATE has at least one column.
    setzen("notizen", b.notizen);
    const auto g = bestand_.gastname.find(b.guest_id);
    // The guest changes on a swap, for the same key, or when the stored name is a portal
    // placeholder. In other cases the stored guest stays, even if the list names someone else.
    if (tauschen || (g != bestand_.gastname.end() &&
                     (key(g->second) == s.key || g->second.rfind("Micazu-Gast", 0) == 0))) {
        b.guest_id = gid;
        setzen("guest_id", gid);
    }
    const bool portal = b.quelle == "micazu";
    if (portal && s.personen) setzen("erwachsene", *s.personen);
    // A flat price already stored is kept. Otherwise the list's amount becomes the whole price, so
    // final cleaning and daily flat rate are cleared with it and not charged on top.
    if (portal && pauschale && b.pauschale == 0) {
        b.pauschale = *pauschale;
        setzen("pauschale", *pauschale);
        setzen("endreinigung", 0);
        setzen("tagespauschale", nullptr);
    }
    // satz_lesen let only null or a number through, so a number is bound here.
    if (portal && !feld(x, "anzahlung").is_null()) setzen("anzahlung", als_wert(x.at("anzahlung")));
    // Noted in b as well, so a later record that hits the same booking finds the field filled and
    // leaves it alone.
    if (gesetzt(feld(x, "anz_bez")) && b.anzahlung_bezahlt.empty()) {
        b.anzahlung_bezahlt = klartext(x.at("anz_bez"));
        setzen("anzahlung_bezahlt", b.anzahlung_bezahlt);
    }
    if (gesetzt(feld(x, "rest_bez")) && b.rest_bezahlt.empty()) {
        b.rest_bezahlt = klartext(x.at("rest_bez"));
        setzen("rest_bezahlt", b.rest_bezahlt);
    }
    if (gesetzt(feld(x, "nka")) && b.nk_erledigt.empty()) {
        // The record gives a bill number but no settlement date, so the departure day marks the
        // utility bill as settled.
        b.nk_erledigt = s.abreise;
        setzen("nk_erledigt", s.abreise);
    }
    std::string sql = "UPDATE bookings SET ";
    for (size_t k = 0; k < spalten.size(); ++k) sql += (k ? ", " : "") + spalten[k] + "=?";
    // The id goes in last, matching the question mark of the WHERE clause behind all the column
    // ones.
    werte.push_back(b.id);
    con_.execute(sql + " WHERE id=?", werte);
    ++ergaenzt;
}

void Lauf::einfuegen(const sql::Row& h, const Json& x, const Satz& s, int64_t gid,
                     const std::string& notiz, std::optional<double> pauschale) {
    // ISO dates compare as text in calendar order; a departure today still counts as future.
    const bool zukunft = s.abreise >= heute_;
    const bool ohne_preis = gesetzt(feld(x, "eigennutzung")) || (!pauschale && !zukunft);
    // Four cases: an amount is stored as flat price with nightly price and cleaning at 0; own use
    // gets 0 as well; a past stay without an amount also gets 0; a future stay without an amount,
    // unless own use, takes the house's standard prices and a note asking for a check.
    const bool kein_preis = ohne_preis || pauschale.has_value();
    auto oder_null = [&](const char* name) -> sql::Value {
        return gesetzt(feld(x, name)) ? sql::Value(klartext(x.at(name))) : sql::Value();
    };
    std::string notizen = notiz;
    if (!kein_preis) notizen += "\nKein Betrag in Excel – Standardpreise des Hauses, bitte prüfen.";
    // Missing details get fixed values: two adults, no children, no advance, and the arrival day
    // as creation date. The house's meter prices and free allowances are copied into the booking.
    const int64_t id = con_.execute(
        "INSERT INTO bookings(house_id, guest_id, anreise, abreise, erwachsene, kinder, status, "
        "preis_nacht, endreinigung, kurtaxe, anzahlung, notizen, erstellt, strom_preis, "
        "wasser_preis, strom_frei, wasser_frei, quelle, pauschale, anzahlung_bezahlt, "
        "rest_bezahlt, nk_erledigt) VALUES(?,?,?,?,?,0,?,?,?,0,?,?,?,?,?,?,?,'excel',?,?,?,?)",
        {h["id"].as_int(), gid, s.anreise, s.abreise, sql::Value(s.personen.value_or(2)), s.status,
         kein_preis ? sql::Value(0) : h["preis_nacht"],
         kein_preis ? sql::Value(0) : h["endreinigung"],
         gesetzt(feld(x, "anzahlung")) ? als_wert(x.at("anzahlung")) : sql::Value(0), notizen,
         gesetzt(feld(x, "buchungsdatum")) ? klartext(x.at("buchungsdatum")) : s.anreise,
         h["strom_preis"], h["wasser_preis"], h["strom_frei"], h["wasser_frei"],
         sql::Value(pauschale), oder_null("anz_bez"), oder_null("rest_bez"),
         gesetzt(feld(x, "nka")) ? sql::Value(s.abreise) : sql::Value()});
    // Mirrors the inserted row for the records still to come. With the source "excel", the
    // portal-only steps of ergaenzen do not apply to it.
    Buchung b;
    b.id = id;
    b.house_id = h["id"].as_int();
    b.guest_id = gid;
    b.anreise = s.anreise;
    b.abreise = s.abreise;
    b.status = s.status;
    b.quelle = "excel";
    b.notizen = notizen;
    b.pauschale = pauschale.value_or(0);
    if (gesetzt(feld(x, "anz_bez"))) b.anzahlung_bezahlt = klartext(x.at("anz_bez"));
    if (gesetzt(feld(x, "rest_bez"))) b.rest_bezahlt = klartext(x.at("rest_bez"));
    if (gesetzt(feld(x, "nka"))) b.nk_erledigt = s.abreise;
    bestand_.aufnehmen(std::move(b));
    ++neu;
}

}  // namespace

// Runs the takeover at most once per database. A missing file returns without setting the marker,
// so the import still happens when the file is there on a later call.
void excel_buchungen_import() {
    const std::filesystem::path datei = kern::EXCEL_IMPORT_DATEI();
    if (!datei_da(datei)) return;
    sql::Connection con = kern::db();
    // Checked before the file is parsed, so after a finished import the file's content no longer
    // matters.
    if (marke_gesetzt(con, "excel_buchungen_import")) return;
    const Json j = json_lesen(datei);
    // An unusable record throws out of this constructor, and neither the marker nor the commit
    // below is reached.
    const Lauf lauf(con, j);
    marke_setzen(con, "excel_buchungen_import",
                 text::today().iso() + ": " + std::to_string(lauf.neu) + " neu, " +
                     std::to_string(lauf.ergaenzt) + " ergänzt");
    // Marker and imported rows are committed together, so the marker is not stored without the
    // data it stands for.
    con.commit();
}

}  // namespace uebernahme
