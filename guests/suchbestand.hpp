#pragma once
// Every guest, booking and document as the search sees it, kept between searches. After a
// change made by this process only the rows it changed are read and prepared again; after
// any other change every row is read again, and only the records whose text could differ
// are prepared again.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/aenderungen.hpp"
#include "guests/suche.hpp"

namespace gaeste {

// The byte pairs of every record turned on their side: for each of the 256 pairs one bit
// per record. A search reads the few pairs of its words, a bit for 64 records at a time,
// instead of every record's pairs.
struct Paarbits {
    std::array<std::vector<uint64_t>, 256> je_paar;
    size_t anzahl = 0;
    void anfuegen(const Paare& p);
    bool operator==(const Paarbits&) const = default;
};

// Records in ascending id order, with the searched columns as read: two reads alike give
// the same text.
struct Suchliste {
    std::vector<int64_t> ids;
    std::vector<Suchtext> texte;
    Paarbits paare;                  // of each text
    std::string roh;                 // the columns of every record, one after another
    std::vector<uint32_t> roh_ende;  // where the columns of each record end in `roh`

    std::string_view roh_von(size_t i) const {
        const uint32_t a = i == 0 ? 0 : roh_ende[i - 1];
        return std::string_view(roh).substr(a, roh_ende[i] - a);
    }
    void anfuegen(int64_t id, std::string_view roh, Suchtext text);
    std::vector<int64_t> gefunden(const Suchanfrage& anfrage) const;
};

// What the texts of a guest's bookings and documents need, with the normal forms made once.
struct Gastsuche {
    std::string name, email, telefon, anzeige;
    std::string name_n, anzeige_n, email_n, telefon_n;
};

struct Haussuche {
    std::string name, name_n;
};

// Bookings only with their guest and house; documents only of those bookings.
struct Suchbestand {
    Suchliste gaeste;
    std::vector<Gastsuche> gast;  // parallel to gaeste
    std::unordered_map<int64_t, Haussuche> haeuser;
    Suchliste buchungen;
    std::vector<int64_t> gast_der_buchung;  // guest ids, parallel to buchungen
    Suchliste dokumente;
    std::vector<int64_t> buchung_des_dokuments;  // booking ids, parallel to dokumente
    std::optional<kern::Dateistand> stand;       // the file's state read, when known
    bool nur_geaenderte = false;                 // made from the changed rows alone
};

// Reads every row of the four tables in one transaction; records unchanged since `alt`
// (may be null) are taken over from it.
Suchbestand suchbestand_lesen(const Suchbestand* alt);

// `alt` brought up to date: from the rows changed since, when this process made every
// change; else as suchbestand_lesen. The second form moves what it keeps out of `alt`.
Suchbestand suchbestand_aktualisieren(const Suchbestand& alt);
Suchbestand suchbestand_aktualisieren(Suchbestand&& alt);

// The state of the database now, brought up to date only when it changed.
std::shared_ptr<const Suchbestand> suchbestand();

}  // namespace gaeste
