#include "calendar_feeds/ical_lesen.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "calendar_feeds/ical_lesen_intern.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace ical {

namespace {

// Bytes that are no UTF-8 become U+FFFD; a line break ends any sequence, so doing this per
// line gives what doing it for the whole text gives.
void als_utf8(std::string& s) {
    if (!text::is_valid_utf8(s)) s = text::to_utf8(text::to_u32(s));
}

// The lines of the text after unfolding, one at a time, into a buffer used again and again:
// "\r?\n" followed by one blank or tab is removed with that character, then the text is
// split at "\r?\n". Working on bytes joins a fold that splits a multi-byte character.
class Zeilen {
  public:
    explicit Zeilen(std::string_view t) : t_(t) {}
    bool naechste(std::string& zeile) {
        if (fertig_) return false;
        zeile.clear();
        for (;;) {
            const size_t e = t_.find('\n', a_);
            if (e == std::string_view::npos) {
                zeile.append(t_.substr(a_));
                fertig_ = true;
                return true;
            }
            zeile.append(t_.substr(a_, e - a_));
            if (e + 1 < t_.size() && (t_[e + 1] == ' ' || t_[e + 1] == '\t')) {
                if (e > 0 && t_[e - 1] == '\r') zeile.pop_back();  // part of the fold
                a_ = e + 2;
                continue;
            }
            if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
            a_ = e + 1;
            return true;
        }
    }

  private:
    std::string_view t_;
    size_t a_ = 0;
    bool fertig_ = false;
};

std::string_view trimmen(std::string_view s) {
    // the common case without any non-ASCII blank is handled without decoding
    while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
        s.remove_suffix(1);
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return text::strip(s);
    return s;
}

std::string gross(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return text::to_upper(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

enum class Feld { anderes, dtstart, dtend, uid, summary, description, status };

// The property as its upper-cased name reads; ASCII names without building a string.
Feld feld(std::string_view name) {
    static constexpr std::pair<std::string_view, Feld> FELDER[] = {
        {"DTSTART", Feld::dtstart},
        {"DTEND", Feld::dtend},
        {"UID", Feld::uid},
        {"SUMMARY", Feld::summary},
        {"DESCRIPTION", Feld::description},
        {"STATUS", Feld::status},
    };
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::string g = gross(name);  // "uıd" upper-cases to "UID"
            for (const auto& [n, f] : FELDER)
                if (g == n) return f;
            return Feld::anderes;
        }
    for (const auto& [n, f] : FELDER) {
        if (n.size() != name.size()) continue;
        bool gleich = true;
        for (size_t i = 0; i < n.size() && gleich; ++i) {
            char c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            gleich = c == n[i];
        }
        if (gleich) return f;
    }
    return Feld::anderes;
}

// The date at the start of a DTSTART/DTEND value, when its digits form a calendar date.
std::optional<std::string> datum(std::string_view wert) {
    const std::string_view v = trimmen(wert);
    std::string ziffern;
    const std::string_view kopf = v.substr(0, 40);
    if (std::all_of(kopf.begin(), kopf.end(), [](char c) { return c >= 0; })) {
        // ASCII: the same pattern read by hand, as feeds are long
        size_t i = 0;
        const auto zahl = [&](int n) {
            for (int k = 0; k < n; ++k, ++i) {
                if (i >= v.size() || v[i] < '0' || v[i] > '9') return false;
                ziffern += v[i];
            }
            return true;
        };
        if (!zahl(4)) return std::nullopt;
        if (i < v.size() && v[i] == '-') ++i;
        if (!zahl(2)) return std::nullopt;
        if (i < v.size() && v[i] == '-') ++i;
        if (!zahl(2)) return std::nullopt;
    } else {
        static const text::Regex MUSTER("(\\d{4})-?(\\d{2})-?(\\d{2})");
        const auto m = MUSTER.match(v);
        if (!m) return std::nullopt;
        ziffern = text::ascii_digits(std::string(m->group(1)) + std::string(m->group(2)) +
                                     std::string(m->group(3)));
    }
    const int y = std::stoi(ziffern.substr(0, 4));
    const int mo = std::stoi(ziffern.substr(4, 2));
    const int d = std::stoi(ziffern.substr(6, 2));
    // impossible dates never reach the store, whose readers would fail on them
    if (!text::Date::valid(y, mo, d)) return std::nullopt;
    return ziffern.substr(0, 4) + "-" + ziffern.substr(4, 2) + "-" + ziffern.substr(6, 2);
}

struct Offen {
    std::optional<std::string> uid, start, end, summary, description, status;
};

std::string tag_danach(const std::string& iso) {
    return text::Date::parse_iso(iso)->plus_days(1).iso();
}

// A closed event with a start as a feed event; cancelled ones are left out.
void abschliessen(Offen o, std::vector<FeedEvent>& out) {
    if (o.status == "CANCELLED") return;
    FeedEvent ev;
    ev.start = std::move(*o.start);
    ev.end = o.end ? std::move(*o.end) : tag_danach(ev.start);
    if (ev.end <= ev.start) ev.end = tag_danach(ev.start);
    ev.summary = o.summary ? std::move(*o.summary) : "";
    ev.uid = o.uid && !o.uid->empty() ? std::move(*o.uid)
                                      : "ohne-uid-" + ev.start + "-" + ev.end + "-" + ev.summary;
    ev.description = o.description ? std::move(*o.description) : "";
    out.push_back(std::move(ev));
}

}  // namespace

std::string ical_unescape(std::string_view v) {
    const std::string_view t = trimmen(v);
    if (t.find('\\') == std::string_view::npos) return std::string(t);
    // "\n", "\N", "\," and "\;" in one pass: none of them can make or use a pair of another,
    // so one pass gives what four passes in a row give; "\\" runs after them, on their result.
    std::string s;
    s.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const char n = i + 1 < t.size() ? t[i + 1] : '\0';
        if (c == '\\' && (n == 'n' || n == 'N')) {
            s += '\n';
            ++i;
        } else if (c == '\\' && (n == ',' || n == ';')) {
            s += n;
            ++i;
        } else {
            s += c;
        }
    }
    if (s.find("\\\\") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
    }
    return out;
}

