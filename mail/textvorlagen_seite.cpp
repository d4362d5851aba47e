// The text page: every text of the catalogue in one language, with its built-in wording and
// its placeholders; posted texts are checked, stored or reset, and the overrides reloaded.
#include <algorithm>

#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "language/texte.hpp"
#include "language/vorlagen.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "mail/seiten.hpp"
#include "mail/textvorlagen.hpp"

namespace textvorlagen {

namespace {

using json = nlohmann::ordered_json;

// The address wins over the form, and the form is consulted only for a POST. Showing and saving
// both use this function, so they agree on the language; with neither value given it is German.
std::string seitensprache(const web::Request& r) {
    std::string l = r.args.get("sprache");
    if (l.empty() && r.method == "POST") l = r.form.get("sprache");
    return i18n::norm(l.empty() ? "de" : l);
}

// Browsers send line breaks in text areas as CR LF. Without this step an untouched multi-line text
// would differ from its stored form and count as a change. The search restarts at the beginning
// each time, so "\r\r\n" also ends up as "\n"; a lone CR stays.
std::string ohne_crlf(std::string t) {
    for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.replace(p, 2, "\n");
    return t;
}

// next_code_point moves i forward, which is why the loop header advances only n. An umlaut of two
// bytes counts as one.
size_t code_points(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) text::next_code_point(s, i);
    return n;
}

// A code without a listed name is shown as it is.
std::string sprachname(const std::string& l) {
    for (const auto& [code, name] : i18n::sprachen_namen())
        if (code == l) return name;
    return l;
}

web::Response seite(const web::Request& r) {
    const std::string lang = seitensprache(r);
    // Kept in a variable for the whole function, so the rows and the counts per language come from
    // the same set of overrides.
    const auto o = i18n::overrides();
    json gruppen = json::array();
    for (const Gruppe& g : GRUPPEN) {
        json zeilen = json::array();
        int geaendert = 0;
        for (const Eintrag& e : g.eintraege) {
            const std::string standard = i18n::standard(lang, e.key);
            const std::string* eigen = i18n::override_text(*o, lang, e.key);
            // This local hides the function of the same name inside the loop; erlaubte_platzhalter
            // is not affected.
            json platzhalter = json::array();
            for (const auto& p : erlaubte_platzhalter(e.key)) platzhalter.push_back(p);
            geaendert += eigen ? 1 : 0;
            // lang_text depends on the built-in text, not on the landlord's version: 91 code
            // points or a line break make it true, 90 on a single line do not.
            zeilen.push_back({{"key", e.key},
                              {"label", e.label},
                              {"hinweis", e.hinweis},
                              {"standard", standard},
                              {"text", eigen ? *eigen : standard},
                              {"eigen", eigen != nullptr},
                              {"platzhalter", std::move(platzhalter)},
                              {"lang_text", code_points(standard) > 90 ||
                                                standard.find('\n') != std::string::npos}});
        }
        gruppen.push_back({{"id", g.id},
                           {"titel", g.titel},
                           {"info", g.info},
                           {"zeilen", std::move(zeilen)},
                           {"geaendert", geaendert}});
    }
    json anzahl = json::object();
    for (const auto& l : i18n::SPRACHEN) {
        const auto it = o->find(l);
        // A language without overrides may have no entry in the map and is then shown with 0.
        anzahl[l] = it == o->end() ? 0 : it->second.size();
    }
    return web::render_template(
        "textvorlagen.html",
        {{"gruppen", std::move(gruppen)}, {"lang", lang}, {"anzahl", std::move(anzahl)}});
}

// Each text is handled on its own: a rejected one is reported and keeps its previous state, while
// the others are still saved.
web::Response speichern(const web::Request& r) {
    const std::string lang = seitensprache(r);
    int anzahl = 0;
    std::vector<std::string> fehler;
    {
        // The enclosing block ends the life of o, and of the pointers obtained through it, before
        // texte_laden reloads the overrides.
        const auto o = i18n::overrides();
        for (const std::string& key : alle_schluessel()) {
            const std::string feld = "t__" + key;
            // A field that was not posted leaves its text alone, so a form may carry just part of
            // the catalogue. An empty field is different and means a reset.
            if (!r.form.contains(feld)) continue;
            const std::string neu = ohne_crlf(r.form.get(feld));
            const std::string standard = i18n::standard(lang, key);
            const std::string* aktuell = i18n::override_text(*o, lang, key);
            const std::string_view neu_kurz = text::strip(neu);
            // Reset comes before the check, so a text with broken braces can still be reset. Outer
            // whitespace is ignored here, so a text differing from the built-in one only in that
            // is not stored as an override.
            if (!r.form.get("reset__" + key).empty() || neu_kurz.empty() ||
                neu_kurz == text::strip(standard)) {
                // Without an existing override there is nothing to delete, and the reset does not
                // count as a change.
                if (aktuell) {
                    kern::ex("DELETE FROM textvorlagen WHERE sprache=? AND schluessel=?",
                             {lang, key});
                    ++anzahl;
                }
                continue;
            }
            if (aktuell && *aktuell == neu) continue;
            if (const auto grund = pruefen(key, neu)) {
                fehler.push_back("„" + eintrag(key)->label + "“: " + *grund +
                                 " – nicht gespeichert");
                continue;
            }
            // OR REPLACE swaps the old row for the new one if the table has a unique key over
            // language and text key. The text is stored with its outer whitespace; the stripped
            // view served only for comparison.
            kern::ex("INSERT OR REPLACE INTO textvorlagen(sprache, schluessel, text) VALUES(?,?,?)",
                     {lang, key, neu});
            ++anzahl;
        }
    }
    // Has to follow the writes, so that the page shown after the redirect already uses the new
    // texts.
    i18n::texte_laden();
    if (anzahl > 0) {
        const std::string m = std::to_string(anzahl) + (anzahl == 1 ? " Text" : " Texte") +
                              " gespeichert (" + sprachname(lang) + ").";
        kern::flash(m, "ok");
    } else if (fehler.empty()) {
        // Appears only if nothing was stored and nothing was rejected. With two texts saved and
        // one rejected, the user sees one success message and one error.
        kern::flash("Keine Änderungen.", "ok");
    }
    for (const std::string& f : fehler) kern::flash(f, "err");
    // only a group of the catalogue goes back into the address, like every unknown value
    const std::string gruppe = r.form.get("gruppe");
    const bool bekannt = std::any_of(GRUPPEN.begin(), GRUPPEN.end(),
                                     [&](const Gruppe& g) { return g.id == gruppe; });
    // Answering with a redirect means that reloading the resulting page does not post the form
    // again.
    std::string ziel = web::url_for("textvorlagen_seite", {{"sprache", lang}});
    if (bekannt)
        ziel = web::url_for("textvorlagen_seite", {{"sprache", lang}, {"gruppe", gruppe}}) + "#" +
               gruppe;
    return web::redirect(ziel);
}

}  // namespace

// Any method other than POST shows the page and changes nothing.
web::Response textvorlagen_seite(web::Request& r) {
    return r.method == "POST" ? speichern(r) : seite(r);
}

}  // namespace textvorlagen
