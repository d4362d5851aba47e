// The setup assistant. The setup marker is written last, so an interrupted save leaves setup
// unfinished.
#include "setup/assistent.hpp"
#include "core/geheimnisse.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "calendar_feeds/oeffentlich.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"
#include "pricing/saison.hpp"
#include "setup/beispieldaten.hpp"
#include "setup/einrichtung.hpp"
#include "setup/zeilen.hpp"

namespace einrichtung {

using json = nlohmann::ordered_json;

namespace {

// assistent_kontext blanks these keys in the copy of the settings it hands to the template, so the
// form does not show the stored values.
const char* const ZUGANGSDATEN[] = {"smtp_passwort", "gast_passwort", "ngrok_token"};

// Starts with one empty piece, so the result has at least one element even for empty text;
// neighbouring separators give empty pieces, as "a\n\nb" gives "a", "", "b".
std::vector<std::string> teilen(const std::string& s, char trenner) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == trenner)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Every "Tel." removed in one pass from left to right, then stripped.
std::string ohne_tel(std::string_view z) {
    std::string out;
    for (size_t a = 0;;) {
        const size_t p = z.find("Tel.", a);
        // The search goes on behind each hit in the original text, so a "Tel." formed by joining
        // the remains stays: "TTel.el. 5" gives "Tel. 5".
        out += z.substr(a, p == std::string_view::npos ? p : p - a);
        if (p == std::string_view::npos) break;
        a = p + 4;
    }
    return std::string(text::strip(out));
}

// Accepts only "#" with six hex digits; short forms such as "#fff" fail, and haus_speichern then
// takes a colour from FARBEN.
bool ist_farbe(std::string_view f) {
    if (f.size() != 7 || f[0] != '#') return false;
    for (char c : f.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The landlord name from the default settings, by which assistent_kontext recognises an
// installation nobody has filled in yet; empty when there is no such default.
std::string platzhalter_name() {
    for (const auto& [k, v] : kern::DEFAULT_SETTINGS)
        if (k == "vermieter_name") return v;
    return "";
}

// Values to store in order of collection; a later value of a key replaces the earlier one.
struct Werte {
    std::vector<std::pair<std::string, std::string>> liste;
    // A replaced value keeps the position of its key's first entry, so each key stands in the list
    // once.
    void setzen(const std::string& k, std::string v) {
        for (auto& [key, wert] : liste)
            if (key == k) {
                wert = std::move(v);
                return;
            }
        liste.emplace_back(k, std::move(v));
    }
    // The pointer leads into the list: appending or removing an entry can invalidate it, so use it
    // before the next change.
    const std::string* finden(std::string_view k) const {
        for (const auto& [key, wert] : liste)
            if (key == k) return &wert;
        return nullptr;
    }
    void entfernen(std::string_view k) {
        std::erase_if(liste, [&](const auto& kv) { return kv.first == k; });
    }
};

// Text fields come first and the composed or derived settings after them, so those win on a shared
// key. A text field missing from the form is not collected, which leaves its stored setting alone.
Werte einstellungen_sammeln(const web::MultiDict& f) {
    Werte w;
    for (const std::string& k : TEXT_FELDER)
        if (const std::string* v = f.find(k)) w.setzen(k, std::string(text::strip(*v)));
    w.setzen("vermieter_adresse",
             zeilen_verbinden({f.get("strasse"), f.get("ort"), f.get("land")}));
    const std::string telefon(text::stripped(f.get("telefon")));
    // The "Tel. " put in front here is taken off again by ohne_tel when the form is filled, so
    // repeated saves do not pile it up. An empty number adds no bare prefix.
    w.setzen("vermieter_kontakt",
             zeilen_verbinden({f.get("email"), telefon.empty() ? "" : "Tel. " + telefon}));
    std::vector<std::optional<std::string>> bank;
    for (std::string& z : bank_zeilen(f)) bank.emplace_back(std::move(z));
    bank.emplace_back(f.get("kontoinhaber_zeile"));
    w.setzen("bank", zeilen_verbinden(bank));
    // Browsers leave an unticked box out of the form, so a missing field has to be written as
    // empty; skipping it would keep the box ticked for good.
    for (const std::string& k : HAKEN) w.setzen(k, f.get(k).empty() ? "" : "1");
    const std::string* pw = w.finden("gast_passwort");
    // The form shows this field blank even when a password is stored, so blank means unchanged:
    // the key is dropped and the stored row survives.
    if (!pw || pw->empty())
        w.entfernen("gast_passwort");
    else
        w.setzen("gast_passwort", geheimnisse::passwort_schuetzen(*pw));
    // The backup switch follows the folder: "1" when one is given, empty when the field was sent
    // blank. Without the field nothing is derived here.
    if (const std::string* b = w.finden("backup_ordner"))
        w.setzen("backup_aktiv", b->empty() ? "" : "1");
    return w;
}

// Writes form block `i`, counted from 0, to house `id`, or to a new house when there is none.
// Block 0 reads "neu0_name" and falls back to "Ferienhaus 1". It runs several statements and
// relies on the caller's transaction to keep them together.
void haus_speichern(int i, std::optional<int64_t> id, const web::MultiDict& f) {
    const std::string p = "neu" + std::to_string(i) + "_";
    std::string name(text::stripped(f.get(p + "name")));
    if (name.empty()) name = "Ferienhaus " + std::to_string(i + 1);
    std::string farbe = f.get(p + "farbe");
    if (!ist_farbe(farbe)) farbe = FARBEN[static_cast<size_t>(i) % FARBEN.size()];
    const auto zahl = [&](const char* s) { return i18n::fnum(f.get(p + s), 0.0); };
    const double preis_nacht = zahl("preis_nacht");
    // The order must match the placeholders of both statements below; the UPDATE takes the id as
    // one more value at the end.
    const sql::Params werte = {name,
                               text::stripped(f.get(p + "adresse")),
                               preis_nacht,
                               zahl("endreinigung"),
                               zahl("strom_preis"),
                               zahl("wasser_preis"),
                               zahl("strom_frei"),
                               zahl("wasser_frei"),
                               farbe};
    int64_t hid;
    if (id) {
        sql::Params mit_id = werte;
        mit_id.push_back(*id);
        kern::ex(
            "UPDATE houses SET name=?, adresse=?, preis_nacht=?, endreinigung=?, strom_preis=?, "
            "wasser_preis=?, strom_frei=?, wasser_frei=?, farbe=? WHERE id=?",
            mit_id);
        hid = *id;
    } else {
        // The result of the INSERT is the new house's id, which the updates below need. kurtaxe is
        // set to 0 only for a new house; the UPDATE branch leaves it as it is.
        hid = kern::ex(
            "INSERT INTO houses(name, adresse, preis_nacht, endreinigung, strom_preis, "
            "wasser_preis, strom_frei, wasser_frei, farbe, kurtaxe) VALUES(?,?,?,?,?,?,?,?,?,0)",
            werte);
    }
    std::string art = f.get(p + "langzeit_art");
    if (art != "tag" && art != "monat" && art != "rabatt") art = "tag";
    const std::optional<double> wert = i18n::betrag_zahl(f.get(p + "langzeit_wert"));
    // langzeit_preis is derived from the kind, the value and the nightly price, so it is worked
    // out again whenever these are saved.
    kern::ex("UPDATE houses SET langzeit_art=?, langzeit_wert=?, langzeit_preis=? WHERE id=?",
             {art, wert, preise::langzeit_wirksam(art, wert, preis_nacht), hid});
    // Written only when the form carries the field; a field sent blank does clear the stored
    // address.
    if (const std::string* url = f.find(p + "ical_import_url"))
        kern::ex("UPDATE houses SET ical_import_url=? WHERE id=?", {text::strip(*url), hid});
    kern::ex(
        "UPDATE houses SET strom_einkauf=?, wasser_einkauf=? WHERE id=?",
        {i18n::fnum(f.get(p + "strom_einkauf")), i18n::fnum(f.get(p + "wasser_einkauf")), hid});
}

// Deletes the house unless it has bookings; its name when it stays.
std::optional<std::string> ueberzaehlig(int64_t id) {
    // Bookings of every status count, since the query does not filter by it.
    const auto n = kern::q1("SELECT COUNT(*) c FROM bookings WHERE house_id=?", {id});
    if (n && (*n)[0].as_int() > 0) {
        const auto h = kern::q1("SELECT name FROM houses WHERE id=?", {id});
        return h ? (*h)[0].str() : std::string();
    }
    kern::ex("DELETE FROM houses WHERE id=?", {id});
    return std::nullopt;
}

// Settings and houses in one transaction: the house ids and the booking check stay true
// until the writes that rely on them, and the save costs one commit instead of about ninety.
// Gives the names of surplus houses that stay.
std::string einstellungen_und_haeuser(const web::MultiDict& f) {
    return kern::transaktion([&](sql::Connection& con) {
        // The kern calls below name no connection, so the binding has to stand before the first of
        // them.
        kern::Bindung bindung(con);
        for (const auto& [k, v] : einstellungen_sammeln(f).liste)
            kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {k, v});
        const int n = anzahl_haeuser(f.get("anzahl_haeuser"));
        std::vector<int64_t> ids;
        // Read once before any insert and in id order, the order in which the form gets its
        // houses, so block i meets the i-th house. With ids 3, 5, 9 and n = 2, blocks 0 and 1
        // update 3 and 5, and 9 is surplus; with n = 4, block 3 inserts a new house.
        for (const sql::Row& r : kern::q("SELECT id FROM houses ORDER BY id"))
            ids.push_back(r[0].as_int());
        for (int i = 0; i < n; ++i)
            haus_speichern(
                i, static_cast<size_t>(i) < ids.size() ? std::optional(ids[i]) : std::nullopt, f);
        std::string geblieben;
        // n is at least 1, so the first house is never up for deletion.
        for (size_t i = static_cast<size_t>(n); i < ids.size(); ++i)
            if (const auto name = ueberzaehlig(ids[i]))
                geblieben += (geblieben.empty() ? "" : ", ") + *name;
        return geblieben;
    });
}

// Checks the name before anything is written, then saves settings and houses, adds sample data if
// asked, sets the marker and reloads what depends on the settings.
web::Response speichern(web::Request& req) {
    const web::MultiDict& f = req.form;
    const std::string vermieter(text::stripped(f.get("vermieter_name")));
    if (vermieter.empty()) {
        kern::flash("Bitte mindestens den Namen des Vermieters eintragen.", "err");
        return web::redirect(web::url_for("einrichtung"));
    }
    const std::string geblieben = einstellungen_und_haeuser(f);
    if (!geblieben.empty())
        kern::flash("Nicht entfernt, weil dort schon Buchungen sind: " + geblieben, "err");

    if (!f.get("beispieldaten").empty()) {
        // Runs after the settings are saved and outside their transaction: a failure reported as a
        // std::exception costs only the sample data, and setup still finishes.
        try {
            beispieldaten::anlegen(kern::A, true);
        } catch (const std::exception& e) {
            kern::flash("Beispieldaten konnten nicht angelegt werden: " + std::string(e.what()),
                        "err");
        }
    }

    // assistent_kontext only tests whether this value is empty, so a later save merely replaces
    // the date.
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('einrichtung_fertig',?)",
             {text::today().iso()});
    try {
        // Both steps share one try, so when loading the texts throws, the calendar files are not
        // written either. The calendar hook is optional.
        i18n::texte_laden();
        if (kern::A.kalender_dateien_schreiben) kern::A.kalender_dateien_schreiben();
    } catch (...) {
        // the page still works with the previous texts and files
    }
    kern::flash("Fertig eingerichtet – willkommen, " + vermieter +
                    "! Alle Werte können Sie jederzeit unter „Einstellungen“ ändern.",
                "ok");
    return web::redirect(web::url_for("index"));
}

}  // namespace

