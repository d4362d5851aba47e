/*
 * Loads the settings table into a map that is kept until the database changes, and derives the age
 * limit ALTER from it on each read. Writing goes through ex, whose commit makes the next
 * get_settings read the table again.
 */
#include "core/einstellungen.hpp"

#include <cmath>
#include <cstdlib>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"

namespace kern {

namespace {

// Turns "\r\n" and a lone "\r" into "\n": "a\r\nb\rc" becomes "a\nb\nc".
std::string zeilenenden(std::string s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A number as the user typed it, decimal comma allowed.
std::optional<double> zahl(std::string_view s) {
    std::string t(s);
    for (auto& c : t)
        if (c == ',') c = '.';
    const auto a = t.find_first_not_of(" \t\n\r");
    if (a == std::string::npos) return std::nullopt;
    t = t.substr(a, t.find_last_not_of(" \t\n\r") - a + 1);
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // The whole text must be a number: " 4,50 " gives 4.5, but "1.234,5" becomes "1.234.5" and
    // gives nothing.
    if (end != t.c_str() + t.size()) return std::nullopt;
    return d;
}

}  // namespace

int alter_grenze(const Einstellungen& s) {
    const auto it = s.find("alter_grenze");
    if (it == s.end()) return 16;
    const auto z = zahl(it->second);
    // strtod also accepts "inf" and "nan".
    if (!z || !std::isfinite(*z)) return 16;
    const double w = std::trunc(*z);
    // Cut off before the range check: "29,9" gives 29, while "0,5" gives 0 and so falls back to
    // 16.
    return w >= 1 && w <= 29 ? static_cast<int>(w) : 16;
}

Einstellungen get_settings() {
    // Every page reads the settings several times: one read per change of the database.
    static JeDatenstand<Einstellungen> gelesen;
    const auto s = gelesen.holen([] {
        Einstellungen s;
        for (const auto& r : q("SELECT * FROM settings"))
            s.emplace(r["key"].str(), zeilenenden(r["value"].str()));
        return s;
    });
    ALTER.store(alter_grenze(*s));
    return *s;
}

std::string einstellung(const Einstellungen& s, std::string_view key, std::string_view fallback) {
    const auto it = s.find(key);
    // A key stored with an empty value gives that empty value, not the fallback.
    return it == s.end() ? std::string(fallback) : it->second;
}

// Values already stored stay as they are; only missing keys are added.
void einstellungen_vorbelegen(sql::Connection& con) {
    for (const auto& [k, v] : DEFAULT_SETTINGS)
        con.execute("INSERT OR IGNORE INTO settings(key,value) VALUES(?,?)", {k, v});
}

void einstellung_setzen(std::string_view key, std::string_view value) {
    ex("INSERT OR REPLACE INTO settings(key,value) VALUES(?,?)", {key, value});
}

}  // namespace kern
