#pragma once
// The evaluation of statistics rows per house, departure year, arrival month and stay
// length, with rankings per guest and day and the surplus over the purchase prices.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "statistics/kennzahlen.hpp"

namespace nk_statistik {

// Purchase comparison of one set of key figures.
struct Einkauf {
    double strom = 0, wasser = 0, kosten = 0, je_nacht = 0;
    double gewinn = 0, gewinn_strom = 0, gewinn_wasser = 0, gewinn_nacht = 0;
    std::vector<std::string> fehlt;  // "Strom", "Wasser"
};

// (electricity per kWh, water per m³), each possibly without value.
using Preispaar = std::pair<std::optional<double>, std::optional<double>>;
// House name -> purchase prices.
using Einkaufspreise = std::map<std::string, Preispaar, std::less<>>;

struct JahrEintrag {
    int jahr = 0;
    Kennzahlen k;
};

struct MonatEintrag {
    std::string monat;
    int64_t anzahl = 0;
    // Without value for a month without stays.
    std::optional<double> kwh_nacht, m3_nacht, je_nacht;
    std::optional<int64_t> liter_tag, liter_gast_tag;
};

struct DauerEintrag {
    int naechte = 0;
    double mittel = 0, hoch = 0;
};

struct HausAuswertung {
    std::string name;
    std::string farbe;
    Kennzahlen gesamt;
    std::vector<JahrEintrag> jahre;
    std::array<MonatEintrag, 12> monate;
    std::array<DauerEintrag, 5> dauer;
    std::vector<Zeile*> teuerste, sparsamste;  // the caller's rows
    std::optional<Einkauf> ek;
};

struct Auswertung {
    std::vector<HausAuswertung> haeuser;
    std::optional<Kennzahlen> alle;
    std::optional<Einkauf> ek_alle;
    double voraus_std = 400;
    std::optional<text::Date> von, bis;
    int64_t quellen_excel = 0, quellen_programm = 0;
};

// Writes je_gast_tag, liter_gast_tag and kwh_gast_tag into every row of `zeilen`.
Auswertung auswerten(Zeilen& zeilen, double voraus_std = 400, const Einkaufspreise& einkauf = {});

// The purchase prices of every house, read afresh.
Einkaufspreise nk_einkauf();
// Nothing when both prices are missing.
std::optional<Einkauf> einkauf_von(const Kennzahlen& g, const std::optional<Preispaar>& preise);

json to_json(const Einkauf& e);
json to_json(const Auswertung& a);

}  // namespace nk_statistik
