// Public feed addresses and the calendar-folder facts of the settings pages.
#include "calendar_feeds/oeffentlich.hpp"

#include "calendar_feeds/kalender_freigabe.hpp"
#include "calendar_feeds/tunnel.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/pfade.hpp"

namespace kalender_feeds {

std::map<int64_t, std::string> oeffentliche_links() {
    const kern::Einstellungen s = kern::get_settings();
    const std::string domain = tunnel::domain_norm(kern::einstellung(s, "ngrok_domain"));
    std::map<int64_t, std::string> out;
    if (domain.empty()) return out;
    const std::string token = kern::einstellung(s, "ical_token");
    for (const sql::Row& h : kern::q("SELECT id FROM houses")) {
        const int64_t id = h[0].as_int();
        out.emplace(id, "https://" + domain + "/ical/" + std::to_string(id) + "/" + token + ".ics");
    }
    return out;
}

// The cloud folders are looked up once here and handed to programm_liegt_in, so the list shown and
// the folder match come from the same lookup. ziel does its own lookup when a cloud service is
// selected.
nlohmann::ordered_json kalender_infos() {
    const kern::Einstellungen s = kern::get_settings();
    const kalender_freigabe::CloudOrdner cloud = kalender_freigabe::cloud_ordner();
    const std::string daten = kern::DATEN_DIR.string();
    const auto [ordner, dienst] = kalender_freigabe::ziel(s, daten);
    const std::optional<std::string> prog_cloud =
        kalender_freigabe::programm_liegt_in(daten, cloud);

    nlohmann::ordered_json kal_cloud = nlohmann::ordered_json::object();
    // A service without a folder keeps its key with null, so the page still gets all three keys.
    for (const auto& [schluessel, pfad] : cloud)
        kal_cloud[schluessel] = pfad ? nlohmann::ordered_json(*pfad) : nullptr;
    // The ordered JSON type keeps insertion order, which carries the order of DIENSTE to the page.
    nlohmann::ordered_json dienste = nlohmann::ordered_json::object();
    for (const auto& [schluessel, name] : kalender_freigabe::DIENSTE) dienste[schluessel] = name;
    // For "programm" the right advice depends on where the data folder lies: inside the Dropbox
    // folder prog_cloud is "dropbox" and its text is shown, outside every cloud folder the general
    // "programm" text.
    const std::string anleitung =
        dienst != "programm" ? kalender_freigabe::anleitung(dienst)
                             : kalender_freigabe::anleitung(prog_cloud.value_or("programm"));
    return {
        {"kal_cloud", kal_cloud},
        {"kal_dienst", dienst},
        {"kal_ordner", ordner},
        {"kal_dienste", dienste},
        {"kal_prog_cloud", prog_cloud ? nlohmann::ordered_json(*prog_cloud) : nullptr},
        {"kal_base", kern::BASE.string()},
        {"kal_anleitung", anleitung},
        {"kal_unterordner", kalender_freigabe::UNTERORDNER},
    };
}

std::string dropbox_direktlink(std::optional<std::string_view> link) {
    return kalender_freigabe::direktlink(link);
}

}  // namespace kalender_feeds
