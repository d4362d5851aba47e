#pragma once
// Sample landlord, houses, guests and stays so a new user sees a filled program.
#include <array>
#include <string_view>
#include <utility>

#include "core/kern_fwd.hpp"

namespace beispieldaten {

struct Haus {
    std::string_view name;
    double preis_nacht, endreinigung, strom_preis, wasser_preis;
};

struct Gast {
    std::string_view name, email, telefon, strasse, plz, ort, land, sprache, anrede;
};

// Invented people: addresses under example domains, phone numbers set aside for fiction,
// an IBAN with the check digits 00 that no bank account can have.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 21> VERMIETER = {{
    {"vermieter_name", "Marlene Ostwald"},
    {"vermieter_adresse", "Lindenweg 12\n26409 Wittmund"},
    {"vermieter_kontakt", "marlene.ostwald@example.org\nTel. 0171 3920099"},
    {"bank", "IBAN: DE00 1234 5678 9012 3456 78\nBIC: BEISDEXXXXX\nBank: Beispielbank Nord"},
    {"steuernummer", ""},
    {"mail_aktiv", "0"},
    {"mail_an", ""},
    {"smtp_server", ""},
    {"smtp_port", ""},
    {"smtp_benutzer", ""},
    {"smtp_passwort", ""},
    {"gast_absender", ""},
    {"gast_benutzer", ""},
    {"gast_passwort", ""},
    {"gast_smtp_server", ""},
    {"gast_imap_server", ""},
    {"housekeeping_email", ""},
    {"backup_ordner", ""},
    {"tunnel_aktiv", "0"},
    {"ngrok_token", ""},
    {"ngrok_domain", ""},
}};

inline constexpr std::array<Haus, 2> HAEUSER = {{
    {"Villa Sonnenschein", 95, 90, 0.55, 8.0},
    {"Casa Palmera", 80, 75, 0.55, 8.0},
}};

inline constexpr std::array<Gast, 8> GAESTE = {{
    {"Thomas Brenner", "thomas.brenner@example.com", "0171 3920011", "Ahornstraße 7", "50667",
     "Köln", "Deutschland", "de", "herr"},
    {"Sabine Kühnel", "sabine.kuehnel@example.net", "0171 3920022", "Birkenallee 23", "04109",
     "Leipzig", "Deutschland", "de", "frau"},
    {"Familie Hartwig", "familie.hartwig@example.org", "0171 3920033", "Kastanienweg 4", "79098",
     "Freiburg im Breisgau", "Deutschland", "de", "familie"},
    {"Jeroen van Dijkhuis", "jeroen.vandijkhuis@example.com", "+31 6 0000 0142", "Molenstraat 9",
     "3511 XK", "Utrecht", "Niederlande", "nl", "herr"},
    {"Emily Carter", "emily.carter@example.net", "+1 207 555 0143", "214 Harbor Lane", "04101",
     "Portland", "USA", "en", "frau"},
    {"Peter und Anja Wendland", "wendland@example.org", "0171 3920066", "Uferstraße 15", "24103",
     "Kiel", "Deutschland", "de", "herr_frau"},
    {"Gisela Marquardt", "gisela.marquardt@example.com", "0171 3920077", "Rosenhof 2", "30159",
     "Hannover", "Deutschland", "de", "frau"},
    {"Rainer Vogt", "rainer.vogt@example.net", "0171 3920088", "Am Markt 31", "99084", "Erfurt",
     "Deutschland", "de", "herr"},
}};

// Fills an installation without bookings with the sample guests, stays, price positions and
// documents on its first two houses. Without `nur_buchungen` it first writes the sample
// landlord and houses with their drawn pictures and marks the setup finished. False, with
// nothing written, when any booking exists. Errors of the steps that must succeed reach
// the caller; what was written before stays.
bool anlegen(kern::Kern& A, bool nur_buchungen = false);

}  // namespace beispieldaten
