#pragma once
// Line blocks of the setup assistant: the address, contact and bank settings hold one item
// per line, the assistant's form one item per field.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/web/multidict.hpp"

namespace einrichtung {

// The parts that hold more than white space, each stripped, joined with "\n".
std::string zeilen_verbinden(const std::vector<std::optional<std::string>>& teile);

// A stored contact block as lines; the older one-line form separates its items by " · ".
std::vector<std::string> kontakt_zeilen(std::string_view gespeichert);
// The first line without "@" (an empty line counts), else "".
std::string telefon_zeile(const std::vector<std::string>& kontakt);
// The first line with "@", else "".
std::string mail_zeile(const std::vector<std::string>& kontakt);

// The first of "dropbox", "gdrive", "onedrive" with a local folder in `kal`'s kal_cloud, else
// "lokal".
std::string kalender_vorschlag(const nlohmann::ordered_json& kal);

// "IBAN: …", "BIC: …", "Bank: …" for the bank fields of `f` that are not blank, in this order.
std::vector<std::string> bank_zeilen(const web::MultiDict& f);

}  // namespace einrichtung
