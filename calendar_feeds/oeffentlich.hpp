#pragma once
// The public side of the calendars: share links and their test, where the calendar files
// lie, the public feed address per house, and the tunnel buttons.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lib/web/app.hpp"

namespace kalender_feeds {

// House id -> "https://<domain>/ical/<id>/<token>.ics"; empty without a tunnel domain.
std::map<int64_t, std::string> oeffentliche_links();
// The eight values the settings pages show about the calendar folder: kal_cloud, kal_dienst,
// kal_ordner, kal_dienste, kal_prog_cloud, kal_base, kal_anleitung, kal_unterordner.
nlohmann::ordered_json kalender_infos();
// A pasted share link as the settings page stores it (all three cloud services).
std::string dropbox_direktlink(std::optional<std::string_view> link);

// Starts the tunnel with the stored token and domain; a domain that the agent reports
// instead is stored.
std::pair<bool, std::string> tunnel_starten();
// At program start: only when the tunnel is switched on.
std::optional<std::pair<bool, std::string>> tunnel_starten_falls_aktiv();

// POST /tunnel/<aktion>: "start", "stop", "test".
web::Response tunnel_aktion(web::Request& r);
// POST /kalender_link_testen/<hid>/<art>: stores one link of a house and tests it.
web::Response kalender_link_testen(web::Request& r);

// The stored authtoken in clear (an old unprotected value as it is), and storing one
// protected like the mail passwords; the same token again is left as stored.
std::string ngrok_token_lesen();
void ngrok_token_speichern(std::string_view token);

}  // namespace kalender_feeds
