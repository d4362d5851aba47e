/*
 * Checks the payment list at three depths: single bookings with hand-computed amounts and
 * statuses, the choice of bookings that are listed, and ten years of generated data. On the
 * generated data no amounts are written down; the list is compared with a second way of getting
 * the same result, once per booking price and once per due item. The small cases use the helper
 * database and its default booking, while the large ones set up their own database and fill it.
 * Each comparison also demands a minimum number of rows, so it cannot pass on empty data.
 */
#include "payments/zahlungsliste.hpp"

#include <gtest/gtest.h>

#include "bench/zehn_jahre.hpp"
#include "core/datenbank.hpp"
#include "core/kern.hpp"
#include "payments/betraege.hpp"
#include "tests/payments/hilfe.hpp"

using namespace zahlungen;
using zahlungstest::buchung_anlegen;

namespace {

// Passed to each list call as an argument, so these tests do not depend on the clock; the dates in
// the cases are chosen around it.
const text::Date HEUTE{2025, 6, 15};

// The result points into `liste`, so the list has to be kept in a variable for as long as the row
// is used. Calling this on a temporary list would leave the pointer dangling.
const Zahlungszeile* zeile_von(const std::vector<Zahlungszeile>& liste, long long bid) {
    for (const auto& z : liste)
        if (z.b["id"].as_int() == bid) return &z;
    return nullptr;
}

// A stay in July 2025 without deposit whose rest falls due on `frist` (empty: portal stay
// without due date).
long long rest_faellig(const std::string& frist) {
    // The deposit of 0 leaves the rest as the only item, so a status in the test can come from
    // nothing else.
    return buchung_anlegen({{"anreise", "2025-07-01"},
                            {"abreise", "2025-07-05"},
                            {"anzahlung", 0.0},
                            {"quelle", "micazu"},
                            {"rest_frist", frist}});
}

}  // namespace

TEST(Zahlungsliste, StatusUndTage) {
    zahlungstest::Datenbank db;
    struct Fall {
        const char* tage_einstellung;
        const char* frist;
        const char* status;
        // Signed days from today to the due date: 2025-06-14 gives -1, today gives 0, and a
        // missing date gives no value at all.
        std::optional<long> tage;
    };
    // The setting is how many days ahead an item counts as "bald", with the last day included:
    // with "3", 18.06. is "bald" and 19.06. is "offen". An empty or unreadable value acts like 3,
    // whereas "0" is a real value that leaves just today as "bald".
    const std::vector<Fall> faelle = {
        {"3", "2025-06-15", "bald", 0},  {"3", "2025-06-14", "ueberfaellig", -1},
        {"3", "2025-06-18", "bald", 3},  {"3", "2025-06-19", "offen", 4},
        {"", "2025-06-18", "bald", 3},   {"", "2025-06-19", "offen", 4},
        {"0", "2025-06-15", "bald", 0},  {"0", "2025-06-16", "offen", 1},
        {"x", "2025-06-18", "bald", 3},  {"x", "2025-06-19", "offen", 4},
        {"3", "", "ohne", std::nullopt},
    };
    for (const Fall& f : faelle) {
        db.leeren();
        zahlungstest::einstellen("erinnerung_zahlung_tage", f.tage_einstellung);
        const long long bid = rest_faellig(f.frist);
        const auto liste = zahlungsliste(HEUTE);
        const Zahlungszeile* z = zeile_von(liste, bid);
        // ASSERT rather than EXPECT, because the next lines dereference the pointer.
        ASSERT_TRUE(z) << f.frist;
        EXPECT_FALSE(z->anzahlung) << f.frist;
        ASSERT_TRUE(z->rest) << f.frist;
        EXPECT_EQ(z->rest->status, f.status) << f.tage_einstellung << " " << f.frist;
        EXPECT_EQ(z->rest->tage, f.tage) << f.tage_einstellung << " " << f.frist;
    }
    // Marked paid wins over any due date; the days are still counted.
    db.leeren();
    const long long bid = buchung_anlegen({{"anreise", "2025-07-01"},
                                           {"abreise", "2025-07-05"},
                                           {"rest_frist", "2025-06-01"},
                                           {"rest_bezahlt", "2025-06-02"}});
    const auto liste = zahlungsliste(HEUTE);
    EXPECT_EQ(zeile_von(liste, bid)->rest->status, "bezahlt");
    // From 15.06. back to 01.06. is 14 days.
    EXPECT_EQ(zeile_von(liste, bid)->rest->tage, -14);
}

