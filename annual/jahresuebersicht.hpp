#pragma once
// The annual overview PDF: per house a heading, six key figures, a twelve-by-thirty-one
// grid of the year's nights and the list of the year's stays; German only.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "annual/jahres_daten.hpp"
#include "lib/pdf/geometry.hpp"

namespace jahresuebersicht {

// German month names, January first.
extern const std::array<const char*, 12> MONATE;

// The PDF bytes of the overview of `jahr` for the records of jahres_daten. No records give
// one page with the footer only. A house colour other than #rrggbb throws.
std::string erstellen(int jahr, const std::vector<Hausjahr>& haeuser,
                      std::string_view vermieter = "", std::string_view kontakt = "");

// `hexfarbe` ("#rrggbb", any case) moved by `anteil` (0..1) towards white, channels rounded
// half to even; lower-case "#rrggbb". Throws Fehler for channels that are no hex numbers.
std::string hell(std::string_view hexfarbe, double anteil);

// Text for paragraph mark-up: "&", "<", ">" escaped.
std::string esc(std::string_view s);

// The key figures of a house; only confirmed stays count.
struct Kennzahlen {
    int buchungen = 0;
    long belegt = 0;     // nights in the year, overlaps counted twice
    int jahrestage = 0;  // 365 or 366
    long gesperrt = 0;
    double umsatz = 0;  // prices of the stays arriving in the year
    int offen_anz = 0, offen_rest = 0;
};
Kennzahlen kennzahlen(const Hausjahr& h, int jahr);
// The six (label, value) pairs as printed.
std::array<std::pair<std::string, std::string>, 6> kennzahl_texte(const Kennzahlen& k, int jahr);

// What holds a night of the year, by day of the year (0 = 1 January): blocked periods
// first, then the stays in list order, a later one taking the nights it shares.
enum class Art { frei, sperre, angebot, gast };
struct Nacht {
    Art art = Art::frei;
    const Jahresbuchung* eintrag = nullptr;
};
std::vector<Nacht> belegung(const Hausjahr& h, int jahr);

// One day cell of the grid: its background and whether it carries the arrival line.
struct Tageszelle {
    pdf::Color farbe;
    bool anreise = false;
};
Tageszelle tageszelle(const std::vector<Nacht>& naechte, std::string_view hausfarbe, int jahr,
                      int monat, int tag);

}  // namespace jahresuebersicht
