/*
 * Holds the catalogue of editable texts and decides whether an edited text may be stored. pruefen
 * is the entry point for a check: platzhalter extracts the names used in the text,
 * erlaubte_platzhalter collects the names its key permits, and the difference becomes the error
 * message. The permitted names come mostly from the built-in texts themselves, so a new
 * placeholder there is accepted without a change here. The tables are constant, and the functions
 * keep no state between calls.
 */
#include "mail/textvorlagen.hpp"

#include "language/texte.hpp"
#include "language/vorlagen.hpp"
#include "lib/text/brace_format.hpp"

namespace textvorlagen {

// Each entry is key, label and hint. The key is the identity under which a text is stored and
// looked up, so renaming one detaches the texts already saved for it; labels and hints are for
// display. The prefix matters too: erlaubte_platzhalter grants the message fields to keys starting
// with "vorlage:". The hints are not read by any check, so naming a placeholder in one does not
// permit it.
const std::vector<Gruppe> GRUPPEN = {
    {"mails",
     "✉ E-Mails zu Dokumenten",
     "Text der E-Mail, mit der Angebot, Rechnung usw. als PDF verschickt werden.",
     {
         {"mail_gruss_an", "Anrede", ""},
         {"mail_schluss", "Grußformel / Signatur", ""},
         {"mail_betreff_angebot", "Angebot – Betreff", ""},
         {"mail_text_angebot", "Angebot – Text", "zwischen Anrede und Grußformel"},
         {"mail_betreff_rechnung", "Buchungsbestätigung – Betreff", ""},
         {"mail_text_rechnung", "Buchungsbestätigung – Text", ""},
         {"mail_betreff_nebenkosten", "Nebenkostenabrechnung – Betreff", ""},
         {"mail_text_nebenkosten", "Nebenkostenabrechnung – Text", ""},
         {"mail_betreff_gesamt", "Gesamtrechnung – Betreff", ""},
         {"mail_text_gesamt", "Gesamtrechnung – Text", ""},
     }},
    {"dokumente",
     "📄 Angebot, Rechnung, Abrechnungen",
     "Überschriften und Texte in den Dokumenten (PDF und Ansicht).",
     {
         {"angebot", "Titel Angebot", ""},
         {"rechnung", "Titel Buchungsbestätigung (früher Rechnung)", ""},
         {"nebenkosten", "Titel Nebenkostenabrechnung", ""},
         {"gesamt", "Titel Gesamtrechnung", ""},
         {"intro_angebot", "Einleitung Angebot", "{anrede} = „Sehr geehrte/r …“"},
         {"intro_rechnung", "Einleitung Buchungsbestätigung – Anzahlung eingegangen",
          "{anrede}, {anzahlung}, {datum} = Datum des Eingangs"},
         {"intro_rechnung_offen", "Einleitung Buchungsbestätigung – Anzahlung noch offen",
          "{anrede}, {anzahlung}"},
         {"intro_nebenkosten", "Einleitung Nebenkostenabrechnung", ""},
         {"intro_gesamt", "Einleitung Gesamtrechnung", ""},
         {"dank_gesamt", "Gesamtrechnung: Dank am Schluss", "{haus} = Name des Hauses"},
         {"gueltig_bis", "Angebot: Gültigkeit", ""},
         {"anzahlung_hinweis", "Angebot: Anzahlung bei Buchung",
          "{betrag} = Anzahlung, {frist} = zahlbar bis"},
         {"bitte_ueberweisen", "Zahlungsaufforderung", "darunter folgt die Bankverbindung"},
         {"verwendungszweck", "Wort „Verwendungszweck“", ""},
         {"nk_voraus_hinweis", "Hinweis Nebenkosten-Vorauszahlung",
          "Nebenkosten- und Gesamtrechnung"},
         {"nk_rueck_text", "Text bei Rückzahlung an den Gast", "Nebenkosten- und Gesamtrechnung"},
         {"keine_ust", "Hinweis ohne Umsatzsteuer", ""},
         {"gruss", "Grußformel", "darunter folgt Ihr Name"},
     }},
    {"positionen",
     "🧾 Positionen und Summenzeilen",
     "Bezeichnungen der Zeilen in Angebot, Rechnung und Abrechnungen.",
     {
         {"l_uebernachtung", "Übernachtung (Preis pro Tag)", ""},
         {"l_langzeit", "Übernachtung Langzeit-Tagessatz", ""},
         {"l_pauschale", "Übernachtung Pauschalpreis", ""},
         {"l_zusatzperson", "Zuschlag weitere Personen", ""},
         {"l_reinigung", "Endreinigung", ""},
         {"l_steuer", "Kurtaxe", ""},
         {"l_strom", "Stromverbrauch", ""},
         {"l_wasser", "Wasserverbrauch", ""},
         {"g_reise", "Reisepreis", ""},
         {"plus_nk_voraus", "zzgl. Nebenkosten-Vorauszahlung", ""},
         {"gesamt_inkl_voraus", "Gesamtbetrag inkl. Vorauszahlung", ""},
         {"g_gesamt", "Gesamtbetrag", ""},
         {"zu_zahlen", "Noch zu zahlen", ""},
         {"nk_gesamt", "Nebenkosten gesamt", ""},
         {"nk_voraus", "abzgl. Vorauszahlung (Nebenkostenabrechnung)", ""},
         {"nk_rueck", "Rückzahlung an den Gast", ""},
         {"nk_nach", "Nachzahlung", ""},
         {"nk_ausgeglichen", "Ausgeglichen", ""},
         {"abz_voraus", "abzgl. gezahlte Vorauszahlung", ""},
         {"abz_teil", "abzgl. Teilzahlung", ""},
         {"abz_miete", "abzgl. gezahlte Miete", ""},
         {"g_offen", "Gesamtrechnung: noch offen", ""},
         {"g_guthaben", "Gesamtrechnung: Guthaben", ""},
     }},
    {"verbrauch",
     "⚡ Verbrauch in der Nebenkostenabrechnung",
     "Kasten „Ihr Verbrauch im Überblick“.",
     {
         {"v_titel", "Überschrift", ""},
         {"v_tag", "Zeile pro Tag", ""},
         {"v_person", "Zeile pro Gast und Tag", ""},
         {"v_schnitt", "Zeile Durchschnitt", ""},
         {"v_vgl", "Vergleich Strom/Wasser", ""},
         {"v_hinweis_mehr", "Hinweis: mehr als Durchschnitt", ""},
         {"v_hinweis_weniger", "Hinweis: weniger als Durchschnitt", ""},
         {"v_hinweis_gleich", "Hinweis: wie Durchschnitt", ""},
     }},
    {"nachrichten",
     "💬 Nachrichten an Gäste",
     "Texte unter „Gästekommunikation“ (zum Kopieren, per E-Mail oder WhatsApp).",
     {
         {"vorlage:anfrage:betreff", "Antwort auf Anfrage – Betreff", ""},
         {"vorlage:anfrage:text", "Antwort auf Anfrage – Text", ""},
         {"vorlage:bestaetigung:betreff", "Buchungsbestätigung – Betreff", ""},
         {"vorlage:bestaetigung:text", "Buchungsbestätigung – Text", ""},
         {"vorlage:zahlung:betreff", "Zahlungserinnerung – Betreff", ""},
         {"vorlage:zahlung:text", "Zahlungserinnerung – Text", ""},
         {"vorlage:anreise:betreff", "Anreise-Informationen – Betreff", ""},
         {"vorlage:anreise:text", "Anreise-Informationen – Text", ""},
         {"vorlage:danke:betreff", "Dank nach Abreise – Betreff", ""},
         {"vorlage:danke:text", "Dank nach Abreise – Text", ""},
         {"vorlage:geburtstag:betreff", "Geburtstagsgruß – Betreff", ""},
         {"vorlage:geburtstag:text", "Geburtstagsgruß – Text", ""},
         {"vorlage:_zahlung_nk:text", "Baustein {zahlung_block}: mit Nebenkosten-Vorauszahlung",
          ""},
         {"vorlage:_zahlung_offen:text", "Baustein {zahlung_block}: Anzahlung + Rest", ""},
         {"vorlage:_zahlung_voll:text", "Baustein {zahlung_block}: Gesamtbetrag", ""},
     }},
};

// Granted as a block to the keys starting with "vorlage:". A name added here passes the check for
// these texts at once, so the code that fills the messages has to supply a value for it.
const std::set<std::string> NACHRICHT_FELDER = {
    "abreise",      "abreise_lang",    "alter",      "anreise",
    "anreise_info", "anreise_lang",    "anzahlung",  "bank",
    "buchungsnr",   "checkin",         "checkout",   "erwachsene",
    "frist",        "frist_anzahlung", "frist_rest", "gesamt",
    "haus",         "kinder",          "kontakt",    "naechte",
    "name",         "offen",           "personen",   "rest",
    "vermieter",    "zahlung_block"};

namespace {

// The field names of `t` read by the brace rules; false on broken braces.
bool lesen(std::string_view t, std::set<std::string>& namen) {
    // The scan goes byte by byte, which suits UTF-8: the bytes of a multi-byte character are never
    // equal to an ASCII brace. On false, namen may already hold the fields read before the error,
    // so the caller must discard it.
    const size_t n = t.size();
    size_t i = 0;
    while (i < n) {
        const char c = t[i];
        // Outside a field a closing brace is valid only when doubled, standing for one literal
        // brace: "a}}b" is accepted, "a}b" is not.
        if (c == '}') {
            if (i + 1 < n && t[i + 1] == '}') {
                i += 2;
                continue;
            }
            return false;
        }
        if (c != '{') {
            ++i;
            continue;
        }
        // A doubled opening brace is literal text, so "{{name}}" yields no placeholder.
        if (i + 1 < n && t[i + 1] == '{') {
            i += 2;
            continue;
        }
        size_t j = i + 1;
        std::string name;
        while (true) {
            if (j >= n) return false;
            const char d = t[j];
            // An index is copied whole up to its closing bracket, so that a colon or brace inside
            // it does not end the name: "{a[b:c]}" gives the name "a[b:c]". The index is part of
            // the name that is compared later, so permission for "a" does not cover it.
            if (d == '[') {
                const size_t k = t.find(']', j + 1);
                if (k == std::string_view::npos) return false;
                name.append(t.substr(j, k - j + 1));
                j = k + 1;
                continue;
            }
            if (d == '}' || d == ':' || d == '!') break;
            if (d == '{') return false;
            name += d;
            ++j;
        }
        // The loop above leaves only with j on one of the three end characters, so t[j] is
        // readable here.
        if (t[j] == '!') {
            // In "{name!r}" j moves from 5 to 7, onto the closing brace. In "{name!}" the brace
            // itself is taken as the conversion character, j reaches the end at 7 and the text is
            // refused.
            j += 2;  // the conversion character, whatever it is
            if (j >= n || (t[j] != '}' && t[j] != ':')) return false;
        }
        if (t[j] == ':') {
            // The format part may hold braces of its own, so depth is counted: in "{a:{b}}" it
            // goes from 1 to 2 at the inner opening brace, back to 1, and to 0 at the last
            // character, which ends the field.
            int tiefe = 1;
            for (++j; j < n; ++j) {
                if (t[j] == '{') ++tiefe;
                if (t[j] == '}' && --tiefe == 0) break;
            }
            if (j >= n) return false;
        }
        // "{}" has no name and adds nothing to the set.
        if (!name.empty()) namen.insert(std::move(name));
        // In each branch that gets this far, j stands on the field's closing brace.
        i = j + 1;
    }
    return true;
}

}  // namespace

// An empty set means a readable text without placeholders, while nullopt means unreadable; callers
// have to keep the two apart.
std::optional<std::set<std::string>> platzhalter(std::string_view text) {
    std::set<std::string> namen;
    if (!lesen(text, namen)) return std::nullopt;
    // what the filler cannot read is refused too, so no stored text fails there
    try {
        // Only the exception matters, so the returned names are dropped. The parameter called text
        // does not hide the namespace, because a name before "::" is looked up among namespaces
        // and types only.
        text::placeholder_names(text);
    } catch (const text::FormatError&) {
        return std::nullopt;
    }
    return namen;
}

// Takes the union over the languages, so a translation may use a placeholder that the built-in
// text has only in another language. A built-in text that can't be parsed contributes nothing.
std::set<std::string> erlaubte_platzhalter(std::string_view key) {
    std::set<std::string> r;
    for (const auto& l : i18n::SPRACHEN)
        if (const auto p = platzhalter(i18n::standard(l, key))) r.insert(p->begin(), p->end());
    if (key == "dank_gesamt") r.insert("haus");
    if (key == "intro_angebot") r.insert("anrede");
    // The prefix covers both intro_rechnung and intro_rechnung_offen.
    if (key.starts_with("intro_rechnung")) r.insert({"anzahlung", "anrede", "datum"});
    if (key.starts_with("vorlage:")) {
        r.insert(NACHRICHT_FELDER.begin(), NACHRICHT_FELDER.end());
        // Has to follow the insert above, which has just added this name with the other message
        // fields.
        if (key.starts_with("vorlage:geburtstag")) r.erase("zahlung_block");
    }
    return r;
}

// Broken braces are reported first, since without a readable text there are no names to compare.
// Leaving out a permitted placeholder is no error; only additional names are.
std::optional<std::string> pruefen(std::string_view key, std::string_view text) {
    const auto namen = platzhalter(text);
    if (!namen)
        return "geschweifte Klammern { } nicht korrekt – Platzhalter immer als {name} schreiben";
    const auto erlaubt = erlaubte_platzhalter(key);
    // Collects all unknown names instead of stopping at the first. With "{foo} {bar}" and neither
    // permitted, the set yields bar before foo and the list becomes "{bar}, {foo}".
    std::string unbekannt;
    // std::set orders bytewise, which is code point order for UTF-8
    for (const auto& n : *namen)
        if (!erlaubt.count(n)) unbekannt += (unbekannt.empty() ? "{" : ", {") + n + "}";
    if (unbekannt.empty()) return std::nullopt;
    return "unbekannter Platzhalter: " + unbekannt;
}

// Saving walks this list rather than the posted fields, so a form field outside the catalogue is
// never stored.
std::vector<std::string> alle_schluessel() {
    std::vector<std::string> r;
    for (const auto& g : GRUPPEN)
        for (const auto& e : g.eintraege) r.push_back(e.key);
    return r;
}

// The pointer leads into GRUPPEN, which is constant, so it stays valid while the program runs and
// must not be freed. A key taken from alle_schluessel always finds its entry.
const Eintrag* eintrag(std::string_view key) {
    for (const auto& g : GRUPPEN)
        for (const auto& e : g.eintraege)
            if (e.key == key) return &e;
    return nullptr;
}

}  // namespace textvorlagen
