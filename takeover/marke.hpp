#pragma once
// What each one-time takeover checks first: its file, then the markers in the settings.
#include <filesystem>
#include <string>

#include "lib/db/sqlite.hpp"

namespace uebernahme {

inline bool datei_da(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// The settings key holds a value: that takeover has run.
inline bool marke_gesetzt(sql::Connection& con, const char* key) {
    const auto r = con.query_one("SELECT value FROM settings WHERE key=?", {key});
    return r && !(*r)[0].str().empty();
}

inline void marke_setzen(sql::Connection& con, const char* key, const std::string& wert) {
    con.execute("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, wert});
}

}  // namespace uebernahme