TEST(Zahlungsliste, WelcheBuchungen) {
    zahlungstest::Datenbank db;
    // Both stays arrive on the same day and differ by one day of departure: 16.04. lies 60 days
    // before today, 15.04. lies 61. The recent list still holds the first and drops the second.
    const long long tag60 = buchung_anlegen({{"anreise", "2025-04-10"}, {"abreise", "2025-04-16"}});
    const long long tag61 = buchung_anlegen({{"anreise", "2025-04-10"}, {"abreise", "2025-04-15"}});
    const long long storniert = buchung_anlegen(
        {{"anreise", "2025-07-01"}, {"abreise", "2025-07-05"}, {"status", "storniert"}});
    const long long angebot = buchung_anlegen(
        {{"anreise", "2025-06-01"}, {"abreise", "2025-07-05"}, {"status", "angebot"}});
    // No guest has been created under id 99, and the booking is expected in neither list.
    const long long ohne_gast =
        buchung_anlegen({{"anreise", "2025-07-01"}, {"abreise", "2025-07-05"}, {"guest_id", 99}});

    std::string ids;
    for (const auto& z : zahlungsliste(HEUTE)) ids += std::to_string(z.b["id"].as_int()) + " ";
    // The cancelled stay is absent here and in the complete list, while an offer is listed like a
    // confirmed stay.
    EXPECT_EQ(ids, std::to_string(tag60) + " " + std::to_string(angebot) + " ");
    ids.clear();
    for (const auto& z : zahlungsliste(HEUTE, true))
        ids += std::to_string(z.b["id"].as_int()) + " ";
    EXPECT_EQ(ids, std::to_string(tag60) + " " + std::to_string(tag61) + " " +
                       std::to_string(angebot) + " ");
    // what the recent list leaves out: the complete list holds both, merged by arrival
    ids.clear();
    for (const auto& z : zahlungsliste_aelter(HEUTE))
        ids += std::to_string(z.b["id"].as_int()) + " ";
    EXPECT_EQ(ids, std::to_string(tag61) + " ");
    (void)storniert;
    (void)ohne_gast;
    const auto liste = zahlungsliste(HEUTE);
    EXPECT_EQ(zeile_von(liste, angebot)->b["gast"].str(), "Jansen");
    // The row carries more than the booking itself: the guest's name and the column "sprache" have
    // to come with it.
    EXPECT_TRUE(zeile_von(liste, angebot)->b.has("sprache"));
}

