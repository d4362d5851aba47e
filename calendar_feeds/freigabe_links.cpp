// Share links of the calendar files: direct-download form and a one-click test.
#include "calendar_feeds/abruf.hpp"
#include "calendar_feeds/kalender_freigabe.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/session.hpp"

namespace kalender_freigabe {

namespace {

constexpr std::string_view DROPBOX = "dropbox.com";
constexpr std::string_view GDRIVE = "drive.google.com";
constexpr std::string_view ONEDRIVE_KURZ = "1drv.ms";
constexpr std::string_view ONEDRIVE_WEB = "onedrive.live.com";
constexpr std::string_view ONEDRIVE_API = "api.onedrive.com";

bool enthaelt(std::string_view s, std::string_view teil) {
    return s.find(teil) != std::string_view::npos;
}

// An existing dl=0 becomes dl=1, with group 1 keeping the "?" or "&" before it. A link that then
// has neither dl=1 nor raw=1 gets the parameter appended: "a.ics" becomes "a.ics?dl=1",
// "a.ics?k=x" becomes "a.ics?k=x&dl=1".
std::string dropbox(std::string link) {
    static const text::Regex null("([?&])dl=0");
    link = null.sub(link, "\\1dl=1");
    if (!enthaelt(link, "dl=1") && !enthaelt(link, "raw=1"))
        link += (enthaelt(link, "?") ? "&" : "?") + std::string("dl=1");
    return link;
}

}  // namespace

std::string direktlink(std::optional<std::string_view> roh) {
    const std::string link(text::strip(roh.value_or("")));
    if (link.empty()) return link;
    if (enthaelt(link, DROPBOX)) return dropbox(link);
    // Group 1 is the file id, at least 20 characters long. The uc form also matches the download
    // link built below, so converting a converted link gives the same link again.
    static const text::Regex gdrive(
        "drive\\.google\\.com/(?:file/d/|open\\?id=|uc\\?(?:.*&)?id=)([A-Za-z0-9_-]{20,})");
    if (const auto m = gdrive.search(link))
        return "https://" + std::string(GDRIVE) +
               "/uc?export=download&id=" + std::string(m->group(1));
    // The API addresses a shared file by its whole share link, base64url-encoded after "u!".
    if ((enthaelt(link, ONEDRIVE_KURZ) || enthaelt(link, ONEDRIVE_WEB)) &&
        !enthaelt(link, ONEDRIVE_API))
        return "https://" + std::string(ONEDRIVE_API) + "/v1.0/shares/u!" +
               web::base64url_encode(link) + "/root/content";
    return link;
}

// Fetches the link as entered, without passing it through direktlink. The bool tells whether a
// calendar came back; the text is the message for either case.
std::pair<bool, std::string> link_testen(std::optional<std::string_view> roh) {
    std::string url(text::strip(roh.value_or("")));
    if (url.empty()) return {false, "Kein Link eingetragen."};
    if (url.starts_with("webcal://")) url = "https://" + url.substr(9);
    const platform::FetchResult antwort =
        ical::abrufen(url, "Mozilla/5.0 (Tavelund-Buchung Kalendertest)", 20, 2000000);
    if (!antwort.body) return {false, "Nicht erreichbar (" + antwort.error + ")."};
    // Made valid before the text is cut by code points and quoted in the message.
    const std::string inhalt = text::valid_utf8(*antwort.body);
    if (!enthaelt(inhalt, "BEGIN:VCALENDAR")) {
        static const text::Regex leer("\\s+");
        const std::string start = leer.sub(text::first_code_points(inhalt, 120), " ");
        return {false,
                "Der Link liefert keinen Kalender, sondern eine Webseite. Ist die Datei für "
                "„jeden mit dem Link“ freigegeben? (Antwort beginnt mit: „" +
                    start + "…“)"};
    }
    size_t n = 0;
    // 12 is the length of "BEGIN:VEVENT", so the search resumes right after each hit. Every event
    // is counted, cancelled ones and blocks included.
    for (size_t p = inhalt.find("BEGIN:VEVENT"); p != std::string::npos;
         p = inhalt.find("BEGIN:VEVENT", p + 12))
        ++n;
    return {true, "Kalender erreichbar – " + std::to_string(n) + " Belegung" +
                      (n == 1 ? "" : "en") + " gefunden."};
}

}  // namespace kalender_freigabe