// Takes the composed settings apart into single form fields, the reverse of einstellungen_sammeln.
// It works on copies and stores nothing.
json assistent_kontext(const kern::Einstellungen& s, const kern::Rows& houses, const json& kal) {
    json sj = json::object();
    for (const auto& [k, v] : s) sj[k] = v;
    for (const char* k : ZUGANGSDATEN) sj[k] = "";

    std::vector<std::string> adresse = teilen(kern::einstellung(s, "vermieter_adresse"), '\n');
    const std::vector<std::string> kontakt =
        kontakt_zeilen(kern::einstellung(s, "vermieter_kontakt"));
    std::string telefon = telefon_zeile(kontakt);
    std::string email = mail_zeile(kontakt);
    json bank = json::object();
    for (const std::string& z : teilen(kern::einstellung(s, "bank"), '\n')) {
        // Splits at the first colon only, so a value may hold more of them: "IBAN: X: Y" gives
        // "iban" with "X: Y". Lines without a colon are skipped, and a repeated label keeps its
        // last value.
        const size_t p = z.find(':');
        if (p == std::string::npos) continue;
        bank[text::to_lower(text::strip(std::string_view(z).substr(0, p)))] =
            std::string(text::strip(std::string_view(z).substr(p + 1)));
    }
    const bool neu = kern::einstellung(s, "einrichtung_fertig").empty();
    // Only an unfinished setup counts, so a landlord who really bears the default name sees the
    // saved data again afterwards.
    const bool platzhalter = neu && kern::einstellung(s, "vermieter_name") == platzhalter_name();
    if (platzhalter) {
        adresse = {"", ""};
        telefon.clear();
        email.clear();
        bank = json::object();
    }
    // A suggestion for the form only; a choice already stored is not overridden.
    if (neu && kern::einstellung(s, "kalender_dienst").empty())
        sj["kalender_dienst"] = kalender_vorschlag(kal);

    std::string ort;
    // All lines after the street go into one field: "Weg 1", "12345 Ort", "Land" gives "12345 Ort
    // Land".
    for (size_t i = 1; i < adresse.size(); ++i) ort += (i > 1 ? " " : "") + adresse[i];

    json hs = json::array();
    for (const sql::Row& h : houses) hs.push_back(h.to_json());
    json ctx = {{"s", std::move(sj)}, {"houses", std::move(hs)}};
    // Copied after "s" and "houses" and before the keys below: an entry of `kal` would replace the
    // first two if it had their name, while the later ones replace it.
    for (const auto& [k, v] : kal.items()) ctx[k] = v;
    ctx["farben"] = FARBEN;
    ctx["max_haeuser"] = MAX_HAEUSER;
    ctx["strasse"] = adresse.empty() ? "" : adresse[0];
    ctx["ort"] = ort;
    ctx["telefon"] = ohne_tel(telefon);
    ctx["email"] = std::string(text::strip(email));
    ctx["bank"] = std::move(bank);
    ctx["neu"] = neu;
    ctx["beispiel_moeglich"] = true;
    // the name field of a new installation starts empty rather than with the placeholder
    ctx["name_leer"] = platzhalter;
    return ctx;
}

// Reads the whole field or falls back to 1: "+3" gives 3, while "", "0", "-3" and "2 x" give 1.
// Larger numbers end at MAX_HAEUSER.
int anzahl_haeuser(std::string_view feld) {
    std::string_view t = text::strip(feld);
    bool minus = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        minus = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return 1;
    long long n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 1;
        // Capping at each digit keeps n * 10 within long long however many digits are typed.
        n = std::min<long long>(n * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    if (minus) return 1;
    return static_cast<int>(std::clamp<long long>(n, 1, MAX_HAEUSER));
}

web::Response einrichtung(web::Request& req) {
    if (req.method == "POST") return speichern(req);
    // The houses must come in id order here too, because saving matches form blocks to houses by
    // position.
    const json ctx =
        assistent_kontext(kern::get_settings(), kern::q("SELECT * FROM houses ORDER BY id"),
                          kalender_feeds::kalender_infos());
    jinja::Context c;
    for (const auto& [k, v] : ctx.items()) c[k] = v;
    return web::render_template("einrichtung.html", c);
}

}  // namespace einrichtung
