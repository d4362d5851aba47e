/*
 * Runs the guest import in two steps. The upload checks the workbook, builds guest records,
 * matches them against the register and stores them as a preview file, whose hash goes into the
 * page. The takeover receives that hash with the chosen positions and writes the guests only while
 * the file still has the same content. The preview file is shared between requests: a new upload
 * replaces it and a finished takeover removes it.
 */
#include "guests/gaeste_import_seite.hpp"

#include "core/import_datei.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "guests/import_abgleich.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"

namespace gaeste_import {

namespace {

using json = nlohmann::ordered_json;

const char* const ABGELAUFEN =
    "Die Import-Vorschau ist abgelaufen. Bitte die Datei erneut hochladen.";

web::Response ablehnen(std::string_view meldung) {
    kern::flash(meldung, "err");
    return web::redirect(web::url_for("gaeste_import_seite"));
}

bool endet_mit(std::string_view s, std::string_view ende) {
    return s.size() >= ende.size() && s.substr(s.size() - ende.size()) == ende;
}

web::Response hochladen(web::Request& r) {
    const web::FileUpload* f = r.file("datei");
    // A browser that submits the form without a chosen file still sends the field, with an empty
    // file name.
    if (!f || f->filename.empty()) return ablehnen("Bitte eine Excel-Datei auswählen.");
    const std::string name = text::to_lower(f->filename);
    if (!endet_mit(name, ".xlsx") && !endet_mit(name, ".xlsm"))
        return ablehnen(
            "Bitte eine Excel-Datei im Format .xlsx wählen (alte .xls-Dateien vorher in Excel als "
            ".xlsx speichern).");
    if (f->data.size() > MAX_UPLOAD)
        return ablehnen("Die Datei konnte nicht gelesen werden: Die Datei ist größer als 50 MB.");

    std::vector<ImportGast> gaeste;
    try {
        gaeste = excel_lesen(f->data);
    } catch (const std::exception& e) {
        return ablehnen(std::string("Die Datei konnte nicht gelesen werden: ") + e.what());
    }
    if (gaeste.empty())
        return ablehnen(
            "In der Datei wurde keine Tabelle mit einer Spalte „Mieter“ bzw. „Name“ gefunden.");

    import_abgleich(gaeste);
    // The same string is written to the file and hashed for the page. The takeover hashes the
    // bytes it reads back, so the two must not be serialised separately.
    const std::string text = vorschau_text(gaeste);
    // a reader sees the old or the new list, never a part
    platform::write_file_atomic(kern::import_datei(), text);

    json liste = json::array();
    for (const ImportGast& g : gaeste) liste.push_back(to_json(g));
    return web::render_template("gaeste_import.html", {{"gaeste", std::move(liste)},
                                                       {"dateiname", f->filename},
                                                       {"vorschau", vorschau_id(text)}});
}

}  // namespace

web::Response gaeste_import_seite(web::Request& r) {
    if (r.method == "POST") return hochladen(r);
    return web::render_template("gaeste_import.html", {{"gaeste", nullptr}});
}

web::Response gaeste_import_uebernehmen(web::Request& r) {
    const std::filesystem::path datei = kern::import_datei();
    const auto werte = r.form.getlist("auswahl");
    const std::set<std::string> auswahl(werte.begin(), werte.end());
    // The preview is read, matched, written and spent under one write lock: a second
    // takeover of the same preview (a double click) finds it gone.
    const auto zahl = kern::transaktion([&](sql::Connection& con) -> std::optional<Uebernahme> {
        const auto text = platform::read_file(datei);
        if (!text) return std::nullopt;
        // Another upload since this page was shown: its positions would mean other guests.
        if (r.form.get("vorschau") != vorschau_id(*text)) return std::nullopt;
        // An empty result from this block stands for a missing file, a different preview or
        // content that is not JSON; all three end in the same "abgelaufen" message.
        json liste;
        try {
            liste = json::parse(*text);
        } catch (const json::exception&) {
            return std::nullopt;
        }
        std::vector<ImportGast> gaeste;
        for (const json& j : liste) gaeste.push_back(from_json(j));
        // The form names the language field after the record's position, so the fourth record,
        // position 3, is read from "sprache_3".
        const Uebernahme z = uebernehmen(con, std::move(gaeste), auswahl, [&](size_t p) {
            return r.form.get("sprache_" + std::to_string(p));
        });
        std::error_code ec;
        // With the error_code form a failed removal does not throw, so it cannot abort the
        // transaction after the guests have been written.
        std::filesystem::remove(datei, ec);
        return z;
    });
    if (!zahl) return ablehnen(ABGELAUFEN);
    kern::flash("Import abgeschlossen: " + std::to_string(zahl->neu) + " neue Gäste angelegt, " +
                    std::to_string(zahl->ergaenzt) + " vorhandene Gäste ergänzt.",
                "ok");
    return web::redirect(web::url_for("gaeste"));
}

}  // namespace gaeste_import
