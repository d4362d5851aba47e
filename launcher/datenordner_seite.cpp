/*
 * Builds the data-folder form and carries out its actions `lokal`, `verwenden` and `verschieben`,
 * which store their choice through zeiger_schreiben. That function writes the pointer and then
 * recomputes `gewechselt` by comparing the target with kern::DATEN_DIR, the folder of the running
 * instance. nach_wechsel_ablehnen reads the flag before other requests, so one POST here turns
 * saving off elsewhere, or on again when the old folder is chosen. Failures of an action end up as
 * text in the page, in `meldung` and `art`.
 */
#include "launcher/datenordner_seite.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/kern.hpp"
#include "core/pfade.hpp"
#include "launcher/datenort.hpp"
#include "lib/platform/log.hpp"

namespace datenordner_seite {

namespace fs = std::filesystem;

// Recomputed at each pointer write, so it falls back to false when the user returns to the folder
// in use.
std::atomic<bool> gewechselt{false};
// Not reset here: after switching away and back it stays true, and a restart request still starts
// a new process.
std::atomic<bool> zeiger_geaendert{false};

namespace {

// Works byte by byte; the lambda takes unsigned char because tolower is undefined for negative
// char values.
std::string klein(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Absolute, without a trailing separator.
std::string absolut(const fs::path& p) {
    // Normalising is purely textual, so symlinks are not resolved. "/a/b/../c/" becomes "/a/c/"
    // and the loop then cuts it to "/a/c"; the size check keeps the root "/" from becoming empty.
    std::string s = fs::absolute(p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Cleans a pasted path in three passes: outer blanks, then quotes, then the blanks that stood
// inside the quotes. Input of only blanks or quotes gives an empty string, which seite reports as
// a missing folder.
std::string bereinigen(std::string s) {
    const char* ws = " \t\r\n\v\f";
    auto trim = [&](std::string t) {
        const auto a = t.find_first_not_of(ws);
        if (a == std::string::npos) return std::string();
        return t.substr(a, t.find_last_not_of(ws) - a + 1);
    };
    s = trim(s);
    const auto a = s.find_first_not_of('"');
    s = a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of('"') - a + 1);
    return trim(s);
}

// A null result means the key is unknown; seite then leaves that folder out of the suggestions.
const char* anzeigename(const std::string& schluessel) {
    if (schluessel == "dropbox") return "Dropbox";
    if (schluessel == "onedrive") return "OneDrive";
    if (schluessel == "gdrive") return "Google Drive";
    return nullptr;
}

fs::path standard_ordner() {
    return kern::BASE / "daten";
}

// Stores the choice and records whether this instance now works on a folder being left.
void zeiger_schreiben(const std::string& ziel) {
    // Written first: if this throws, both flags keep their values and the instance goes on saving
    // as before.
    datenort::ordner_setzen(ziel);
    zeiger_geaendert = true;
    // An empty target stands for the default folder, so it is replaced before the comparison.
    const fs::path neu = ziel.empty() ? standard_ordner() : fs::path(ziel);
    gewechselt = absolut(neu) != absolut(kern::DATEN_DIR);
}

web::Response ablehnung() {
    web::Response r = web::html(
        "<!doctype html><meta charset=\"utf-8\"><title>Neustart nötig</title>\n"
        "<body style=\"font:16px system-ui,sans-serif;background:#f4f1ea;color:#1f2a2e;"
        "max-width:36rem;margin:3rem auto\">\n"
        "<h2>Der Datenordner wurde gewechselt</h2>\n"
        "<p>Damit keine Änderung im bisherigen Ordner verloren geht, wird nichts mehr "
        "gespeichert, bis das Programm neu gestartet ist.</p>\n"
        "<p><a href=\"/datenordner\">Zum Datenordner – dort neu starten oder zurückwechseln</a>"
        "</p>",
        409);
    // Keeps the browser from showing a stored refusal once saving works again.
    r.set_header("Cache-Control", "no-store");
    return r;
}

bool beginnt(const std::string& s, std::string_view p) {
    return s.rfind(p, 0) == 0;
}

}  // namespace

web::Response seite(kern::Kern& A, web::Request& r) {
    const fs::path aktuell = kern::DATEN_DIR;
    std::vector<std::pair<std::string, fs::path>> gefunden;
    try {
        // The lookup is optional and may fail; the page then simply has no suggestions.
        if (A.cloud_ordner) gefunden = A.cloud_ordner();
    } catch (...) {
        gefunden.clear();
    }
    nlohmann::ordered_json vorschlaege = nlohmann::ordered_json::array();
    std::string aktuell_cloud;
    const std::string aktuell_klein = klein(absolut(aktuell));
    for (const auto& [schluessel, ordner] : gefunden) {
        const char* name = anzeigename(schluessel);
        if (!name) continue;
        // Each entry is a pair of display name and path, which is why the default below reads
        // element [0][1].
        vorschlaege.push_back({name, (ordner / "Merinta-Daten").string()});
        if (aktuell_cloud.empty() && beginnt(aktuell_klein, klein(absolut(ordner))))
            aktuell_cloud = name;
    }
    std::string vorschlag = vorschlaege.empty() ? "" : vorschlaege[0][1].get<std::string>();
    // Judged by the folder in use, not by the pointer, so a switch made in this request does not
    // change it.
    const bool eigener = absolut(aktuell) != absolut(standard_ordner());
    std::string meldung, art;
    bool neustart = false;

    if (r.method == "POST") {
        const std::string aktion = r.form.get("aktion");
        const std::string ziel = bereinigen(r.form.get("ziel"));
        // Puts the user's own input back into the form, so that it is still there next to an error
        // message.
        vorschlag = ziel;
        try {
            // Tested before the target checks because this action needs no target.
            if (aktion == "lokal") {
                zeiger_schreiben("");
                neustart = true;
            } else if (ziel.empty()) {
                meldung = "Bitte einen Ordner angeben";
                art = "err";
            } else if (klein(absolut(ziel)) == klein(absolut(aktuell))) {
                if (gewechselt && (aktion == "verwenden" || aktion == "verschieben")) {
                    // back to the folder this instance works on: nothing to restart for
                    zeiger_schreiben(ziel);
                } else {
                    meldung = "Das ist bereits der aktuelle Datenordner";
                    art = "err";
                }
            } else if (aktion == "verwenden") {
                // `verwenden` needs an existing database and `verschieben` needs there to be none,
                // so the copy does not start on top of a database already in the folder.
                if (!fs::exists(fs::path(ziel) / "buchungen.db")) {
                    meldung =
                        "Dort liegt noch keine Merinta-Datenbank. Für den ersten PC bitte „Meine "
                        "Daten in diesen Ordner kopieren“ wählen";
                    art = "err";
                } else {
                    zeiger_schreiben(ziel);
                    neustart = true;
                }
            } else if (aktion == "verschieben") {
                if (fs::exists(fs::path(ziel) / "buchungen.db")) {
                    meldung =
                        "Dort liegen bereits Merinta-Daten. Zum Übernehmen bitte „Vorhandene "
                        "Daten in diesem Ordner verwenden“ wählen – sonst einen leeren Ordner "
                        "angeben";
                    art = "err";
                } else {
                    // The copy must finish before the pointer moves. If it throws, the pointer
                    // still names the old folder and the next start finds the complete data. The
                    // source is left in place.
                    datenort::daten_kopieren(kern::DB, ziel);
                    zeiger_schreiben(ziel);
                    neustart = true;
                }
            }
        } catch (const fs::filesystem_error& e) {
            // File system and system errors carry a text that is shown as it is; they must be
            // caught before std::exception, their base class, which adds the log entry and the
            // copy message.
            meldung = e.what();
            art = "err";
            neustart = false;
        } catch (const std::system_error& e) {
            meldung = e.what();
            art = "err";
            neustart = false;
        } catch (const std::exception& e) {
            // a database error while copying: the pointer is unchanged
            logging::error("Datenordner kopieren", logging::current_exception_text());
            meldung = std::string("Die Daten ließen sich nicht kopieren: ") + e.what();
            art = "err";
            neustart = false;
        }
    }

    jinja::Context ctx;
    ctx["aktuell"] = nlohmann::ordered_json(aktuell.string());
    ctx["aktuell_cloud"] = nlohmann::ordered_json(aktuell_cloud);
    ctx["vorschlaege"] = vorschlaege;
    ctx["vorschlag"] = nlohmann::ordered_json(vorschlag);
    ctx["eigener"] = nlohmann::ordered_json(eigener);
    ctx["meldung"] = nlohmann::ordered_json(meldung);
    ctx["art"] = nlohmann::ordered_json(art);
    ctx["neustart"] = nlohmann::ordered_json(neustart);
    // Read after the action has run, so it already reflects a switch made by this POST. `neustart`
    // covers this request only, while `gewechselt` persists across later page views.
    ctx["gewechselt"] = nlohmann::ordered_json(gewechselt.load());
    return A.app.render("datenordner.html", ctx);
}

std::optional<web::Response> nach_wechsel_ablehnen(web::Request& r) {
    // An empty result lets the request go on to its handler. Reading stays possible after a
    // switch.
    if (!gewechselt || r.method == "GET" || r.method == "HEAD") return std::nullopt;
    // The data-folder page has to stay open to POST, otherwise the user could not switch back.
    if (beginnt(r.path, "/__") || beginnt(r.path, "/datenordner") || beginnt(r.path, "/static"))
        return std::nullopt;
    return ablehnung();
}

}  // namespace datenordner_seite
