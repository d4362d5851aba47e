// A double click sends the same POST twice at once: every route that checks before it writes
// must write once. Each case is fired many times, since one round may miss the overlap.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>

#include "core/import_datei.hpp"
#include "guests/gaeste_import_seite.hpp"
#include "guests/import_abgleich.hpp"
#include "language/filter.hpp"
#include "lib/platform/atomic_file.hpp"
#include "pricing/kaution_routen.hpp"
#include "tests/hilfe/webserver.hpp"
#include "tests/pricing/aufenthalte.hpp"

namespace {

auto* umgebung = testhilfe::anmelden<testhilfe::WebUmgebungAm>(
    "doppelklick",
    kern::Registrierungen{i18n::einrichten_filter,
                          {gaeste_import::einrichten, kaution::einrichten}},
    2025, 6, 15);

void leeren() {
    for (const char* t : {"teilzahlungen", "bookings", "guests", "houses"})
        kern::ex(std::string("DELETE FROM ") + t);
}

struct Post {
    std::string pfad;
    httplib::Params felder;
};

// A preview of 50 new guests, as an upload leaves it.
Post import_vorschau() {
    std::vector<gaeste_import::ImportGast> liste(50);
    for (size_t i = 0; i < liste.size(); ++i) liste[i].name = "Gast " + std::to_string(i);
    gaeste_import::import_abgleich(liste);
    const std::string text = gaeste_import::vorschau_text(liste);
    platform::write_file_atomic(kern::import_datei(), text);
    Post p{"/gaeste/import/uebernehmen", {{"vorschau", gaeste_import::vorschau_id(text)}}};
    for (size_t i = 0; i < liste.size(); ++i) p.felder.emplace("auswahl", std::to_string(i));
    return p;
}

// A paid deposit of 400 € that the house's utility average raises to 650 €.
Post bezahlte_kaution() {
    const long long bid =
        aufenthalte::anlegen({aufenthalte::haus_mit_schnitt(), "2025-07-01", "2025-07-15", 4, 2});
    kern::ex("UPDATE bookings SET anzahlung=400, anzahlung_bezahlt='2025-05-01' WHERE id=?", {bid});
    return {"/buchung/" + std::to_string(bid) + "/kaution-erhoehen", {}};
}

}  // namespace

TEST(Doppelklick, ZweiGleichzeitigePostsSchreibenEinmal) {
    const struct {
        const char* name;
        std::function<Post()> vorbereiten;
        const char* zaehlen;
        int64_t erwartet;
    } faelle[] = {
        {"Gäste-Import übernehmen", import_vorschau, "SELECT COUNT(*) FROM guests", 50},
        {"Kaution erhöhen", bezahlte_kaution,
         "SELECT COUNT(*) FROM teilzahlungen WHERE notiz='ursprüngliche Kaution'", 1},
    };
    for (const auto& f : faelle) {
        for (int runde = 0; runde < 40; ++runde) {
            SCOPED_TRACE(std::string(f.name) + ", Runde " + std::to_string(runde));
            leeren();
            const Post p = f.vorbereiten();
            std::latch los(2);
            int status[2] = {0, 0};
            {
                std::jthread a([&] {
                    testhilfe::Browser b(umgebung->port());
                    los.arrive_and_wait();
                    status[0] = b.post(p.pfad, p.felder).status;
                });
                testhilfe::Browser b(umgebung->port());
                los.arrive_and_wait();
                status[1] = b.post(p.pfad, p.felder).status;
            }
            EXPECT_EQ(status[0], 302);
            EXPECT_EQ(status[1], 302);
            EXPECT_EQ(kern::q1(f.zaehlen)->operator[](0).as_int(), f.erwartet);
            if (::testing::Test::HasFailure()) return;
        }
    }
}
