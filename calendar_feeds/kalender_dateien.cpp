/*
 * Writes each house's iCal text to its own .ics file and reports which houses were written. Names
 * are worked out for the full list of houses at once, in id order, since a clash is settled by
 * which house came first. The writer then pairs names and texts by house id, compares the new text
 * with the file on disk apart from its time stamps, and leaves equal files untouched. One mutex
 * spans the whole run, folder creation included.
 */
#include "calendar_feeds/kalender_dateien.hpp"

#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "calendar_feeds/ical_export.hpp"
#include "calendar_feeds/kalender_dateien_intern.hpp"
#include "calendar_feeds/kalender_freigabe.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/pfade.hpp"
#include "lib/platform/atomic_file.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/text/unicode.hpp"

namespace ical {

namespace fs = std::filesystem;

namespace {

// Two posts at the same moment must not write one file at once.
std::mutex lauf_sperre;

// A space and both UTF-8 bytes of "ö" count as other characters, so "Haus Möwe 2" becomes
// "haus_m_we_2".
std::string stamm(const sql::Row& h) {
    std::string name = h["name"].str();
    if (name.empty()) name = "haus" + h["id"].str();
    // Some letters lower-case into a-z (the Kelvin sign into "k").
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) {
            name = text::to_lower(name);
            break;
        }
    std::string out;
    bool lauf = false;
    for (const char c : name) {
        const char k = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if ((k >= 'a' && k <= 'z') || (k >= '0' && k <= '9')) {
            // The separator waits for the next kept character, so runs at either end leave no "_".
            if (lauf && !out.empty()) out += '_';
            lauf = false;
            out += k;
        } else {
            lauf = true;
        }
    }
    // a name of other letters only ("Ö") would give the hidden file ".ics"
    if (out.empty()) out = "haus" + h["id"].str();
    return out;
}

// The text without the values of its DTSTAMP lines.
std::string ohne_stempel(std::string_view s) {
    static constexpr std::string_view MARKE = "DTSTAMP:";
    std::string out;
    out.reserve(s.size());
    size_t a = 0;
    for (;;) {
        const size_t p = s.find(MARKE, a);
        if (p == std::string_view::npos) break;
        out.append(s.substr(a, p - a));
        // The value ends at the first whitespace, so the line break after it stays in the result.
        size_t e = p + MARKE.size();
        while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
        a = e;
    }
    out.append(s.substr(a));
    return out;
}

}  // namespace

std::string kalender_dateiname(const sql::Row& h) {
    return stamm(h) + ".ics";
}

std::map<int64_t, std::string> kalender_dateinamen() {
    return namen_fuer(kern::q("SELECT id, name FROM houses ORDER BY id"));
}

std::map<int64_t, std::string> namen_fuer(const kern::Rows& haeuser) {
    std::map<int64_t, std::string> out;
    std::set<std::string> vergeben;
    for (const sql::Row& h : haeuser) {
        std::string datei = kalender_dateiname(h);
        // The four characters cut off are ".ics". Houses 3 and 7, both "Strand", get "strand.ics"
        // and "strand_7.ics"; if an earlier house already holds "strand_7.ics", the loop goes on
        // to "strand_7_7.ics".
        while (vergeben.count(datei))
            datei = datei.substr(0, datei.size() - 4) + "_" + h["id"].str() + ".ics";
        vergeben.insert(datei);
        out.emplace(h["id"].as_int(), datei);
    }
    return out;
}

std::string kalender_dir() {
    return kalender_freigabe::ziel(kern::get_settings(), kern::DATEN_DIR.string()).first;
}

std::vector<std::string> kalender_dateien_schreiben() {
    std::lock_guard lock(lauf_sperre);
    const fs::path ordner = kalender_dir();
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) return {};
    std::vector<std::string> geschrieben;
    // The same rows feed the names, the texts and the loop, so a house added meanwhile cannot turn
    // up below without a name.
    const kern::Rows haeuser = kern::q("SELECT id, name FROM houses ORDER BY id");
    const auto namen = namen_fuer(haeuser);
    const auto texte = alle_kalender(haeuser);
    for (const sql::Row& h : haeuser) {
        const int64_t id = h["id"].as_int();
        const std::string& neu = texte.at(id);
        const fs::path pfad = ordner / namen.at(id);
        const auto alt = platform::read_file(pfad);
        // A missing file has no old text and is written. If the stamps were compared too, a new
        // DTSTAMP alone would rewrite the file.
        if (alt && ohne_stempel(*alt) == ohne_stempel(neu)) continue;
        platform::write_file_atomic(pfad, neu);
        geschrieben.push_back(h["name"].str());
    }
    return geschrieben;
}

}  // namespace ical
