// GET /einstellungen: everything the settings page shows, made afresh on every request.
#include <filesystem>

#include "backup/sicherung.hpp"
#include "calendar_feeds/kalender_dateien.hpp"
#include "calendar_feeds/oeffentlich.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "documents/wasserzeichen.hpp"
#include "language/texte.hpp"
#include "lib/text/unicode.hpp"
#include "pricing/saison.hpp"
#include "setup/dateien.hpp"
#include "setup/einrichtung.hpp"
#include "setup/seite.hpp"

namespace einrichtung {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Credentials never reach a page; an empty field keeps the stored value.
const char* const ZUGANGSDATEN[] = {"smtp_passwort", "gast_passwort", "ngrok_token"};

// Forms of other subsystems on this page; each is shown only while its route answers.
const char* const NACHBARN[] = {"mail_aktion",
                                "gastmail_test",
                                "textvorlagen_seite",
                                "tunnel_aktion",
                                "kalender_link_testen",
                                "backup_jetzt",
                                "kautionen_neu_berechnen",
                                "ordner_waehlen",
                                "agb_pdf",
                                "wasserzeichen_bild"};

std::string str(int64_t i) {
    return std::to_string(i);
}

}  // namespace

web::Response seite_zeigen(web::Request& req) {
    json s = json::object();
    for (const auto& [k, v] : kern::get_settings()) s[k] = v;
    // only whether one is stored, for its remove box
    json gespeichert = json::object();
    for (const char* k : ZUGANGSDATEN) {
        gespeichert[k] = s.contains(k) && !s[k].get<std::string>().empty();
        s[k] = "";
    }

    json houses = json::array();
    json wz = json::object();
    json saisonen = json::object();
    for (const sql::Row& h : kern::q("SELECT * FROM houses ORDER BY id")) {
        const int64_t id = h["id"].as_int();
        houses.push_back(h.to_json());
        wz[str(id)] = dokumente::wasserzeichen_datei(id).has_value();
        json zeilen = json::array();
        for (const sql::Row& z : preise::saisons(id)) zeilen.push_back(z.to_json());
        saisonen[str(id)] = std::move(zeilen);
    }
    json agb = json::object();
    for (const std::string& l : i18n::SPRACHEN) {
        std::error_code ec;
        agb[l] = fs::exists(agb_pfad(l), ec);
    }
    std::string ordner(text::stripped(kern::einstellung(kern::get_settings(), "backup_ordner")));
    if (ordner.empty()) ordner = "-";
    std::error_code ec;
    const bool backup_erreichbar = fs::is_directory(ordner, ec);

    std::string host = "http://" + req.header("Host");
    while (!host.empty() && host.back() == '/') host.pop_back();

    json links = json::object();
    for (const auto& [id, url] : kalender_feeds::oeffentliche_links()) links[str(id)] = url;
    const json tstatus = tunnel::to_json(tunnel::status());
    json kal_dateien = json::object();
    const fs::path kal_ordner = ical::kalender_dir();
    for (const auto& [id, name] : ical::kalender_dateinamen())
        kal_dateien[str(id)] = (kal_ordner / name).string();

    json gebunden = json::object();
    for (const char* e : NACHBARN) gebunden[e] = req.app->is_bound(e);

    jinja::Context ctx{{"s", std::move(s)},
                       {"houses", std::move(houses)},
                       {"wz", std::move(wz)},
                       {"saisonen", std::move(saisonen)},
                       {"agb", std::move(agb)},
                       {"backup_info", sicherung::backup_letzte()},
                       {"backup_erreichbar", backup_erreichbar},
                       {"host", host},
                       {"links", std::move(links)},
                       {"tstatus", tstatus},
                       {"kal_dateien", std::move(kal_dateien)},
                       {"gebunden", std::move(gebunden)},
                       {"gespeichert", std::move(gespeichert)}};
    const json infos = kalender_feeds::kalender_infos();
    for (const auto& [k, v] : infos.items()) ctx[k] = v;
    return web::render_template("einstellungen.html", ctx);
}

}  // namespace einrichtung
