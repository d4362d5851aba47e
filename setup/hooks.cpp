// The app-wide request hooks: cleaned folder fields, the settings of the settings page
// that have no default, and the way to the setup assistant.
#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "language/ui_sprache.hpp"
#include "lib/text/unicode.hpp"
#include "setup/einrichtung.hpp"

namespace einrichtung {

namespace {

bool einstellungsseiten_post(const web::Request& req) {
    if (req.method != "POST") return false;
    std::string_view p = req.path;
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    return p == "/einstellungen";
}

std::string ordnerpfad_bereinigt(std::string_view v) {
    v = text::strip(v);
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    while (!v.empty() && v.front() == '\'') v.remove_prefix(1);
    while (!v.empty() && v.back() == '\'') v.remove_suffix(1);
    return std::string(text::strip(v));
}

}  // namespace

std::optional<web::Response> ordnerpfade_bereinigen(web::Request& req) {
    if (req.method != "POST") return std::nullopt;
    for (const char* feld : {"backup_ordner", "kalender_ordner"})
        if (const std::string* v = req.form.find(feld))
            req.form.set(feld, ordnerpfad_bereinigt(*v));
    return std::nullopt;
}

std::optional<web::Response> zahlungsziel_speichern(web::Request& req) {
    if (!einstellungsseiten_post(req)) return std::nullopt;
    const std::string* modus = req.form.find("zahlungsziel_modus");
    if (modus && (*modus == "ab_rechnung" || *modus == "vor_anreise"))
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('zahlungsziel_modus',?)",
                 {*modus});
    return std::nullopt;
}

std::optional<web::Response> mwst_speichern(web::Request& req) {
    if (!einstellungsseiten_post(req) || !req.form.contains("mwst_feld")) return std::nullopt;
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('mwst_ausweisen',?)",
             {req.form.get("mwst_ausweisen").empty() ? "" : "1"});
    if (const std::string* v = req.form.find("mwst_sonstige"))
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('mwst_sonstige',?)",
                 {text::strip(v->empty() ? std::string_view("0") : std::string_view(*v))});
    return std::nullopt;
}

std::optional<web::Response> portal_name_speichern(web::Request& req) {
    if (!einstellungsseiten_post(req)) return std::nullopt;
    if (const std::string* v = req.form.find("portal_name"))
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('portal_name',?)",
                 {text::first_code_points(text::strip(*v), 40)});
    return std::nullopt;
}

std::optional<web::Response> zum_assistenten(web::Request& req) {
    for (const std::string& f : frei)
        if (req.path.rfind(f, 0) == 0) return std::nullopt;
    if (req.method != "GET") return std::nullopt;
    if (!kern::einstellung(kern::get_settings(), "einrichtung_fertig").empty()) return std::nullopt;
    return web::redirect(web::url_for("einrichtung"));
}

jinja::Value ui_kontext(const jinja::Value& text, const jinja::Args&) {
    try {
        if (text.is_undefined() || text.is_none()) return text;
        const std::string t = text.is_string() ? text.string() : text.str();
        if (t.empty()) return text;
        const std::string l = ui_sprache::aktuell();
        if (l == "de") return text;
        std::string uebersetzt = ui_sprache::hinweis(t, l);
        if (text.is_markup()) return jinja::Markup{std::move(uebersetzt)};
        return uebersetzt;
    } catch (...) {
        return text;
    }
}

}  // namespace einrichtung
