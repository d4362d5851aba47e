#include "calendar_feeds/ical_lesen.hpp"

#include <algorithm>
#include <optional>

#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace ical {

namespace {

// "\r?\n" followed by one blank or tab removed with that one character. Works on bytes, so
// a fold that splits a multi-byte character joins it again.
std::string entfalten(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' && i + 2 < s.size() && s[i + 1] == '\n' &&
            (s[i + 2] == ' ' || s[i + 2] == '\t')) {
            i += 2;
            continue;
        }
        if (c == '\n' && i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '\t')) {
            i += 1;
            continue;
        }
        out += c;
    }
    return out;
}

bool gueltiges_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t vorher = i;
        const char32_t cp = text::next_code_point(s, i);
        // a replacement character that was not written as one marks a broken sequence
        if (cp == 0xFFFD && s.substr(vorher, 3) != "\xEF\xBF\xBD") return false;
    }
    return true;
}

std::string als_utf8(std::string s) {
    if (gueltiges_utf8(s)) return s;
    return text::to_utf8(text::to_u32(s));
}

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

}  // namespace

std::string ical_unescape(std::string_view v) {
    std::string s(trimmen(v));
    if (s.find('\\') == std::string::npos) return s;
    const auto ersetzen = [&s](std::string_view von, std::string_view zu) {
        std::string out;
        out.reserve(s.size());
        size_t a = 0;
        for (size_t p; (p = s.find(von, a)) != std::string::npos; a = p + von.size()) {
            out.append(s, a, p - a);
            out.append(zu);
        }
        out.append(s, a);
        s = std::move(out);
    };
    ersetzen("\\n", "\n");
    ersetzen("\\N", "\n");
    ersetzen("\\,", ",");
    ersetzen("\\;", ";");
    ersetzen("\\\\", "\\");
    return s;
}

std::vector<FeedEvent> parse_ical(std::string_view roh) {
    const std::string text = als_utf8(entfalten(roh));
    const std::string_view t = text;
    std::vector<Offen> gesammelt;
    std::optional<Offen> aktuell;
    size_t a = 0;
    while (a <= t.size()) {
        size_t e = t.find('\n', a);
        if (e == std::string_view::npos) e = t.size();
        std::string_view zeile = t.substr(a, e - a);
        if (e < t.size() && !zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        a = e + 1;
        if (zeile.starts_with("BEGIN:VEVENT")) {
            aktuell.emplace();
            continue;
        }
        if (zeile.starts_with("END:VEVENT")) {
            if (aktuell && aktuell->start) gesammelt.push_back(std::move(*aktuell));
            aktuell.reset();
            continue;
        }
        if (!aktuell) continue;
        const size_t doppelpunkt = zeile.find(':');
        if (doppelpunkt == std::string_view::npos) continue;
        std::string_view name = zeile.substr(0, doppelpunkt);
        name = name.substr(0, name.find(';'));
        const std::string_view wert = zeile.substr(doppelpunkt + 1);
        const std::string n = gross(name);
        if (n == "DTSTART" || n == "DTEND") {
            if (auto d = datum(wert))
                (n == "DTSTART" ? aktuell->start : aktuell->end) = std::move(d);
        } else if (n == "UID") {
            aktuell->uid = std::string(trimmen(wert));
        } else if (n == "SUMMARY") {
            aktuell->summary = ical_unescape(wert);
        } else if (n == "DESCRIPTION") {
            aktuell->description = ical_unescape(wert);
        } else if (n == "STATUS") {
            aktuell->status = gross(trimmen(wert));
        }
    }
    std::vector<FeedEvent> out;
    out.reserve(gesammelt.size());
    for (Offen& o : gesammelt) {
        if (o.status == "CANCELLED") continue;
        FeedEvent ev;
        ev.start = std::move(*o.start);
        ev.end = o.end ? std::move(*o.end) : tag_danach(ev.start);
        if (ev.end <= ev.start) ev.end = tag_danach(ev.start);
        ev.summary = o.summary ? std::move(*o.summary) : "";
        ev.uid = o.uid && !o.uid->empty()
                     ? std::move(*o.uid)
                     : "ohne-uid-" + ev.start + "-" + ev.end + "-" + ev.summary;
        ev.description = o.description ? std::move(*o.description) : "";
        out.push_back(std::move(ev));
    }
    return out;
}

}  // namespace ical