// Four nights at 100, cleaning 50, tourist tax 28: a rest of 478 in utility-advance mode.
TEST(Zahlungsliste, Posten) {
    zahlungstest::Datenbank db;
    const auto zahlung = [](long long b, const char* art, const char* datum, double betrag) {
        kern::ex("INSERT INTO teilzahlungen(booking_id, art, datum, betrag) VALUES(?,?,?,?)",
                 {b, art, datum, betrag});
    };
    const zahlungstest::Spalten juli = {{"anreise", "2025-07-01"}, {"abreise", "2025-07-05"}};
    // Appends the case's own columns to the July dates, so each booking below names just what sets
    // it apart.
    auto mit = [&](zahlungstest::Spalten mehr) {
        zahlungstest::Spalten s = juli;
        s.insert(s.end(), mehr.begin(), mehr.end());
        return buchung_anlegen(s);
    };
    const long long null_offen = mit({{"anzahlung", 0.0}});
    const long long null_bezahlt = mit({{"anzahlung", 0.0}, {"anzahlung_bezahlt", "2025-05-01"}});
    const long long ueberzahlt = mit({{"anzahlung", 200.0}});
    // The later payment is entered first on purpose; the check on teile[0] then shows that the
    // parts are ordered by date and not by id.
    zahlung(ueberzahlt, "rest", "2025-05-02", 400);
    zahlung(ueberzahlt, "rest", "2025-05-01", 200);
    const long long bezahlt = mit({{"anzahlung", 200.0}, {"anzahlung_bezahlt", "2025-05-03"}});
    zahlung(bezahlt, "anzahlung", "2025-05-01", 50);
    const long long teil = mit({{"anzahlung", 200.0}});
    zahlung(teil, "anzahlung", "2025-05-01", 50.255);
    const long long nichts = mit({{"anzahlung", 0.0}, {"preis_nacht", 0.0}, {"endreinigung", 0.0}});

    const auto liste = zahlungsliste(HEUTE);
    // A deposit of 0 is no item unless it has been marked paid; the next booking has that mark and
    // keeps an item with amount 0.
    EXPECT_FALSE(zeile_von(liste, null_offen)->anzahlung);

    const Posten& p0 = *zeile_von(liste, null_bezahlt)->anzahlung;
    EXPECT_EQ(p0.status, "bezahlt");
    EXPECT_EQ(p0.betrag, 0.0);
    EXPECT_EQ(p0.gezahlt, 0.0);

    const Posten& ue = *zeile_von(liste, ueberzahlt)->rest;
    EXPECT_EQ(ue.betrag, 478.0);
    EXPECT_EQ(ue.gezahlt, 600.0);
    EXPECT_EQ(ue.offen, 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs its own check; a negative zero
    // could otherwise show up as "-0" in output.
    EXPECT_FALSE(std::signbit(ue.offen));
    EXPECT_TRUE(ue.teilweise);
    ASSERT_EQ(ue.teile.size(), 2u);
    EXPECT_EQ(ue.teile[0]["datum"].str(), "2025-05-01");
    // 200 deposit + 478 rest = 678: in this mode the deposit comes on top of the rest and is not
    // taken off it.
    EXPECT_EQ(zeile_von(liste, ueberzahlt)->gesamt, 678.0);

    const Posten& bz = *zeile_von(liste, bezahlt)->anzahlung;
    EXPECT_EQ(bz.status, "bezahlt");
    EXPECT_EQ(bz.offen, 0.0);
    // The paid mark outweighs the recorded parts: just 50 was entered, yet the full 200 counts as
    // paid, nothing is open, and the part itself stays listed.
    EXPECT_EQ(bz.gezahlt, 200.0);
    EXPECT_FALSE(bz.teilweise);
    EXPECT_EQ(bz.teile.size(), 1u);

    const Posten& tp = *zeile_von(liste, teil)->anzahlung;
    // The part of 50.255 counts as 50.26 in cents, which leaves 200 − 50.26 = 149.74.
    EXPECT_EQ(tp.gezahlt, 50.26);
    EXPECT_EQ(tp.offen, 149.74);
    EXPECT_TRUE(tp.teilweise);

    const Zahlungszeile& leer = *zeile_von(liste, nichts);
    EXPECT_FALSE(leer.anzahlung);
    // A rest of 0 with the tourist tax on nothing is no item either.
    EXPECT_FALSE(leer.rest);

    std::string felder;
    const auto j = to_json(tp);
    for (const auto& [k, v] : j.items()) felder += k + " ";
    // The keys are joined as the object yields them, so this fixes their order as well as their
    // names.
    EXPECT_EQ(felder,
              "art betrag frist auto bezahlt status tage gezahlt offen teilweise teile ziel "
              "ziel_rechnerisch ");
}

// The bulk path gives every booking what the price of that booking alone gives.
TEST(Zahlungsliste, MassenwegGleichEinzelberechnung) {
    testhilfe::TempDaten daten;
    kern::A.start_schritte = {};
    kern::init_db();
    bench_hilfe::zehn_jahre_fuellen(HEUTE, 300);
    const auto vergleichen = [](const char* wann) {
        const kern::Einstellungen s = kern::get_settings();
        const auto liste = zahlungsliste(HEUTE, true);
        ASSERT_GT(liste.size(), 3000u);
        size_t modell[2] = {0, 0}, abweichend = 0;
        for (const auto& z : liste) {
            const sql::Row h = *kern::q1("SELECT * FROM houses WHERE id=?", {z.b["house_id"]});
            const double rest = offene_zahlungen(z.b, h, s).second;
            const double betrag = z.rest ? z.rest->betrag : 0.0;
            // Compared without tolerance, since both ways must give the very same double. A
            // missing rest item stands for 0, and an item of 0 or less is allowed only with a paid
            // mark.
            if (betrag != rest || (z.rest && z.rest->betrag <= 0 && z.rest->bezahlt.empty()))
                ++abweichend;
            // Index 1 counts bookings with price model 1, index 0 the others; the limits below
            // make sure both models were really compared.
            ++modell[z.b["preismodell"].as_int() == 1];
        }
        EXPECT_EQ(abweichend, 0u) << wann;
        EXPECT_GT(modell[0], 500u) << wann;
        EXPECT_GT(modell[1], 500u) << wann;
    };
    vergleichen("mit Saisons");
    kern::ex("UPDATE settings SET value='anzahlung' WHERE key='anzahlung_modus'");
    kern::ex("UPDATE settings SET value='ab_rechnung' WHERE key='zahlungsziel_modus'");
    vergleichen("Anzahlungsmodus");
    auto con = kern::db();
    // With the season table gone both ways must still agree. This step comes last because the
    // table is not restored.
    con.script("DROP TABLE saisonpreise");
    vergleichen("Saisons unlesbar");
}

// The due items alone are exactly the due items of the whole list.
TEST(Zahlungsliste, FaelligeWieInDerGanzenListe) {
    testhilfe::TempDaten daten;
    kern::A.start_schritte = {};
    kern::init_db();
    bench_hilfe::zehn_jahre_fuellen(HEUTE, 300);
    // One line of text per item makes the two lists comparable as strings; "-" stands for no due
    // date and -999 for no day count.
    const auto text = [](const Zahlungszeile& z, const Posten& p) {
        return std::to_string(z.b["id"].as_int()) + " " + p.art + " " + kern::zahl_text(p.betrag) +
               " " + (p.frist ? p.frist->iso() : "-") + (p.auto_ ? " auto " : " ") + p.status +
               " " + std::to_string(p.tage.value_or(-999)) + " " + z.b["gast"].str();
    };
    const auto vergleichen = [&](const char* wann) {
        // 06.05.2025, 15.06.2025 and 01.01.2026 are tried, as the due window moves with the date.
        // The lambda `text` above does not get in the way of text::Date, because a name before ::
        // is looked up among namespaces and types only.
        for (const text::Date tag : {HEUTE, HEUTE.plus_days(-40), HEUTE.plus_days(200)}) {
            std::vector<std::string> erwartet, ist;
            for (const auto& z : zahlungsliste(tag))
                for (const auto* p : {&z.anzahlung, &z.rest})
                    if (*p && ((*p)->status == "ueberfaellig" || (*p)->status == "bald"))
                        erwartet.push_back(text(z, **p));
            // Every item present in these rows is taken without asking for its status, so an item
            // that is not due but left in its row shows up as a difference.
            for (const auto& z : faellige_zahlungen(tag))
                for (const auto* p : {&z.anzahlung, &z.rest})
                    if (*p) ist.push_back(text(z, **p));
            // Compares the order of the items too, not just which ones there are.
            EXPECT_EQ(ist, erwartet) << wann << " " << tag.iso();
            EXPECT_GT(erwartet.size(), 20u) << wann << " " << tag.iso();
        }
    };
    vergleichen("Nebenkostenmodus");
    kern::ex("UPDATE settings SET value='anzahlung' WHERE key='anzahlung_modus'");
    kern::ex("UPDATE settings SET value='ab_rechnung' WHERE key='zahlungsziel_modus'");
    kern::ex("UPDATE settings SET value='10' WHERE key='erinnerung_zahlung_tage'");
    vergleichen("Anzahlungsmodus");
}
