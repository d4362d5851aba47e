// Messages into the interface language: exact dictionary entries and "{}" pattern entries.
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "language/ui_intern.hpp"
#include "language/ui_texte.hpp"
#include "lib/text/regex.hpp"

namespace ui_sprache {

namespace {

struct Muster {
    std::string anker;
    text::Regex rx;
    std::string v;
};
using MusterListe = std::vector<Muster>;

std::mutex muster_sperre;
std::map<std::string, std::shared_ptr<const MusterListe>, std::less<>> muster_je_sprache;
uint64_t muster_stand = 0;

// Results of the pattern search per language: the answers of a page repeat the same texts
// (names, dates, already translated words), and the search walks every pattern entry.
// Bounded, so texts that never come again cannot pile up.
constexpr size_t GEMERKT_HOECHSTENS = 50000;
std::shared_mutex gemerkt_sperre;
struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::map<std::string, std::unordered_map<std::string, std::string, Hash, std::equal_to<>>,
         std::less<>>
    gemerkt;
uint64_t gemerkt_stand = 0;

MusterListe liste_bauen(const Woerterbuch& wb) {
    MusterListe liste;
    for (const auto& [k, v] : wb.eintraege()) {
        if (k.find("{}") == std::string::npos) continue;
        std::vector<std::string_view> teile;
        const std::string_view ks = k;
        for (size_t a = 0;;) {
            const size_t p = ks.find("{}", a);
            teile.push_back(ks.substr(a, p == std::string_view::npos ? p : p - a));
            if (p == std::string_view::npos) break;
            a = p + 2;
        }
        std::string muster = "^";
        std::string_view anker = teile[0];
        for (size_t i = 0; i < teile.size(); ++i) {
            if (i) muster += "(.+?)";
            muster += text::regex_escape(teile[i]);
            if (teile[i].size() > anker.size()) anker = teile[i];
        }
        muster += "$";
        liste.push_back(Muster{std::string(anker), text::Regex(muster, text::DOTALL), v});
    }
    return liste;
}

std::shared_ptr<const MusterListe> liste_von(std::string_view l, const Woerterbuch& wb) {
    {
        std::lock_guard lock(muster_sperre);
        if (muster_stand != intern::stand()) {
            muster_je_sprache.clear();
            muster_stand = intern::stand();
        }
        const auto it = muster_je_sprache.find(l);
        if (it != muster_je_sprache.end()) return it->second;
    }
    auto neu = std::make_shared<const MusterListe>(liste_bauen(wb));
    std::lock_guard lock(muster_sperre);
    return muster_je_sprache.emplace(std::string(l), std::move(neu)).first->second;
}

std::string nach_muster(std::string_view msg, std::string_view l, const Woerterbuch& wb,
                        int tiefe = 0);

// A captured value: its entry, else (a value that is itself program text with data, such as
// "Buchung #3 (…)", or a list of them joined by "; ") each part by pattern.
std::string wert(std::string_view w, std::string_view ganz, std::string_view l,
                 const Woerterbuch& wb, int tiefe) {
    if (const std::string* t = wb.finde(w)) return *t;
    if (tiefe >= 3 || w.size() >= ganz.size()) return std::string(w);
    std::string out;
    for (size_t a = 0;;) {
        const size_t e = w.find("; ", a);
        const std::string_view teil = w.substr(a, e == std::string_view::npos ? e : e - a);
        const std::string* t = wb.finde(teil);
        out += t ? *t : nach_muster(teil, l, wb, tiefe + 1);
        if (e == std::string_view::npos) break;
        out += "; ";
        a = e + 2;
    }
    return out;
}

std::string nach_muster(std::string_view msg, std::string_view l, const Woerterbuch& wb,
                        int tiefe) {
    const auto liste = liste_von(l, wb);
    for (const Muster& m : *liste) {
        // inside a value only entries with text of their own: "{}" alone fits anything
        if (tiefe > 0 && m.anker.empty()) continue;
        if (msg.find(m.anker) == std::string_view::npos) continue;
        const auto treffer = m.rx.match(msg);
        if (!treffer) continue;
        std::vector<std::string> werte;
        for (size_t g = 1; g <= treffer->groups(); ++g) {
            werte.push_back(wert(treffer->group(g), msg, l, wb, tiefe));
        }
        // "{}" places of the translation from left to right: the next value, then empty
        std::string out;
        size_t naechster = 0;
        const std::string_view v = m.v;
        for (size_t a = 0;;) {
            const size_t p = v.find("{}", a);
            out.append(v.substr(a, p == std::string_view::npos ? p : p - a));
            if (p == std::string_view::npos) break;
            if (naechster < werte.size()) out += werte[naechster++];
            a = p + 2;
        }
        return out;
    }
    return std::string(msg);
}

}  // namespace

std::string hinweis(std::string_view msg, std::string_view l) {
    return intern::hinweis_mit(woerterbuch(l), msg, l);
}

std::string intern::hinweis_mit(const Woerterbuch& wb, std::string_view msg, std::string_view l) {
    if (const std::string* t = wb.finde(msg)) return *t;
    const uint64_t stand = intern::stand();
    {
        std::shared_lock lock(gemerkt_sperre);
        if (gemerkt_stand == stand) {
            const auto sp = gemerkt.find(l);
            if (sp != gemerkt.end()) {
                const auto it = sp->second.find(msg);
                if (it != sp->second.end()) return it->second;
            }
        }
    }
    std::string ergebnis = nach_muster(msg, l, wb);
    std::unique_lock lock(gemerkt_sperre);
    if (gemerkt_stand != stand) {
        gemerkt.clear();
        gemerkt_stand = stand;
    }
    auto& sp = gemerkt[std::string(l)];
    if (sp.size() >= GEMERKT_HOECHSTENS) sp.clear();
    sp.emplace(std::string(msg), ergebnis);
    return ergebnis;
}

}  // namespace ui_sprache
