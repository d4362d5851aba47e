// Dictionaries of the interface languages and the translation of single text pieces.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/pfade.hpp"
#include "language/ui_intern.hpp"
#include "language/ui_texte.hpp"
#include "lib/platform/log.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"

namespace ui_sprache {

namespace fs = std::filesystem;

namespace {

// Guards the loaded dictionaries, the retired ones and the chosen folder. It is not recursive and
// `ordner()` takes it itself, so no caller may hold it while asking for the folder.
std::mutex wb_sperre;
// Held by pointer, so a reference handed out by `woerterbuch` keeps its address when the entry
// moves to `abgelegt`.
std::map<std::string, std::unique_ptr<const Woerterbuch>, std::less<>> woerterbuecher;
// Dictionaries of an earlier folder stay alive: callers may still hold them.
std::vector<std::unique_ptr<const Woerterbuch>> abgelegt;
std::optional<fs::path> ordner_gesetzt;
// Atomic so that `intern::stand()` can read it without `wb_sperre`; the caches compare it on each
// lookup.
std::atomic<uint64_t> ordner_stand{0};
// The English and the Dutch dictionary both read the supplement, so without this flag its bad
// lines would be reported for each of them.
std::atomic<bool> zusatz_gemeldet{false};

fs::path ordner() {
    std::lock_guard lock(wb_sperre);
    return ordner_gesetzt ? *ordner_gesetzt : kern::BASE / "sprachen";
}

// The language file: a JSON object of texts; anything else contributes nothing.
void json_laden(Woerterbuch& wb, const fs::path& datei) {
    const auto inhalt = platform::read_file(datei);
    // A file that starts with a byte order mark is ignored as a whole, like an unreadable one.
    if (!inhalt || inhalt->rfind("\xEF\xBB\xBF", 0) == 0) return;
    // Exceptions are off, so broken JSON comes back as a discarded value. The ordered type keeps
    // the order of the file, which matters because the first fitting "{}" entry wins.
    const auto j = nlohmann::ordered_json::parse(*inhalt, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return;
    for (const auto& [k, v] : j.items())
        if (v.is_string()) wb.hinzu(k, v.get<std::string>());
}

// The supplement: German, English, Dutch separated by tabs. A line that is not UTF-8 is
// skipped (and reported once), so one bad line does not cost the whole dictionary.
void zusatz_laden(Woerterbuch& wb, const fs::path& datei, size_t spalte) {
    const auto inhalt = platform::read_file(datei);
    if (!inhalt) return;
    const std::string_view s = *inhalt;
    std::vector<size_t> schlecht;
    // Counts empty and comment lines too, so the numbers in the warning match the file.
    size_t nr = 0;
    for (size_t pos = 0; pos < s.size();) {
        size_t ende = s.find_first_of("\r\n", pos);
        size_t weiter;
        if (ende == std::string_view::npos) {
            ende = s.size();
            weiter = ende;
        } else {
            // CR LF is one line end: in "a\r\nb" `ende` is 1 and `weiter` 3. Counting it twice
            // would shift the reported line numbers.
            weiter = ende + (s[ende] == '\r' && ende + 1 < s.size() && s[ende + 1] == '\n' ? 2 : 1);
        }
        const std::string_view zeile = s.substr(pos, ende - pos);
        pos = weiter;
        ++nr;
        if (!text::is_valid_utf8(zeile)) {
            schlecht.push_back(nr);
            continue;
        }
        if (zeile.empty() || zeile[0] == '#') continue;
        std::vector<std::string_view> teile;
        for (size_t a = 0;;) {
            const size_t t = zeile.find('\t', a);
            teile.push_back(zeile.substr(a, t == std::string_view::npos ? t : t - a));
            if (t == std::string_view::npos) break;
            a = t + 1;
        }
        // Empty columns count as parts, so "a\t\tb" has three and passes this check, while a line
        // with a missing or an extra tab is dropped.
        if (teile.size() != 3) continue;
        // `hinzu` keeps the first entry of a key, so the language file, loaded earlier, wins over
        // the supplement.
        wb.hinzu(std::string(teile[0]), std::string(teile[spalte]));
    }
    // `exchange` returns the old value, so of two threads loading at once just one writes the
    // warning.
    if (!schlecht.empty() && !zusatz_gemeldet.exchange(true)) {
        std::string zeilen;
        for (size_t z : schlecht) zeilen += (zeilen.empty() ? "" : ", ") + std::to_string(z);
        logging::warning(datei.string() + ": Zeile " + zeilen +
                         " ist kein UTF-8 und wird übergangen");
    }
}

bool rand_ascii(char c) {
    switch (c) {
        case ' ':
        case ':':
        case '(':
        case ')':
        case '-':
        case ',':
        case '.':
        case '\n':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

bool rand_leer(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Length of the border character at the start (end) of s, 0 when there is none.
size_t rand_am_anfang(std::string_view s) {
    if (s.empty()) return 0;
    if (rand_ascii(s[0])) return 1;
    if (s.rfind("\xC2\xB7", 0) == 0) return 2;
    if (s.rfind("\xE2\x80\x93", 0) == 0) return 3;
    return 0;
}

size_t rand_am_ende(std::string_view s) {
    if (s.empty()) return 0;
    if (rand_ascii(s.back())) return 1;
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xB7") return 2;
    if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE2\x80\x93") return 3;
    return 0;
}

bool wortbuchstabe(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == U'Ä' || c == U'Ö' ||
           c == U'Ü' || c == U'ä' || c == U'ö' || c == U'ü' || c == U'ß';
}

bool ascii_buchstabe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Tells whether there is anything to translate: two letters side by side. "A 4" has none. "Öl"
// fails the quick ASCII scan, because Ö is two bytes, and is found by the pass over code points.
bool hat_wort(std::string_view s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (ascii_buchstabe(s[i]) && ascii_buchstabe(s[i + 1])) return true;
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return false;
    bool vorher = false;
    for (size_t i = 0; i < s.size();) {
        const bool jetzt = wortbuchstabe(text::next_code_point(s, i));
        if (jetzt && vorher) return true;
        vorher = jetzt;
    }
    return false;
}

// Every run of white space as one blank.
std::string zusammenziehen(std::string_view s) {
    // Text that is already in lookup form is copied without decoding. Any non-ASCII byte takes the
    // slow path, since Unicode has white space of its own.
    bool schlicht = true;  // ASCII without tabs, line ends or double blanks
    for (size_t i = 0; schlicht && i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        schlicht = b >= 0x20 && b < 0x80 && !(b == ' ' && i + 1 < s.size() && s[i + 1] == ' ');
    }
    if (schlicht) return std::string(s);
    std::string out;
    out.reserve(s.size());
    bool leer = false;
    for (size_t i = 0; i < s.size();) {
        const size_t a = i;
        const char32_t c = text::next_code_point(s, i);
        if (text::is_space(c)) {
            if (!leer) out += ' ';
            leer = true;
        } else {
            out.append(s.substr(a, i - a));
            leer = false;
        }
    }
    return out;
}

}  // namespace

namespace intern {
// Per thread, so that one thread collecting texts does not change the lookups of another.
thread_local bool nur_kerne = false;

uint64_t stand() {
    return ordner_stand.load();
}

}  // namespace intern

bool ist_sprache(std::string_view l) {
    for (const auto& s : SPRACHEN)
        if (s == l) return true;
    return false;
}

void Woerterbuch::hinzu(std::string schluessel, std::string wert) {
    if (index_.find(std::string_view(schluessel)) != index_.end()) return;
    // The index stores positions, not pointers, because the list may move its elements as it
    // grows. The key is copied here before the next line moves it away.
    index_.emplace(schluessel, liste_.size());
    liste_.emplace_back(std::move(schluessel), std::move(wert));
}

// The pointer leads into the list and holds until the next `hinzu`; dictionaries from
// `woerterbuch` are const once published.
const std::string* Woerterbuch::finde(std::string_view schluessel) const {
    const auto it = index_.find(schluessel);
    return it == index_.end() ? nullptr : &liste_[it->second].second;
}

void woerterbuch_ordner(const fs::path& o) {
    std::lock_guard lock(wb_sperre);
    ordner_gesetzt = o;
    for (auto& [k, wb] : woerterbuecher) abgelegt.push_back(std::move(wb));
    // The loop above left null pointers in the map; a later lookup would dereference them if they
    // stayed.
    woerterbuecher.clear();
    ordner_stand.fetch_add(1);
    zusatz_gemeldet = false;
}

// Files are read without the lock, so two threads may load the same language at once. `emplace`
// then keeps the first dictionary and both callers get that one.
const Woerterbuch& woerterbuch(std::string_view lang) {
    static const Woerterbuch leer;
    if (!ist_sprache(lang)) return leer;
    {
        std::lock_guard lock(wb_sperre);
        const auto it = woerterbuecher.find(lang);
        if (it != woerterbuecher.end()) return *it->second;
    }
    const fs::path o = ordner();
    auto wb = std::make_unique<Woerterbuch>();
    json_laden(*wb, o / (std::string(lang) + ".json"));
    // Column 0 holds the German key, so for "de" the supplement is not read.
    const size_t spalte = lang == "en" ? 1 : lang == "nl" ? 2 : 0;
    if (spalte) zusatz_laden(*wb, o / "zusatz.tsv", spalte);
    std::lock_guard lock(wb_sperre);
    const auto [it, neu] = woerterbuecher.emplace(std::string(lang), std::move(wb));
    return *it->second;
}

std::string stueck_uebersetzen(std::string_view s, const Nachschlag& fn) {
    // Byte counts of the border at both ends. The end is measured only on what the front left
    // over, so "---" gives 3 and 0 and nothing is counted twice.
    size_t vorn = 0, hinten = 0;
    while (const size_t n = rand_am_anfang(s.substr(vorn))) vorn += n;
    while (const size_t n = rand_am_ende(s.substr(vorn, s.size() - vorn - hinten))) hinten += n;
    if (vorn + hinten == s.size() || !hat_wort(s.substr(vorn, s.size() - vorn - hinten)))
        return std::string(s);
    const auto ersetzt = [&](size_t v, size_t h, const std::string& neu) {
        std::string out;
        out.reserve(v + neu.size() + h);
        out.append(s.substr(0, v));
        out += neu;
        out.append(s.substr(s.size() - h));
        return out;
    };
    const std::string schluessel = zusammenziehen(s.substr(vorn, s.size() - vorn - hinten));
    const auto neu = fn(schluessel);
    // `fn` may answer with the key itself when it knows nothing, so an equal answer counts as not
    // found and the longer forms get their turn.
    if (neu && *neu != schluessel) return ersetzt(vorn, hinten, *neu);
    // Keys that begin or end with a border character ("English (US)", "– automatisch –")
    // are asked next with them, white space alone taken off, then with the closing
    // parenthesis that an opening one inside asks for. Such an answer counts only when it
    // found something.
    if (!intern::nur_kerne) {
        const auto gefunden = [&](size_t v, size_t h) -> std::optional<std::string> {
            const std::string k = zusammenziehen(s.substr(v, s.size() - v - h));
            auto t = fn(k);
            if (t && *t != k) return t;
            return std::nullopt;
        };
        size_t v = 0, h = 0;
        while (v < vorn && rand_leer(s[v])) ++v;
        while (h < hinten && rand_leer(s[s.size() - 1 - h])) ++h;
        // When the border is white space alone, this form would repeat the first question.
        if (v < vorn || h < hinten)
            if (auto t = gefunden(v, h)) return ersetzt(v, h, *t);
        const std::string_view kern = s.substr(vorn, s.size() - vorn - hinten);
        const auto auf = std::count(kern.begin(), kern.end(), '(');
        const auto zu = std::count(kern.begin(), kern.end(), ')');
        // For "English (US):" the core is "English (US" and `hinten` is 2. One byte given back
        // asks for "English (US)", and the colon stays outside.
        if (auf > zu && hinten > 0 && s[s.size() - hinten] == ')' && h < hinten)
            if (auto t = gefunden(vorn, hinten - 1)) return ersetzt(vorn, hinten - 1, *t);
    }
    // No answer returns the piece untouched, whereas an answer equal to the key still puts in the
    // core with its white space collapsed.
    if (!neu) return std::string(s);
    return ersetzt(vorn, hinten, *neu);
}

std::string text_stueckweise(std::string_view t, const Nachschlag& fn) {
    if (t.find('\0') == std::string_view::npos && t.find('&') == std::string_view::npos)
        return stueck_uebersetzen(t, fn);
    // The group makes `split` return the separators too, so marks and references are copied
    // unchanged. "Haus &amp; Hof" is therefore looked up as "Haus" and "Hof", not as one text.
    static const text::Regex trenner("(\\x00\\d+\\x00|&#?\\w+;)");
    std::string out;
    for (const auto& stueck : trenner.split(t)) {
        if (!stueck) continue;
        if (!stueck->empty() && ((*stueck)[0] == '\0' || (*stueck)[0] == '&'))
            out += *stueck;
        else
            out += stueck_uebersetzen(*stueck, fn);
    }
    return out;
}

}  // namespace ui_sprache
