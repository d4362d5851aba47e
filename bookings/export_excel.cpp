/*
 * Writes the completed bookings into a workbook with two sheets: one row per booking with a sum
 * row, and totals per house. The table spalten drives the first sheet: headings, widths, number
 * formats and the member each cell is read from. erstellen creates the writer and one Formate
 * object, which both sheets share so that equal cell styles are registered once. Since the writer
 * runs with rows in order, each sheet is filled strictly from top to bottom.
 */
#include "bookings/export_excel.hpp"

#include <fmt/format.h>

#include <optional>
#include <type_traits>

#include "language/format.hpp"
#include "lib/text/date.hpp"
#include "lib/text/round.hpp"
#include "lib/xlsx/writer.hpp"

namespace export_excel {

using buchungen::Exportzeile;

// The order here is the column order in the sheet. Each entry holds heading, key, row member,
// width and number format, with nullptr for no number format. The EUR format also makes a column
// summed, and the first three columns stay frozen while scrolling, so reordering or reformatting
// has effects beyond looks.
const std::vector<Spalte> spalten = {
    {"Nr.", "nr", &Exportzeile::nr, 7, nullptr},
    {"Haus", "haus", &Exportzeile::haus, 18, nullptr},
    {"Gast", "gast", &Exportzeile::gast, 26, nullptr},
    {"Land", "land", &Exportzeile::land, 13, nullptr},
    {"Anreise", "anreise", &Exportzeile::anreise, 11, DATUM},
    {"Abreise", "abreise", &Exportzeile::abreise, 11, DATUM},
    {"Nächte", "naechte", &Exportzeile::naechte, 8, "0"},
    {"Pers.", "personen", &Exportzeile::personen, 6, "0"},
    {"Quelle", "quelle", &Exportzeile::quelle, 9, nullptr},
    {"Übernachtung", "uebernachtung", &Exportzeile::uebernachtung, 13, EUR},
    {"Endreinigung", "reinigung", &Exportzeile::reinigung, 12, EUR},
    {"Zuschläge", "zuschlaege", &Exportzeile::zuschlaege, 11, EUR},
    {"Rabatte", "rabatte", &Exportzeile::rabatte, 11, EUR},
    {"Weitere Personen", "zusatzpers", &Exportzeile::zusatzpers, 12, EUR},
    {"Kurtaxe 7 %", "steuer", &Exportzeile::steuer, 12, EUR},
    {"Miete gesamt (Rechnung)", "miete", &Exportzeile::miete, 14, EUR},
    {"davon MwSt.", "mwst", &Exportzeile::mwst, 11, EUR},
    {"Rechnung Nr.", "rechnung_nr", &Exportzeile::rechnung_nr, 13, nullptr},
    {"Miete bezahlt am", "miete_bezahlt", &Exportzeile::miete_bezahlt, 13, DATUM},
    {"NK-Voraus\u00ADzahlung", "voraus", &Exportzeile::voraus, 12, EUR},
    {"Vorauszahlung bezahlt am", "voraus_bezahlt", &Exportzeile::voraus_bezahlt, 13, DATUM},
    {"Strom kWh", "strom_kwh", &Exportzeile::strom_kwh, 10, "#,##0.0"},
    {"Strom €", "strom_eur", &Exportzeile::strom_eur, 10, EUR},
    {"Wasser m³", "wasser_m3", &Exportzeile::wasser_m3, 10, "#,##0.000"},
    {"Wasser €", "wasser_eur", &Exportzeile::wasser_eur, 10, EUR},
    {"Nebenkosten gesamt", "nk", &Exportzeile::nk, 12, EUR},
    {"Rückzahlung (+) / Nachzahlung (\u2212)", "saldo", &Exportzeile::saldo, 15, EUR},
    {"NK-Abrechnung Nr.", "nk_nr", &Exportzeile::nk_nr, 13, nullptr},
    {"NK erledigt am", "nk_erledigt", &Exportzeile::nk_erledigt, 12, DATUM},
    {"Status", "status_text", &Exportzeile::status_text, 22, nullptr},
};

namespace {

constexpr std::uint32_t GRUEN = 0x1F6F5C, WEISS = 0xFFFFFF;
const xlsx::Edge DATENRAND{xlsx::Line::thin, 0xDDD6C8};

// Euro columns and the nights get a total; persons, kWh and m³ do not. The null test comes first
// because a string_view must not be built from a null pointer.
bool summiert(const Spalte& s) {
    return (s.format && std::string_view(s.format) == EUR) || std::string_view(s.key) == "naechte";
}

std::string ohne_weiche_trennung(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\u00AD") == 0) {
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

// Looks up a house's fill colour. White is the fallback for an id that is no integer, a house not
// in the map and a text that parse_rgb rejects.
std::uint32_t hausfarbe(const std::map<int64_t, std::string>& hausfarben, const xlsx::Value& id) {
    const auto* hid = std::get_if<std::int64_t>(&id);
    const auto it = hid ? hausfarben.find(*hid) : hausfarben.end();
    if (it == hausfarben.end()) return WEISS;
    std::string_view f = it->second;
    // Drops leading '#' signs, so "#1F6F5C" becomes "1F6F5C". For an empty text or one of '#'
    // alone the search returns npos, and std::min limits that to the length, as removing more than
    // the view holds is undefined.
    f.remove_prefix(std::min(f.find_first_not_of('#'), f.size()));
    return xlsx::parse_rgb(f).value_or(WEISS);
}

// A number of the row; none, an empty text or anything else counts 0.
double zahl(const xlsx::Value& v, bool& dezimal) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        // Only set, never cleared, so a single float marks a whole running sum as decimal.
        dezimal = true;
        return *d;
    }
    return 0;
}

// A running total that remembers whether its inputs were all integers. Nights of 3 and 4 are
// written as the integer 7, while one float among the values makes the result a number rounded to
// two places.
struct Summe {
    double wert = 0;
    bool dezimal = false;  // a float went in: rounded to the cent on writing
    void add(const xlsx::Value& v, double faktor = 1) { wert += faktor * zahl(v, dezimal); }
    xlsx::Value zelle() const {
        if (dezimal) return text::round_half_even(wert, 2);
        return static_cast<std::int64_t>(wert);
    }
};

// The totals of one house; rueck and nach split the balance by its sign, and both are kept as
// positive amounts.
struct Haussumme {
    int64_t n = 0;
    Summe naechte, miete, steuer, mwst, nk, rueck, nach;
    xlsx::Value id;
};

// A style of bold or plain text in a colour, on a solid fill when one is given.
xlsx::Style schrift(bool fett, std::optional<std::uint32_t> farbe = {},
                    std::optional<std::uint32_t> fuellung = {}) {
    xlsx::Style s;
    s.bold = fett;
    s.font_color = farbe;
    s.fill = fuellung;
    return s;
}

xlsx::Style zahlen(const std::string& format, bool fett = false) {
    xlsx::Style s = schrift(fett);
    s.number_format = format;
    return s;
}

// Registers each distinct style with the writer once and hands out the stored format afterwards,
// so thousands of cells share a few formats. It keeps a reference to the writer, which must
// outlive it.
struct Formate {
    xlsx::Format titel, untertitel, kopf, kopf_einfach, summe_text;
    std::map<std::string, xlsx::Format> daten, summe;  // by number format
    std::map<std::uint32_t, xlsx::Format> haus_mit_rand, haus;

