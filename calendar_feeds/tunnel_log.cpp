// What the tunnel agent's log tells: its public address and why it ended; and whether the
// calendar is reachable through the tunnel.
#include <fstream>

#include "calendar_feeds/abruf.hpp"
#include "calendar_feeds/tunnel_intern.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace tunnel {

// The order matters because fehler_aus_log walks from the top and takes the first code found
// anywhere in the log tail, however old its line is. Codes are matched as plain substrings, so a
// new code that begins with an existing one has to stand before it.
const std::vector<std::pair<std::string, std::string>> NGROK_FEHLER = {
    {"ERR_NGROK_105",
     "Der Authtoken ist ungültig. Bitte auf https://dashboard.ngrok.com/get-started/your-authtoken"
     " unter „Your Authtoken“ (nicht „API Keys“) den Token mit dem Kopier-Knopf kopieren und nur "
     "diesen einfügen."},
    {"ERR_NGROK_107",
     "Der Authtoken ist nicht mehr gültig (zurückgesetzt?). Bitte den aktuellen Token aus dem "
     "ngrok-Dashboard unter „Your Authtoken“ neu einfügen."},
    {"ERR_NGROK_4018", "Es ist kein Authtoken eingetragen."},
    {"ERR_NGROK_108",
     "ngrok läuft bereits an anderer Stelle mit diesem Konto (kostenlos ist nur eine Verbindung "
     "gleichzeitig erlaubt). Bitte andere ngrok-Fenster schließen oder den PC neu starten."},
    {"ERR_NGROK_334",
     "Diese Domain ist bereits verbunden – vermutlich läuft ngrok noch an anderer Stelle. Bitte "
     "andere ngrok-Fenster schließen oder den PC neu starten."},
    {"ERR_NGROK_15002",
     "Diese Domain gehört nicht zu Ihrem Konto. Bitte das Feld „ngrok-Domain“ leeren – das "
     "Programm trägt die richtige Domain automatisch ein."},
};

namespace {

bool enthaelt(std::string_view s, std::string_view teil) {
    return s.find(teil) != std::string_view::npos;
}

// Lines split at every kind of line break, as Python's splitlines does.
std::vector<std::string> zeilen(std::string_view t) {
    // "\r\n" stands first in the pattern so that a Windows line end counts as one break and leaves
    // no empty line between.
    static const text::Regex umbruch(
        "\\r\\n|[\\n\\r\\v\\f\\x1c\\x1d\\x1e\\x{85}\\x{2028}\\x{2029}]");
    std::vector<std::string> out;
    size_t a = 0;
    for (const text::Match& m : umbruch.finditer(t)) {
        out.emplace_back(t.substr(a, m.start() - a));
        a = m.end();
    }
    // Text after the last break becomes a line of its own, but a closing break adds no empty one:
    // "a\nb\n" gives "a" and "b".
    if (a < t.size()) out.emplace_back(t.substr(a));
    return out;
}

}  // namespace

std::string log_ende(size_t n) {
    // Binary mode keeps file positions equal to byte counts, which the seek from the end relies
    // on.
    std::ifstream in(log_datei(), std::ios::binary);
    if (!in) return "";
    in.seekg(0, std::ios::end);
    const std::streamoff groesse = in.tellg();
    if (groesse <= 0) return "";
    // n characters lie within the last 4n bytes; three more let the cut skip the rest of a
    // character it would split
    const std::streamoff lesen = std::min<std::streamoff>(groesse, 4 * std::streamoff(n) + 3);
    std::string roh(static_cast<size_t>(lesen), '\0');
    in.seekg(groesse - lesen);
    in.read(roh.data(), lesen);
    // Keeps only the bytes really read, in case the file shrank after its size was taken.
    roh.resize(static_cast<size_t>(in.gcount()));
    size_t a = 0;
    // Only a read that starts inside the file can begin in the middle of a character. With n = 1
    // and four-byte characters, 7 bytes are read, the 3 leftover continuation bytes are dropped
    // and one whole character remains.
    if (lesen < groesse)
        while (a < 3 && a < roh.size() && (static_cast<unsigned char>(roh[a]) & 0xC0) == 0x80) ++a;
    const std::string t = text::valid_utf8(std::string_view(roh).substr(a));
    return std::string(text::last_code_points(t, n));
}

// The address ends at white space or a quote. The last match wins, since a later line tells the
// newer address.
std::string url_aus_log() {
    static const text::Regex url("url=(https://[^\\s\"]+)");
    const auto alle = url.findall(log_ende(8000));
    return alle.empty() ? "" : alle.back();
}

// Looks for the reason in three steps: a known code anywhere in the tail, then the newest line
// marked as an error, then simply the last line.
std::string fehler_aus_log() {
    const std::string t = log_ende(6000);
    for (const auto& [code, text] : NGROK_FEHLER)
        if (enthaelt(t, code)) return text + " (" + code + ")";
    const std::vector<std::string> z = zeilen(t);
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        const std::string& zeile = *it;
        if (!enthaelt(zeile, "err=") && !enthaelt(zeile, "ERR_NGROK") &&
            !enthaelt(zeile, "lvl=eror") && !enthaelt(zeile, "lvl=crit"))
            continue;
        const size_t p = zeile.find("err=");
        // A line marked only by its code or level has no message to cut out, so its last 300
        // characters stand for it.
        if (p == std::string::npos) return std::string(text::last_code_points(zeile, 300));
        std::string_view rest = text::strip(std::string_view(zeile).substr(p + 4));
        // Quotes around the message are dropped: err="connection refused" at the end of a line
        // gives connection refused. Everything after the first "err=" up to the line's end belongs
        // to it.
        const size_t a = rest.find_first_not_of('"');
        rest =
            a == std::string_view::npos ? "" : rest.substr(a, rest.find_last_not_of('"') - a + 1);
        return std::string(text::first_code_points(rest, 300));
    }
    // Blank lines at the end are stripped first, so that the last line has text. A text that is
    // not empty yields at least one line, so back() has an element.
    const std::string_view ganz = text::strip(t);
    if (ganz.empty()) return "ngrok wurde unerwartet beendet.";
    const std::vector<std::string> uebrig = zeilen(ganz);
    return std::string(text::last_code_points(uebrig.back(), 300));
}

std::pair<bool, std::string> testen(std::optional<std::string_view> domain, std::string_view pfad) {
    const std::string url = "https://" + domain_norm(domain) + std::string(pfad);
    const platform::FetchResult antwort = ical::abrufen(url, "Tavelund-Buchung-Test/1.0", 20, 4000);
    if (!antwort.body) return {false, "Nicht erreichbar (" + antwort.error + ")."};
    // An iCalendar file opens with this marker. A fetched body alone proves little, because a
    // notice page of the tunnel service also arrives as a normal answer.
    if (enthaelt(text::valid_utf8(*antwort.body), "BEGIN:VCALENDAR"))
        return {true, "Der Kalender ist aus dem Internet erreichbar – Micazu kann ihn abrufen."};
    return {false, "Antwort ist kein Kalender (evtl. Hinweisseite von ngrok)."};
}

}  // namespace tunnel
