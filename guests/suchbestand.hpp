#pragma once
// Every guest, booking and document as the search sees it, kept between searches. After a
// change of the database only the records whose text could differ are prepared again.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "guests/suche.hpp"

namespace gaeste {

// A guest's searched columns as read (to tell a changed row), what the lists need of the
// guest, and the normal forms made once for all of its bookings.
struct Gastsuche {
    std::string roh;
    std::string name, email, telefon, anzeige;
    std::string name_n, anzeige_n, email_n, telefon_n;
    Suchtext text;
};

struct Haussuche {
    std::string name, name_n;
};

// A booking's own searched columns as read, and the guest and house its text was made with.
struct Buchungssuche {
    std::string roh;
    std::shared_ptr<const Gastsuche> gast;
    std::shared_ptr<const Haussuche> haus;
    Suchtext text;
};

struct Dokumentsuche {
    std::string roh;
    std::shared_ptr<const Gastsuche> gast;
    Suchtext text;
};

// Records in ascending id order.
template <class T>
struct Suchliste {
    std::vector<int64_t> ids;
    std::vector<std::shared_ptr<const T>> eintraege;

    std::vector<int64_t> gefunden(const Suchanfrage& anfrage) const {
        std::vector<int64_t> out;
        for (size_t i = 0; i < ids.size(); ++i)
            if (anfrage.treffer(eintraege[i]->text)) out.push_back(ids[i]);
        return out;
    }
};

// Bookings only with their guest and house; documents only of those bookings.
struct Suchbestand {
    Suchliste<Gastsuche> gaeste;
    std::unordered_map<int64_t, std::shared_ptr<const Haussuche>> haeuser;
    Suchliste<Buchungssuche> buchungen;
    Suchliste<Dokumentsuche> dokumente;
};

// Reads the four tables in one transaction; records unchanged since `alt` (may be null)
// are taken over from it.
Suchbestand suchbestand_lesen(const Suchbestand* alt);

// The state of the database now, brought up to date only when it changed.
std::shared_ptr<const Suchbestand> suchbestand();

}  // namespace gaeste
