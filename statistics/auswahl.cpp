#include "statistics/auswahl.hpp"

#include <algorithm>
#include <charconv>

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
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Auswahl auswahl(std::string_view jahr, const kern::Einstellungen& s) {
    Auswahl a;
    if (nur_ziffern(jahr)) {
        // one year: its rows and the list of years, without reading the other years' rows
        a.jahre = nk_statistik_jahre();
        long long j = 0;
        const auto [p, ec] = std::from_chars(jahr.data(), jahr.data() + jahr.size(), j);
        if (ec == std::errc() && p == jahr.data() + jahr.size() && j <= 9999)
            a.zeilen = nk_statistik_daten(std::nullopt, static_cast<long>(j));
    } else {
        Zeilen alle = nk_statistik_daten();
        a.jahre = jahre(alle);
        a.zeilen = std::move(alle);
    }
    a.st = auswerten(a.zeilen, voraus_std(s), nk_einkauf());
    return a;
}

}  // namespace nk_statistik
