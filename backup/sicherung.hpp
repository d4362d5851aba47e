#pragma once
// The backup gate of the program and its web side: the manual backup and the newest
// protocol line for the settings page.
#include <string>
#include <string_view>
#include <vector>

#include "backup/sichern.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace sicherung {

// The fingerprints of the last runs, for the life of the process.
inline Merken SICHERUNG_MERKEN;

// Every backup run passes here: automatic ones only while `backup_aktiv` is "1";
// "von Hand" always. Errors of the settings read and of the run reach the caller.
std::vector<std::string> backup_erstellen(std::string_view grund = "");

// The newest non-empty line of the protocol, or "".
std::string backup_letzte();

// POST /einstellungen/backup: a backup now, whatever `backup_aktiv` says.
web::Response backup_jetzt(web::Request& r);

}  // namespace sicherung
