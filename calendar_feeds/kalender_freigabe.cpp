/*
 * Finds the sync folders of Dropbox, OneDrive and Google Drive on this PC and turns the stored
 * settings into the folder for the calendar files. Detection goes by environment variables,
 * Dropbox's own JSON file and known folder names under HOME; a candidate counts if it is a
 * directory at that moment, and results are not cached. ziel uses such a list to pick the folder,
 * and programm_liegt_in uses one to tell whether a given folder already lies in a cloud folder.
 * The service key that both return selects the text in anleitung.
 */
#include "calendar_feeds/kalender_freigabe_intern.hpp"

#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "lib/platform/read_file.hpp"
#include "lib/text/unicode.hpp"

namespace kalender_freigabe {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string, std::string>> DIENSTE = {
    {"programm", "Programmordner"}, {"dropbox", "Dropbox"},       {"onedrive", "OneDrive"},
    {"gdrive", "Google Drive"},     {"ordner", "Anderer Ordner"}, {"lokal", "Nur auf diesem PC"},
};

const char* const UNTERORDNER = "Tavelund-Kalender";

namespace {

// An unset variable and an empty one both come back as "", so callers need just one test.
std::string umgebung(const char* name) {
    const char* v = ::getenv(name);
    return v ? std::string(v) : std::string();
}

bool ist_ordner(const fs::path& p) {
    // With the error_code overload a path that is missing or cannot be queried gives false instead
    // of an exception.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::optional<std::string> im_heimordner(const char* name) {
    const std::string home = umgebung("HOME");
    if (home.empty()) return std::nullopt;
    const fs::path p = fs::path(home) / name;
    if (ist_ordner(p)) return p.string();
    return std::nullopt;
}

// A path of the Dropbox client's "info.json", or nothing (unreadable, no JSON, no folder).
std::optional<std::string> aus_info_json(const fs::path& datei) {
    const auto inhalt = platform::read_file(datei);
    if (!inhalt) return std::nullopt;
    // With exceptions switched off, broken JSON comes back as a discarded value, which the next
    // line tests.
    const auto j = nlohmann::json::parse(*inhalt, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // The personal account wins over the business one; an entry whose folder no longer exists is
    // passed over for the next.
    for (const char* art : {"personal", "business"}) {
        const auto it = j.find(art);
        if (it == j.end() || !it->is_object()) continue;
        const auto pfad = it->find("path");
        if (pfad == it->end() || !pfad->is_string()) continue;
        const std::string p = pfad->get<std::string>();
        if (!p.empty() && ist_ordner(p)) return p;
    }
    return std::nullopt;
}

// Path parts of the absolute, normalised form, without a trailing empty part.
std::vector<std::string> teile(const std::string& p) {
    std::vector<std::string> out;
    // lexically_normal resolves "." and ".." by text alone and does not follow symbolic links.
    // "/home/a/Dropbox/" ends in an empty part; with that dropped it yields the same parts as the
    // path without the slash.
    for (const auto& t : fs::absolute(fs::path(p)).lexically_normal())
        if (!t.empty()) out.push_back(t.string());
    return out;
}

}  // namespace

std::optional<std::string> dropbox() {
    // An info.json that yields no existing folder is no failure: the next variable is tried, then
    // the home folder.
    for (const char* var : {"APPDATA", "LOCALAPPDATA"}) {
        const std::string basis = umgebung(var);
        if (basis.empty()) continue;
        if (auto p = aus_info_json(fs::path(basis) / "Dropbox" / "info.json")) return p;
    }
    return im_heimordner("Dropbox");
}

std::optional<std::string> onedrive() {
    // The first variable that names an existing folder wins, so the order here is the order of
    // preference.
    for (const char* var : {"OneDriveConsumer", "OneDrive", "OneDriveCommercial"}) {
        const std::string v = umgebung(var);
        if (!v.empty() && ist_ordner(v)) return v;
    }
    return im_heimordner("OneDrive");
}

std::optional<std::string> gdrive() {
    for (const char* name : {"Google Drive", "My Drive", "Meine Ablage"})
        if (auto p = im_heimordner(name)) return p;
    // Drive letters exist only on Windows: the mask of drives in use is 0 here.
    return std::nullopt;
}

CloudOrdner cloud_ordner() {
    return {{"dropbox", dropbox()}, {"onedrive", onedrive()}, {"gdrive", gdrive()}};
}

std::optional<std::string> programm_liegt_in(const std::string& base,
                                             const std::optional<CloudOrdner>& cloud) {
    // An empty list counts as absent and starts a new lookup.
    const CloudOrdner liste = cloud && !cloud->empty() ? *cloud : cloud_ordner();
    const std::vector<std::string> b = teile(base);
    for (const auto& [schluessel, ordner] : liste) {
        if (!ordner || ordner->empty()) continue;
        const std::vector<std::string> o = teile(*ordner);
        // Whole parts are compared, so "/home/a/Dropbox2" does not lie in "/home/a/Dropbox". The
        // size test must come first, because std::equal would otherwise read past the end of b.
        if (o.size() <= b.size() && std::equal(o.begin(), o.end(), b.begin())) return schluessel;
    }
    return std::nullopt;
}

// The second value can differ from the stored setting: a cloud service whose folder is not found,
// an own folder left empty and an unknown key all end at the last line with "programm".
std::pair<std::string, std::string> ziel(const kern::Einstellungen& s, const std::string& base) {
    std::string dienst = text::stripped(kern::einstellung(s, "kalender_dienst"));
    if (dienst.empty()) dienst = "programm";
    const std::string standard = (fs::path(base) / "kalender").string();
    if (dienst == "dropbox" || dienst == "onedrive" || dienst == "gdrive") {
        for (const auto& [schluessel, ordner] : cloud_ordner())
            if (schluessel == dienst && ordner)
                return {(fs::path(*ordner) / UNTERORDNER).string(), dienst};
    } else if (dienst == "ordner") {
        const std::string o = text::stripped(kern::einstellung(s, "kalender_ordner"));
        if (!o.empty()) return {o, "ordner"};
    } else if (dienst == "lokal") {
        return {standard, "lokal"};
    }
    return {standard, "programm"};
}

std::string anleitung(std::string_view dienst) {
    // Must stand before the plain "lokal" case below, which would otherwise answer first and point
    // to the tunnel link.
    if (dienst == "lokal" && umgebung("TAVELUND_OHNE_TUNNEL") == "1")
        return "Die Datei liegt nur auf diesem PC – ein Channelmanager kann sie so nicht "
               "abrufen. Wählen Sie oben unter „Kalender-Abgleich“ einen Cloud-Ordner (Dropbox, "
               "Google Drive, OneDrive) oder einen eigenen Webspace-Ordner.";
    if (dienst == "dropbox")
        return "Im Windows-Explorer Rechtsklick auf die Datei → „Dropbox-Link kopieren“ (bzw. "
               "„Teilen“ → „Link kopieren“).";
    if (dienst == "programm")
        return "Im Windows-Explorer Rechtsklick auf die Datei → „Dropbox-Link kopieren“ bzw. bei "
               "OneDrive „Teilen“ → „Link kopieren“.";
    if (dienst == "onedrive")
        return "Im Windows-Explorer Rechtsklick auf die Datei → „Teilen“ → „Jeder mit dem Link "
               "kann anzeigen“ → „Link kopieren“. Bitte danach unbedingt „Link testen“ – nicht "
               "jeder Channelmanager kann OneDrive-Links lesen; Dropbox oder Google Drive sind "
               "zuverlässiger.";
    if (dienst == "gdrive")
        return "Im Windows-Explorer Rechtsklick auf die Datei → „Google Drive“ → „Teilen“ → unter "
               "„Allgemeiner Zugriff“ „Jeder, der über den Link verfügt“ wählen → „Link "
               "kopieren“.";
    if (dienst == "ordner")
        return "Den Internet-Link, unter dem die Datei in diesem Ordner öffentlich erreichbar ist "
               "(z. B. eigener Webspace), hier eintragen.";
    if (dienst == "lokal")
        return "Die Datei liegt nur auf diesem PC. Für den Channelmanager bitte den Tunnel-Link "
               "(unten) verwenden – er funktioniert nur, solange das Programm läuft.";
    return "";
}

}  // namespace kalender_freigabe