    explicit Formate(xlsx::Writer& w) : w_(w) {
        xlsx::Style t = schrift(true, GRUEN);
        t.font_size = 14;
        titel = w.format(t);
        untertitel = w.format(schrift(false, 0x6B7A80));
        xlsx::Style k = schrift(true, WEISS, GRUEN);
        // Registered before wrapping and centring are switched on, so only kopf, the heading of
        // the wide sheet, has them.
        kopf_einfach = w.format(k);
        k.wrap = k.vertical_center = true;
        kopf = w.format(k);
        summe_text = w.format(schrift(true));
    }
    // Serves the data cells of every column, not just dates. A null number format is stored under
    // the empty text.
    xlsx::Format datum(const char* zahlformat) {
        return einmal(daten, zahlformat ? zahlformat : "", [&](const std::string& f) {
            xlsx::Style s = zahlen(f);
            s.bottom = DATENRAND;
            return w_.format(s);
        });
    }
    // Needs a number format that is not null; the columns that summiert selects all have one.
    xlsx::Format summen(const char* zahlformat) {
        return einmal(summe, zahlformat, [&](const std::string& f) {
            xlsx::Style s = zahlen(f, true);
            s.top = {xlsx::Line::medium, GRUEN};
            return w_.format(s);
        });
    }
    // The same colour with and without a bottom edge is two different formats, hence one map for
    // each.
    xlsx::Format hausfeld(std::uint32_t farbe, bool rand) {
        return einmal(rand ? haus_mit_rand : haus, farbe, [&](std::uint32_t f) {
            xlsx::Style s = schrift(true, WEISS, f);
            if (rand) s.bottom = DATENRAND;
            return w_.format(s);
        });
    }

