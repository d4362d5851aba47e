// POST /einstellungen: the settings keys, the houses with their seasons, pictures and
// colours, the terms PDFs, then what a changed calendar folder or tunnel setting needs.
#include <charconv>
#include <filesystem>
#include <map>
#include <set>

#include "calendar_feeds/kalender_dateien.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "pricing/saison.hpp"
#include "setup/dateien.hpp"
#include "setup/einrichtung.hpp"
#include "setup/saisons.hpp"
#include "setup/seite.hpp"
#include "setup/zugang.hpp"

namespace einrichtung {

namespace fs = std::filesystem;

namespace {

// The calendar token and the markers of one-time steps or of other pages' memory.
const std::set<std::string, std::less<>> NIE_VON_DER_SEITE = {
    "ical_token",          "mail_letzter_versand",
    "fristen_ab",          "vorgaben_excel",
    "kurtaxe_umgestellt",  "wasserzeichen_vorgabe",
    "kontakt_umgestellt",  "gebucht_dok_abgeglichen",
    "einrichtung_fertig",  "excel_buchungen_import",
    "nk_excel_import",     "nk_personen_korrigiert",
    "kaution_angepasst",   "housekeeping_email",
    "housekeeping_sprache"};

// A browser posts nothing for an unticked box: a flag is written only with its section.
const std::map<std::string, std::string, std::less<>> MARKER = {
    {"steuer_auf_zusatzpersonen", "steuer_prozent"},
    {"kaution_auto", "kaution_feld"},
    {"backup_aktiv", "backup_feld"},
    {"mail_aktiv", "mail_aktiv_feld"},
    {"tunnel_aktiv", "ngrok_domain"}};

const char* const DOKUMENTARTEN[] = {"angebot", "rechnung", "nebenkosten", "gesamt"};

void setzen(std::string_view k, std::string_view v) {
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {k, v});
}

void schluessel_speichern(const web::MultiDict& f) {
    kern::transaktion([&](sql::Connection& con) {
        kern::Bindung bindung(con);
        for (const auto& [k, standard] : kern::DEFAULT_SETTINGS) {
            (void)standard;
            if (NIE_VON_DER_SEITE.count(k)) continue;
            if (const auto m = MARKER.find(k); m != MARKER.end() && f.contains(m->second)) {
                setzen(k, f.get(k).empty() ? "" : "1");
                continue;
            }
            if (ist_zugang(k)) {
                const std::string* roh = f.find(k);
                // the page never shows a stored one: an empty field keeps it, the box beside
                // the field removes it; a value typed anew wins over the box
                if (!roh || text::strip(*roh).empty()) {
                    if (!f.get(std::string(k) + "_entfernen").empty()) setzen(k, "");
                    continue;
                }
                zugang_speichern(k, k == "ngrok_token" ? tunnel::token_norm(*roh)
                                                       : std::string(text::strip(*roh)));
                continue;
            }
            if (const std::string* v = f.find(k)) setzen(k, text::strip(*v));
        }
    });
}

std::optional<double> zahl_oder_nichts(const web::MultiDict& f, const std::string& feld) {
    return i18n::fnum(f.get(feld));
}

void haus_speichern(int64_t id, const web::Request& req) {
    const web::MultiDict& f = req.form;
    const std::string p = "h" + std::to_string(id) + "_";
    const auto zahl = [&](const char* suffix) { return i18n::fnum(f.get(p + suffix), 0.0); };
    kern::transaktion([&](sql::Connection& con) {
        std::string name(text::stripped(f.get(p + "name")));
        if (name.empty()) name = "Haus " + std::to_string(id);
        con.execute(
            "UPDATE houses SET name=?, preis_nacht=?, endreinigung=?, kurtaxe=?, strom_preis=?, "
            "wasser_preis=?, strom_frei=?, wasser_frei=?, ical_import_url=? WHERE id=?",
            {name, zahl("preis_nacht"), zahl("endreinigung"), zahl("kurtaxe"), zahl("strom_preis"),
             zahl("wasser_preis"), zahl("strom_frei"), zahl("wasser_frei"),
             text::stripped(f.get(p + "ical_import_url")), id});
        if (const std::string* a = f.find(p + "adresse"))
            con.execute("UPDATE houses SET adresse=? WHERE id=?", {text::strip(*a), id});
        if (f.contains(p + "strom_einkauf"))
            con.execute("UPDATE houses SET strom_einkauf=?, wasser_einkauf=? WHERE id=?",
                        {zahl_oder_nichts(f, p + "strom_einkauf"),
                         zahl_oder_nichts(f, p + "wasser_einkauf"), id});
        if (const std::string* l = f.find(p + "kalender_link"))
            con.execute("UPDATE houses SET kalender_link=? WHERE id=?",
                        {kalender_feeds::dropbox_direktlink(*l), id});
        if (const std::string* w = f.find(p + "langzeit_wert")) {
            std::string art = f.get(p + "langzeit_art");
            if (art != "tag" && art != "monat" && art != "rabatt") art = "tag";
            const std::optional<double> wert = i18n::betrag_zahl(*w);
            const std::optional<double> satz =
                preise::langzeit_wirksam(art, wert, i18n::fnum(f.get(p + "preis_nacht"), 0.0));
            con.execute(
                "UPDATE houses SET langzeit_art=?, langzeit_wert=?, langzeit_preis=? WHERE id=?",
                {art, wert, satz, id});
        } else if (f.contains(p + "langzeit_preis")) {
            con.execute("UPDATE houses SET langzeit_preis=? WHERE id=?",
                        {zahl_oder_nichts(f, p + "langzeit_preis"), id});
        }
        static const text::Regex farbe("^#[0-9a-fA-F]{6}$");
        const std::string fb = f.get(p + "farbe");
        if (farbe.match(fb) && fb.size() == 7)
            con.execute("UPDATE houses SET farbe=? WHERE id=?", {fb, id});
    });
    if (f.contains(p + "saison_feld")) saisons_speichern(id, f);
    bild_aendern(id, req);
}

void agb_speichern(const web::Request& req) {
    for (const auto& [l, name] : i18n::sprachen_namen()) {
        const web::FileUpload* datei = req.file("agb_" + l);
        if (!datei || datei->filename.empty()) continue;
        if (datei->data.rfind("%PDF", 0) != 0) {
            kern::flash("AGB (" + name + "): bitte eine PDF-Datei auswählen.", "err");
            continue;
        }
        agb_schreiben(l, datei->data);
    }
    if (req.form.contains("agb_feld")) {
        std::string arten;
        for (const char* a : DOKUMENTARTEN)
            if (!req.form.get(std::string("agb_bei_") + a).empty())
                arten += (arten.empty() ? "" : ",") + std::string(a);
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('agb_anhaengen',?)", {arten});
    }
}

// The buttons of the page's sections post the whole form here with `danach`: the page is
// saved first, so nothing typed is lost, then the section's own route runs on this request.
struct Folge {
    std::string endpunkt;
    web::ViewArgs werte;
};

web::ViewArg text_wert(const char* name, std::string text) {
    return {.name = name, .text = std::move(text), .is_int = false, .number = 0};
}

std::optional<Folge> folge(const std::string& danach) {
    std::vector<std::string> teile;
    for (size_t a = 0;;) {
        const size_t p = danach.find(':', a);
        teile.push_back(danach.substr(a, p == std::string::npos ? p : p - a));
        if (p == std::string::npos) break;
        a = p + 1;
    }
    const std::string& e = teile[0];
    if (teile.size() == 1 &&
        (e == "gastmail_test" || e == "backup_jetzt" || e == "kautionen_neu_berechnen"))
        return Folge{e, {}};
    if (teile.size() == 2 && (e == "mail_aktion" || e == "tunnel_aktion"))
        return Folge{e, {text_wert("aktion", teile[1])}};
    if (teile.size() == 3 && e == "kalender_link_testen") {
        int64_t hid = 0;
        const std::string& t = teile[1];
        const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), hid);
        if (fehler != std::errc() || ende != t.data() + t.size() || t.empty()) return std::nullopt;
        return Folge{e,
                     {{.name = "hid", .text = t, .is_int = true, .number = hid},
                      text_wert("art", teile[2])}};
    }
    return std::nullopt;
}

