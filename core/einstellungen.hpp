#pragma once
// The settings store: key/value text rows of the table `settings`.
#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/db/sqlite.hpp"

namespace kern {

using Einstellungen = std::map<std::string, std::string, std::less<>>;

// The 75 seeded keys with their default texts, in seeding order.
extern const std::vector<std::pair<std::string, std::string>> DEFAULT_SETTINGS;

// Child age limit of the text layer (fills `{alter}`); set by every get_settings().
inline std::atomic<int> ALTER{16};

// Every row of `settings` as the database holds them now, line ends normalised to "\n"
// (read again after any change of the database, kept per process in between).
// NULL values read as "". Also updates ALTER from `alter_grenze`.
Einstellungen get_settings();

// `alter_grenze` of a settings map: whole number 1..29, else 16.
int alter_grenze(const Einstellungen& s);

// Value of a key, or the fallback when the key is missing.
std::string einstellung(const Einstellungen& s, std::string_view key,
                        std::string_view fallback = "");

// Seeds the missing keys on the caller's connection (INSERT OR IGNORE).
void einstellungen_vorbelegen(sql::Connection& con);

// Writes one key (INSERT OR REPLACE) through its own connection.
void einstellung_setzen(std::string_view key, std::string_view value);

}  // namespace kern
