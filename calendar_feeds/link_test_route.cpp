// Save and test one calendar link of a house, for the buttons beside the link fields.
#include "calendar_feeds/kalender_freigabe.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/flash.hpp"
#include "core/transaktion.hpp"
#include "language/ui_texte.hpp"
#include "lib/text/unicode.hpp"

namespace kalender_feeds {

namespace {

// The column name is pasted into SQL text, so it has to come from the literals in link_art and not
// from the request.
struct LinkArt {
    const char* label;
    const char* spalte;
    const char* feld;  // after "h<id>"
};

// Only these two words select a column; for anything else the route answers 404 before it touches
// the store.
std::optional<LinkArt> link_art(std::string_view art) {
    if (art == "export")
        return LinkArt{"Link für den Channelmanager", "kalender_link", "_kalender_link"};
    if (art == "import")
        return LinkArt{"iCal-Link vom Channelmanager", "ical_import_url", "_ical_import_url"};
    return std::nullopt;
}

std::string ui_sprache_jetzt() {
    const std::string l = kern::einstellung(kern::get_settings(), "ui_sprache");
    return l.empty() ? "de" : l;
}

}  // namespace

web::Response kalender_link_testen(web::Request& r) {
    const int64_t hid = r.view_int("hid");
    const std::string art = r.view_str("art");
    const std::optional<LinkArt> a = link_art(art);
    if (!a) throw web::HttpError(404);
    const std::string* wert = r.form.find("h" + std::to_string(hid) + a->feld);
    // The house is read, changed and read again in one transaction. If the form lacks the field,
    // nothing is written and the link already stored is tested; a field that is present but empty
    // clears the link.
    const std::optional<sql::Row> haus = kern::transaktion([&](sql::Connection& con)
                                                               -> std::optional<sql::Row> {
        const std::string lesen = "SELECT * FROM houses WHERE id=?";
        std::optional<sql::Row> h = con.query_one(lesen, {hid});
        if (!h || !wert) return h;
        std::string link(text::strip(*wert));
        // Only the export link is turned into its direct form; the import link is stored as typed,
        // apart from outer whitespace.
        if (art == "export") link = kalender_freigabe::direktlink(link);
        con.execute(std::string("UPDATE houses SET ") + a->spalte + "=? WHERE id=?", {link, hid});
        return con.query_one(lesen, {hid});
    });
    if (!haus) throw web::HttpError(404);
    // The test uses the link as read back from the store, and fetches it after the transaction
    // call has returned.
    const std::string link = (*haus)[a->spalte].str();
    const auto [ok, ergebnis] = kalender_freigabe::link_testen(link);
    std::string meldung = (*haus)["name"].str() + " – " + a->label + ": " + ergebnis;

    // The header asks for JSON in place of the flash message and redirect. A failed translation is
    // swallowed, because the link is already stored and tested by then.
    if (r.header("X-Merinta-Test") == "1") {
        try {
            const std::string l = ui_sprache_jetzt();
            if (l != "de") meldung = ui_sprache::hinweis(meldung, l);
        } catch (...) {
            // the German message stays
        }
        // The link goes back only for a successful export test; otherwise the field is "".
        return web::json({{"ok", ok},
                          {"text", meldung},
                          {"link", ok && art == "export" && !link.empty() ? link : ""}});
    }
    kern::flash(meldung, ok ? "ok" : "err");
    return web::redirect(web::url_for("einstellungen") + "#haus" + std::to_string(hid));
}

}  // namespace kalender_feeds