  private:
    // K is deduced from the map alone, because type_identity_t takes the key out of deduction;
    // that lets datum and summen pass a const char* for a std::string key. neu runs only when the
    // key is not there yet.
    template <class K, class F>
    static xlsx::Format einmal(std::map<K, xlsx::Format>& m, const std::type_identity_t<K>& k,
                               F neu) {
        auto it = m.find(k);
        if (it == m.end()) it = m.emplace(k, neu(k)).first;
        return it->second;
    }
    xlsx::Writer& w_;
};

// Expects at least one row, which buchungen_export ensures by redirecting on an empty result;
// otherwise letzte would fall on the heading row.
void buchungsblatt(xlsx::Writer& w, Formate& fm, const std::vector<Exportzeile>& zeilen,
                   std::string_view titel, const std::map<int64_t, std::string>& hausfarben) {
    xlsx::Sheet ws = w.add_sheet("Abgeschlossene Buchungen");
    const text::Date heute = text::today();
    ws.write(0, 0, std::string(titel), fm.titel);
    ws.write(1, 0,
             "Erstellt am " + i18n::fmt_date(heute) + " · " + std::to_string(zeilen.size()) +
                 " Buchungen",
             fm.untertitel);

    // Rows count from 0 here but from 1 in Excel formulas. With two bookings the data is in rows 4
    // and 5, the sum goes to row 6, and its formula for column J reads =SUM(J5:J6).
    const int kopf = 3, erste = 4;
    std::vector<xlsx::Format> datenformat;
    for (size_t c = 0; c < spalten.size(); ++c) {
        const int col = static_cast<int>(c);
        ws.write(kopf, col, ohne_weiche_trennung(spalten[c].titel), fm.kopf);
        ws.set_column_width(col, col, spalten[c].breite);
        // Fetched once per column, so the cell loop needs no lookup by number format.
        datenformat.push_back(fm.datum(spalten[c].format));
    }
    ws.set_row_height(kopf, 32);
    const int letzte = erste + static_cast<int>(zeilen.size()) - 1;
    // the sheet's settings before its rows: once a row is written, no earlier one can be named
    ws.freeze_panes(erste, 3);
    ws.set_landscape();
    ws.set_paper(9);
    ws.fit_to_pages(1, 0);
    ws.repeat_rows(kopf, kopf);
    // The range ends at the last booking, which keeps the sum row out of sorting and filtering.
    ws.autofilter(kopf, 0, letzte, static_cast<int>(spalten.size()) - 1);

    // Added up alongside the cells, so each sum formula can be written together with its result.
    std::vector<double> summen(spalten.size(), 0.0);
    static const xlsx::Value leer;
    for (size_t i = 0; i < zeilen.size(); ++i) {
        const int row = erste + static_cast<int>(i);
        const Exportzeile& z = zeilen[i];
        for (size_t c = 0; c < spalten.size(); ++c) {
            const xlsx::Value& v = z.*spalten[c].wert;
            bool dezimal = false;
            summen[c] += zahl(v, dezimal);
            const auto* text = std::get_if<std::string>(&v);
            // The house column is recognised by its member pointer, not its position, and is
            // filled with the colour of that house.
            const xlsx::Format f = spalten[c].wert == &Exportzeile::haus
                                       ? fm.hausfeld(hausfarbe(hausfarben, z.haus_id), true)
                                       : datenformat[c];
            // an empty text is no cell; the value itself goes in, not a copy of it
            ws.write(row, static_cast<int>(c), text && text->empty() ? leer : v, f);
        }
    }

    ws.write(letzte + 1, 0, std::string("Summe"), fm.summe_text);
    for (size_t c = 0; c < spalten.size(); ++c) {
        if (!summiert(spalten[c])) continue;
        const std::string b = xlsx::column_name(static_cast<int>(c));
        // The formula gets summen[c] as its value as well, computed from the same cells the range
        // covers.
        ws.write_formula(letzte + 1, static_cast<int>(c),
                         fmt::format("=SUM({}{}:{}{})", b, erste + 1, b, letzte + 1), summen[c],
                         fm.summen(spalten[c].format));
    }
}

// Groups by house name, not id: houses of the same name share one line, coloured after the first
// booking found. Rows whose house is not a text are collected under an empty name.
void haeuserblatt(xlsx::Writer& w, Formate& fm, const std::vector<Exportzeile>& zeilen,
                  const std::map<int64_t, std::string>& hausfarben) {
    xlsx::Sheet ws = w.add_sheet("Summen je Haus");
    ws.write(0, 0, std::string("Summen je Haus"), fm.titel);
    const char* kopf[] = {"Haus",  "Buchungen",   "Nächte",        "Miete gesamt", "Kurtaxe",
                          "MwSt.", "Nebenkosten", "Rückzahlungen", "Nachzahlungen"};
    for (int c = 0; c < 9; ++c) ws.write(2, c, std::string(kopf[c]), fm.kopf_einfach);
    ws.set_column_width(0, 0, 18);
    ws.set_column_width(1, 8, 15);

    // by name, in code point order (UTF-8 bytes sort the same way)
    std::map<std::string, Haussumme> haeuser;
    for (const auto& z : zeilen) {
        const auto* name = std::get_if<std::string>(&z.haus);
        auto [it, neu] = haeuser.try_emplace(name ? *name : std::string());
        Haussumme& h = it->second;
        if (neu) h.id = z.haus_id;
        ++h.n;
        h.naechte.add(z.naechte);
        h.miete.add(z.miete);
        h.steuer.add(z.steuer);
        h.mwst.add(z.mwst);
        h.nk.add(z.nk);
        bool dezimal = false;
        // A positive balance is a refund, a negative one an additional payment, whose sign is
        // turned: -12.50 adds 12.50 to nach. Zero counts in neither. The local flag is discarded,
        // since add sets the one in the sum itself.
        const double saldo = zahl(z.saldo, dezimal);
        if (saldo > 0) h.rueck.add(z.saldo);
        if (saldo < 0) h.nach.add(z.saldo, -1);
    }

    const xlsx::Format eur = w.format(zahlen(EUR));
    int row = 3;
    for (const auto& [name, h] : haeuser) {
        ws.write(row, 0, name, fm.hausfeld(hausfarbe(hausfarben, h.id), false));
        ws.write(row, 1, h.n);
        ws.write(row, 2, h.naechte.zelle());
        int c = 3;
        // The order must match the headings from the fourth column on.
        for (const Summe* s : {&h.miete, &h.steuer, &h.mwst, &h.nk, &h.rueck, &h.nach})
            ws.write(row, c++, s->zelle(), eur);
        ++row;
    }
}

}  // namespace

// Returns the finished file as bytes. hausfarben maps house ids to colour texts; a house missing
// from it does not fail but is filled white.
std::string erstellen(const std::vector<Exportzeile>& zeilen, std::string_view titel,
                      const std::map<int64_t, std::string>& hausfarben) {
    // thousands of rows, each written once from top to bottom
    xlsx::Writer w({.rows_in_order = true});
    // Declared after the writer it refers to, so it is also destroyed first.
    Formate fm(w);
    buchungsblatt(w, fm, zeilen, titel, hausfarben);
    haeuserblatt(w, fm, zeilen, hausfarben);
    return w.finish();
}

}  // namespace export_excel
