/*
 * Picks the statistics rows for a requested departure year and has them evaluated with the
 * standard advance and the purchase prices. A year up to 9999 is served from a small cache shared
 * between requests, valid while the database stand is unchanged; text that is not a number loads
 * every row and derives the years from them.
 */
#include "statistics/auswahl.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include "core/datenstand.hpp"
#include "language/parse.hpp"

namespace nk_statistik {

bool nur_ziffern(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Zeilen auswaehlen(Zeilen alle, std::string_view jahr) {
    if (!nur_ziffern(jahr)) return alle;
    long long j = 0;
    const auto [p, ec] = std::from_chars(jahr.data(), jahr.data() + jahr.size(), j);
    // A number too long for long long, such as twenty nines, fails here and selects nothing rather
    // than everything.
    if (ec != std::errc() || p != jahr.data() + jahr.size()) return {};
    std::erase_if(alle, [j](const Zeile& z) { return z.abreise.y != j; });
    return alle;
}

double voraus_std(const kern::Einstellungen& s) {
    const auto it = s.find("anzahlung_betrag");
    if (it == s.end()) return 400;
    const double v = i18n::fnum(i18n::Wert(it->second), 400);
    return v == 0 ? 400 : v;
}

std::vector<int> jahre(const Zeilen& alle) {
    std::vector<int> out;
    for (const Zeile& z : alle) out.push_back(z.abreise.y);
    std::sort(out.begin(), out.end(), std::greater<>());
    // unique drops only neighbouring duplicates, hence the sort first: 2023, 2025, 2023 becomes
    // 2025, 2023.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

namespace {

// The rows of the years last shown and the list of years, while the database stays
// unchanged: the page and its PDF ask for the same year again and again.
struct Gelesen {
    std::mutex sperre;
    uint64_t stand = 0;
    std::shared_ptr<const std::vector<int>> jahre;
    std::map<long, std::shared_ptr<const Zeilen>> je_jahr;
};
constexpr size_t JAHRE_HOECHSTENS = 4;

std::pair<std::shared_ptr<const std::vector<int>>, std::shared_ptr<const Zeilen>> ein_jahr(long j) {
    const auto lesen = [j] {
        return std::pair(std::make_shared<const std::vector<int>>(nk_statistik_jahre()),
                         std::make_shared<const Zeilen>(nk_statistik_daten(std::nullopt, j)));
    };
    if (kern::gebunden()) return lesen();
    static Gelesen g;
    // If a write lands during the reading, the rows are filed under the older stand and the next
    // call reads again; a stand taken afterwards could pass old rows off as current.
    const uint64_t stand = kern::datenstand();  // before anything is read
    {
        const std::lock_guard lock(g.sperre);
        if (g.stand == stand && g.jahre)
            if (const auto it = g.je_jahr.find(j); it != g.je_jahr.end())
                return {g.jahre, it->second};
    }
    // Read without holding the lock, so two threads may load the same year at once; emplace below
    // then keeps the entry that is already there.
    auto neu = lesen();
    const std::lock_guard lock(g.sperre);
    // A fifth year empties the map instead of evicting one entry; callers still holding an old
    // shared_ptr keep their rows.
    if (g.stand != stand || g.je_jahr.size() >= JAHRE_HOECHSTENS) {
        g.je_jahr.clear();
        g.stand = stand;
    }
    g.jahre = neu.first;
    g.je_jahr.emplace(j, neu.second);
    return neu;
}

}  // namespace

Auswahl auswahl(std::string_view jahr, const kern::Einstellungen& s) {
    Auswahl a;
    if (nur_ziffern(jahr)) {
        // one year: its rows and the list of years, without reading the other years' rows
        long long j = 0;
        const auto [p, ec] = std::from_chars(jahr.data(), jahr.data() + jahr.size(), j);
        if (ec == std::errc() && p == jahr.data() + jahr.size() && j <= 9999) {
            const auto [jahre, zeilen] = ein_jahr(static_cast<long>(j));
            a.jahre = *jahre;
            a.zeilen = *zeilen;  // the evaluation writes into its rows
        } else {
            a.jahre = nk_statistik_jahre();
        }
    } else {
        Zeilen alle = nk_statistik_daten();
        a.jahre = jahre(alle);
        a.zeilen = std::move(alle);
    }
    // a.st holds pointers into a.zeilen. Moving an Auswahl keeps them valid, but a copy's pointers
    // would still refer to the original's rows.
    a.st = auswerten(a.zeilen, voraus_std(s), nk_einkauf());
    return a;
}

}  // namespace nk_statistik