std::vector<FeedEvent> parse_ical(std::string_view roh) {
    std::vector<FeedEvent> out;
    std::optional<Offen> aktuell;
    Zeilen zeilen(roh);
    std::string puffer;
    while (zeilen.naechste(puffer)) {
        als_utf8(puffer);
        const std::string_view zeile = puffer;
        if (zeile.starts_with("BEGIN:VEVENT")) {
            aktuell.emplace();
            continue;
        }
        if (zeile.starts_with("END:VEVENT")) {
            if (aktuell && aktuell->start) abschliessen(std::move(*aktuell), out);
            aktuell.reset();
            continue;
        }
        if (!aktuell) continue;
        const size_t doppelpunkt = zeile.find(':');
        if (doppelpunkt == std::string_view::npos) continue;
        std::string_view name = zeile.substr(0, doppelpunkt);
        name = name.substr(0, name.find(';'));
        const std::string_view wert = zeile.substr(doppelpunkt + 1);
        switch (feld(name)) {
            case Feld::dtstart:
                if (auto d = datum(wert)) aktuell->start = std::move(d);
                break;
            case Feld::dtend:
                if (auto d = datum(wert)) aktuell->end = std::move(d);
                break;
            case Feld::uid:
                aktuell->uid = std::string(trimmen(wert));
                break;
            case Feld::summary:
                aktuell->summary = ical_unescape(wert);
                break;
            case Feld::description:
                aktuell->description = ical_unescape(wert);
                break;
            case Feld::status:
                aktuell->status = gross(trimmen(wert));
                break;
            case Feld::anderes:
                break;
        }
    }
    return out;
}

}  // namespace ical
