/*
 * Holds the words of the housekeeping list per language and picks and formats by language code.
 * Both the word lookup and the date text fall back to German for an unknown code, so a list never
 * mixes two languages through the fallback. The table is built once at start-up and only read
 * afterwards, which lets callers keep references into it.
 */
#include "housekeeping/texte.hpp"

#include <cstdio>

namespace housekeeping {

// The same keys must stand in all three languages, because Texte::operator[] uses the result of
// find() without a check and a key absent from one language would be undefined behaviour there.
// Keep the placeholders {alter} and {zeit} spelled alike in each translation. The seven weekday
// names run from Monday to Sunday, since datum_text indexes them by weekday number.
const std::map<std::string, Texte, std::less<>> TEXTE = {
    {"de",
     {{{"flug", "Flug"},
       {"ankunft", "Ankunft"},
       {"abflug", "Abflug"},
       {"titel", "Housekeeping-Liste"},
       {"zeitraum", "Zeitraum"},
       {"erstellt", "Erstellt am"},
       {"haus", "Haus"},
       {"anreise", "Anreise"},
       {"abreise", "Abreise"},
       {"tage", "Tage"},
       {"gast", "Gast"},
       {"gaeste", "Gäste"},
       {"kontakt", "Kontakt"},
       {"hinweis", "Hinweis"},
       {"erw", "über {alter}"},
       {"kinder", "Kinder"},
       {"ab", "ab"},
       {"bis", "bis"},
       {"uhr", "Uhr"},
       {"keine", "Keine Aufenthalte in diesem Zeitraum."},
       {"plan", "Reinigungsplan"},
       {"datum", "Datum"},
       {"nach", "Reinigung nach Abreise von"},
       {"naechste", "Nächste Anreise"},
       {"wechsel", "Gästewechsel am selben Tag – Reinigung bis {zeit} Uhr fertig"},
       {"frei_bis", "frei bis"},
       {"keine_folge", "keine weitere Buchung"},
       {"lang", "Langzeit"},
       {"angebot", "noch nicht bestätigt"},
       {"laufend", "läuft bereits"},
       {"naechster", "nächster Gast (nach dem Zeitraum)"},
       {"seite", "Seite"}},
      {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}}},
    {"nl",
     {{{"flug", "Vlucht"},
       {"ankunft", "aankomst"},
       {"abflug", "vertrek"},
       {"titel", "Housekeeping-lijst"},
       {"zeitraum", "Periode"},
       {"erstellt", "Gemaakt op"},
       {"haus", "Huis"},
       {"anreise", "Aankomst"},
       {"abreise", "Vertrek"},
       {"tage", "Dagen"},
       {"gast", "Gast"},
       {"gaeste", "Gasten"},
       {"kontakt", "Contact"},
       {"hinweis", "Opmerking"},
       {"erw", "ouder dan {alter}"},
       {"kinder", "kinderen"},
       {"ab", "vanaf"},
       {"bis", "tot"},
       {"uhr", "uur"},
       {"keine", "Geen verblijven in deze periode."},
       {"plan", "Schoonmaakplanning"},
       {"datum", "Datum"},
       {"nach", "Schoonmaak na vertrek van"},
       {"naechste", "Volgende aankomst"},
       {"wechsel", "Wissel op dezelfde dag – schoonmaak klaar om {zeit} uur"},
       {"frei_bis", "vrij tot"},
       {"keine_folge", "geen volgende boeking"},
       {"lang", "langdurig"},
       {"angebot", "nog niet bevestigd"},
       {"laufend", "loopt al"},
       {"naechster", "volgende gast (na deze periode)"},
       {"seite", "Pagina"}},
      {"ma", "di", "wo", "do", "vr", "za", "zo"}}},
    {"en",
     {{{"flug", "Flight"},
       {"ankunft", "arrival"},
       {"abflug", "departure"},
       {"titel", "Housekeeping list"},
       {"zeitraum", "Period"},
       {"erstellt", "Created on"},
       {"haus", "House"},
       {"anreise", "Check-in"},
       {"abreise", "Check-out"},
       {"tage", "Days"},
       {"gast", "Guest"},
       {"gaeste", "Guests"},
       {"kontakt", "Contact"},
       {"hinweis", "Note"},
       {"erw", "over {alter}"},
       {"kinder", "children"},
       {"ab", "from"},
       {"bis", "by"},
       {"uhr", ""},
       {"keine", "No stays in this period."},
       {"plan", "Cleaning schedule"},
       {"datum", "Date"},
       {"nach", "Cleaning after check-out of"},
       {"naechste", "Next check-in"},
       {"wechsel", "Same-day turnover – cleaning done by {zeit}"},
       {"frei_bis", "free until"},
       {"keine_folge", "no further booking"},
       {"lang", "long-term"},
       {"angebot", "not yet confirmed"},
       {"laufend", "already staying"},
       {"naechster", "next guest (after this period)"},
       {"seite", "Page"}},
      {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}}},
};

// The match is exact, so "EN" gives German; hk_parameter passes its language through i18n::norm
// beforehand. The "de" entry must stay in the table, otherwise at() throws for each unknown code.
const Texte& texte(std::string_view lang) {
    const auto it = TEXTE.find(lang);
    return it == TEXTE.end() ? TEXTE.at("de") : it->second;
}

std::string datum_text(const text::Date& d, std::string_view lang, bool wt) {
    // A date with a four-digit year needs ten characters and the terminator; snprintf cuts
    // anything longer than the buffer.
    char buf[16];
    if (lang == "nl")
        std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.d, d.m, d.y);
    else if (lang == "en")
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.m, d.d, d.y);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.d, d.m, d.y);
    // For 12 May 2025 weekday() gives 0, so "de" yields "Mo 12.05.2025". An unknown code such as
    // "fr" gets the same text, as texte() and the last branch above agree on German.
    return wt ? texte(lang).wt[d.weekday()] + " " + buf : std::string(buf);
}

}  // namespace housekeeping