bool geaendert(const kern::Einstellungen& vorher, const kern::Einstellungen& nachher,
               std::initializer_list<const char*> schluessel) {
    for (const char* k : schluessel) {
        const auto a = vorher.find(k);
        const auto b = nachher.find(k);
        if ((a == vorher.end()) != (b == nachher.end())) return true;
        if (a != vorher.end() && a->second != b->second) return true;
    }
    return false;
}

web::Response seite_speichern(web::Request& req) {
    const kern::Einstellungen vorher = kern::get_settings();
    schluessel_speichern(req.form);
    for (const sql::Row& h : kern::q("SELECT id FROM houses ORDER BY id")) {
        const int64_t id = h[0].as_int();
        // a house added in another window since the page was loaded keeps its values
        if (!req.form.contains("h" + std::to_string(id) + "_name")) continue;
        haus_speichern(id, req);
    }
    agb_speichern(req);
    kern::flash("Einstellungen gespeichert.", "ok");

    const kern::Einstellungen nachher = kern::get_settings();
    if (geaendert(vorher, nachher, {"kalender_dienst", "kalender_ordner"})) {
        const std::string neu = ical::kalender_dir();
        ical::kalender_dateien_schreiben();
        std::error_code ec;
        if (fs::is_directory(neu, ec))
            kern::flash("Kalenderdateien liegen jetzt in " + neu +
                            ". Bitte die Freigabelinks je Haus neu kopieren und beim "
                            "Channelmanager eintragen.",
                        "ok");
        else
            kern::flash("Der Kalender-Ordner " + neu + " ist nicht erreichbar.", "err");
    }
    if (geaendert(vorher, nachher, {"tunnel_aktiv", "ngrok_token", "ngrok_domain"})) {
        if (kern::einstellung(nachher, "tunnel_aktiv") == "1") {
            const auto [ok, meldung] = kalender_feeds::tunnel_starten();
            kern::flash(meldung, ok ? "ok" : "err");
        } else {
            tunnel::stop();
        }
    }
    if (const auto f = folge(req.form.get("danach")); f && req.app->is_bound(f->endpunkt)) {
        req.endpoint = f->endpunkt;
        req.view_args = f->werte;
        return req.app->call(f->endpunkt, req);
    }
    return web::redirect(web::url_for("einstellungen"));
}

}  // namespace

web::Response einstellungen(web::Request& req) {
    if (req.method == "POST") return seite_speichern(req);
    return seite_zeigen(req);
}

}  // namespace einrichtung
