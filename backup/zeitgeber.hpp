#pragma once
// When automatic backups run: the backup lock, the deferred backup after changes and the
// final backup at the end.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sicherung {

// Held by every backup run from start to end, whoever started it.
inline std::mutex sperre;

using Funktion = std::function<std::vector<std::string>(std::string_view grund)>;

// Cancels a waiting deferred backup and arms a new one: after `sekunden` without another
// call, `funktion("nach Änderung")` runs on a thread of its own. Never waits for a backup.
void spaeter_sichern(Funktion funktion, double sekunden = 90);

// Drops a deferred backup that still waits and runs `funktion("Programmende")` at once in
// the caller's thread. Errors reach the caller.
void ausstehende_sofort(const Funktion& funktion);

// Returns once no backup run holds the lock (a deferred run that began meanwhile ends first).
void laufende_abwarten();

}  // namespace sicherung
