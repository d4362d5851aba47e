/*
 * Writes the stays of houses as iCalendar text and serves one house's calendar to callers that
 * know the token. build_ical and alle_kalender put a calendar together from the same parts: kopf,
 * one ereignis per row of the auswahl query, then ENDE. Each takes the time stamp once, so all
 * events of a run carry the same DTSTAMP. ical_export checks token and house before it builds
 * anything.
 */
#include "calendar_feeds/ical_export.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "calendar_feeds/ical_export_intern.hpp"
#include "core/datenbank.hpp"
#include "core/konstanten.hpp"
#include "lib/platform/clock.hpp"
#include "lib/text/date.hpp"

namespace ical {

namespace {

std::string utc_stempel() {
    const std::time_t t = std::chrono::system_clock::to_time_t(platform::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Turns "2025-07-04" into "20250704", the form that VALUE=DATE requires.
void ohne_striche(std::string& out, std::string_view iso) {
    for (const char c : iso)
        if (c != '-') out += c;
}

}  // namespace

std::string ical_escape(std::optional<std::string_view> t) {
    std::string out;
    if (!t) return out;
    out.reserve(t->size());
    // One pass over the input, so a backslash added for "," or ";" is not escaped a second time.
    for (const char c : *t) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ';':
                out += "\\;";
                break;
            case ',':
                out += "\\,";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

// The stays that the calendars carry: confirmed, not from the portal, not linked to it, and
// not departed more than 60 days ago. `wo` narrows it to one house. "+": the departures from
// 60 days ago on pick the stays, not the confirmed ones or the house's along all years.
std::string auswahl(std::string_view wo) {
    // `wo` goes in front of the other conditions, so it must end in "AND " and its parameter comes
    // before the date. COALESCE and NULLIF make an empty or NULL source count as manual; a bare
    // NULL<>'micazu' would be NULL and drop the row.
    return "SELECT house_id, id, anreise, abreise FROM bookings WHERE " + std::string(wo) +
           "+status='bestaetigt' AND COALESCE(NULLIF(quelle,''),'manuell')<>'micazu' "
           "AND micazu_uid IS NULL AND abreise>=? ORDER BY +house_id, +anreise, id";
}

// On 2025-03-31 this gives 2025-01-30. ISO dates sort as text in date order, so the query can
// compare them directly.
std::string grenze() {
    return text::today().plus_days(-60).iso();
}

std::string kopf(std::optional<std::string_view> name) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tavelund Buchung//DE\r\n"
           "CALSCALE:GREGORIAN\r\nX-WR-CALNAME:" +
           ical_escape(name) + "\r\n";
}

// Reads columns by position, so it depends on the column order in auswahl: 1 is the id, 2 the
// arrival, 3 the departure. The UID stays the same between exports, and its domain is how
// import_events recognises these events when they come back. DTEND is exclusive in iCalendar, so a
// stay from 4 to 11 July leaves the 11th free for the next arrival.
void ereignis(std::string& out, const sql::Row& b, const std::string& stempel) {
    out += "BEGIN:VEVENT\r\nUID:buchung-";
    out += b[1].str();
    out += "@";
    out += kern::UID_DOMAIN;
    out += "\r\nDTSTAMP:";
    out += stempel;
    out += "\r\nDTSTART;VALUE=DATE:";
    ohne_striche(out, b[2].text());
    out += "\r\nDTEND;VALUE=DATE:";
    ohne_striche(out, b[3].text());
    out += "\r\nSUMMARY:Belegt\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
}

constexpr std::string_view ENDE = "END:VCALENDAR\r\n";

}  // namespace

std::string build_ical(int64_t house_id) {
    const auto h = kern::q1("SELECT name FROM houses WHERE id=?", {house_id});
    const std::string stempel = utc_stempel();
    std::string out = kopf(h ? std::optional<std::string_view>((*h)["name"].text()) : std::nullopt);
    const auto buchungen = kern::q(auswahl("+house_id=? AND "), {house_id, grenze()});
    // 200 bytes per event is only an estimate to spare reallocations; a wrong value does no harm
    // to the text.
    out.reserve(out.size() + buchungen.size() * 200 + ENDE.size());
    for (const sql::Row& b : buchungen) ereignis(out, b, stempel);
    out += ENDE;
    return out;
}

std::map<int64_t, std::string> alle_kalender(const std::vector<sql::Row>& haeuser) {
    const std::string stempel = utc_stempel();
    std::map<int64_t, std::string> out;
    // Each house gets its header before the bookings are read, so one without stays still yields a
    // complete, empty calendar.
    for (const sql::Row& h : haeuser)
        out.emplace(h["id"].as_int(), kopf(std::string_view(h["name"].text())));
    for (const sql::Row& b : kern::q(auswahl(""), {grenze()})) {
        // The query covers all houses; stays of houses that were not passed in are dropped here.
        const auto it = out.find(b[0].as_int());
        if (it != out.end()) ereignis(it->second, b, stempel);
    }
    for (auto& [id, text] : out) text += ENDE;
    return out;
}

web::Response ical_export(web::Request& r) {
    const auto token = kern::q1("SELECT value FROM settings WHERE key='ical_token'");
    // A missing token setting, a wrong token and an unknown house all answer 404, so the reply
    // does not tell them apart.
    if (!token || token->operator[](0).str() != r.view_str("token")) throw web::HttpError(404);
    const int64_t hid = r.view_int("hid");
    if (!kern::q1("SELECT 1 FROM houses WHERE id=?", {hid})) throw web::HttpError(404);
    web::Response res;
    res.body = build_ical(hid);
    res.content_type = "text/calendar; charset=utf-8";
    // as the portals expect it, unquoted
    res.set_header("Content-Disposition", "inline; filename=haus" + std::to_string(hid) + ".ics");
    res.passthrough = true;
    return res;
}

web::Response ical_start(web::Request&) {
    return web::text("Tavelund-Kalender");
}

}  // namespace ical
