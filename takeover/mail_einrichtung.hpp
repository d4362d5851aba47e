#pragma once
// A prepared guest-mail account ("mail_einrichtung.json" in the program folder) taken into
// the settings once; the file is removed afterwards.
namespace uebernahme {

void mail_einrichtung_uebernehmen();

}  // namespace uebernahme
