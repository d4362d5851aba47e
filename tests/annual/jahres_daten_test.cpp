// The year records: which stays and blocked periods a year lists, with which figures.
#include <gtest/gtest.h>

#include <optional>

#include "annual/jahres_daten.hpp"
#include "core/einstellungen.hpp"
#include "pricing/preise.hpp"
#include "tests/annual/umgebung.hpp"

using namespace jahrtest;
using jahresuebersicht::Hausjahr;
using jahresuebersicht::jahres_daten;
using text::Date;

namespace {

// Where a row of the bookings table should turn up in the year record: among the stays, among the
// blocked periods, or in neither.
enum class Ort { buchung, sperre, nirgends };

// One booking and what the year 2025 should make of it. Members left at their defaults are not
// compared, except tage_jahr, which is checked whenever the entry is found.
struct Fall {
    const char* was;
    int64_t id;
    Ort ort;
    int tage_jahr = 0;
    std::string name = "";  // display name, or the blocked period's title
    std::string status = "";
    std::string quelle = "";
    int64_t gaeste = -1;
    // Optional, so that an expected false can be told from a case that does not check the flag.
    std::optional<bool> mit_anzahlung = std::nullopt;
    std::optional<Date> anz_bez = std::nullopt;
    // An empty date is itself a valid expectation, meaning not paid, so a separate flag has to say
    // whether anz_bez is compared.
    bool anz_bez_pruefen = false;
};

struct Bestand {
    int64_t h1, h2, h3;
    std::vector<Fall> faelle;
};

// Empties the database and fills it anew, so each test that calls this starts from the same rows.
// The tests ask for the houses as 1, 2 and 3, so the order of creation matters.
Bestand bestand() {
    leeren();
    Bestand s;
    s.h1 = haus("Seeblick");
    s.h2 = haus("Düne");
    s.h3 = haus("Leer");
    // The guest's name decides how a stay is treated. The last two names turn it into a blocked
    // period, in any letter case and also inside a longer name, and the portal's name is shown as
    // just Jan de Vries.
    const int64_t anna = gast("Anna Müller"), portal = gast("Boeking 1234 door Jan de Vries"),
                  block = gast("BlockIERUNG Eigentümer"), eigen = gast("Week eigen gebruik");
    // A house id of 0 stands for the first house, so only the stay in another house has to name
    // one.
    auto b = [&](int64_t gid, const char* an, const char* ab, const sql::Value& st = "bestaetigt",
                 int64_t hid = 0) { return buchung(hid ? hid : s.h1, gid, an, ab, st); };

    const int64_t wechsel = b(anna, "2024-12-28", "2025-01-03");
    // The last night is that of 31 December, so no night falls into 2025 and the stay is left out.
    // The next one begins just after the year and is left out too.
    const int64_t ab_neujahr = b(anna, "2024-12-20", "2025-01-01");
    const int64_t an_neujahr = b(anna, "2026-01-01", "2026-01-05");
    // No nights at all, yet it is still listed, with 0 nights in the year.
    const int64_t null_naechte = b(anna, "2025-05-05", "2025-05-05");
    const int64_t storno = b(anna, "2025-02-01", "2025-02-05", "storniert");
    const int64_t angebot = b(anna, "2025-02-10", "2025-02-14", "angebot");
    const int64_t sperr_aug = b(block, "2025-08-01", "2025-08-08");
    const int64_t sperr_storno = b(block, "2025-09-20", "2025-09-22", "storniert");
    const int64_t eigen_gebr = b(eigen, "2025-10-01", "2025-10-04");
    const int64_t micazu_excel = b(portal, "2025-03-10", "2025-03-12");
    // The portal's id outweighs the stored source: the entry must read Micazu although quelle says
    // excel.
    setzen(micazu_excel, "micazu_uid='abc@micazu', quelle='excel'");
    const int64_t excel = b(anna, "2025-03-20", "2025-03-22");
    // Children set to NULL add nobody, so the guest count remains 2.
    setzen(excel, "quelle='excel', kinder=NULL, anzahlung=200, anzahlung_bezahlt='2025-03-05'");
    const int64_t ohne_quelle = b(anna, "2025-04-01", "2025-04-03");
    // An empty portal id counts like none at all, and with no stored source the stay is shown as
    // entered here.
    setzen(ohne_quelle, "quelle=NULL, micazu_uid='', anzahlung=NULL, anzahlung_bezahlt=NULL");
    const int64_t anz_null = b(anna, "2025-04-10", "2025-04-12");
    // A deposit of 0 means no deposit, but the paid date is passed on all the same.
    setzen(anz_null, "anzahlung=0, anzahlung_bezahlt='2025-04-01'");
    // No guest has this id. A stay without its guest row is left out, just like the next one with
    // a NULL status.
    const int64_t ohne_gast = b(999999, "2025-06-01", "2025-06-03");
    const int64_t ohne_status = b(anna, "2025-06-10", "2025-06-12", nullptr);
    const int64_t haus2 = b(anna, "2025-07-01", "2025-07-08", "bestaetigt", s.h2);

    // The blocks go in out of date order, so the expected list further down holds only if they are
    // sorted by arrival. A NULL title and an empty one both have to come out as an empty string.
    sperre(s.h1, "2025-03-01", "2025-03-05", nullptr);
    sperre(s.h1, "2025-01-20", "2025-01-22", "");
    sperre(s.h1, "2025-11-01", "2025-11-03", "Micazu");
    sperre(s.h1, "2024-12-30", "2025-01-02", "Wechsel");

    s.faelle = {
        {"across New Year", wechsel, Ort::buchung, 2, "Anna Müller", "bestaetigt", "hier", 2},
        {"departs on 1 January", ab_neujahr, Ort::nirgends},
        {"arrives on 1 January of the next year", an_neujahr, Ort::nirgends},
        {"arrival equals departure", null_naechte, Ort::buchung, 0},
        {"cancelled", storno, Ort::nirgends},
        {"offer", angebot, Ort::buchung, 4, "", "angebot"},
        {"blocking name in any case", sperr_aug, Ort::sperre, 7, "BlockIERUNG Eigentümer"},
        {"cancelled blocking stay", sperr_storno, Ort::nirgends},
        {"eigen gebruik inside the name", eigen_gebr, Ort::sperre, 3, "Week eigen gebruik"},
        {"portal stay marked excel", micazu_excel, Ort::buchung, 2, "Jan de Vries", "", "Micazu"},
        {"excel stay, children NULL, deposit paid", excel, Ort::buchung, 2, "", "", "Excel", 2,
         true, Date{2025, 3, 5}, true},
        {"no source, deposit NULL", ohne_quelle, Ort::buchung, 2, "", "", "hier", -1, false,
         std::nullopt, true},
        {"deposit 0 with a paid date", anz_null, Ort::buchung, 2, "", "", "", -1, false,
         Date{2025, 4, 1}, true},
        {"guest row missing", ohne_gast, Ort::nirgends},
        {"status NULL", ohne_status, Ort::nirgends},
        {"other house", haus2, Ort::nirgends},
    };
    return s;
}

// Throws on an empty list, where front() would be undefined. The result refers into v, so the
// vector must outlive it; a temporary is fine only if the result is copied in the same statement.
const Hausjahr& erstes(const std::vector<Hausjahr>& v) {
    if (v.empty()) throw std::runtime_error("keine Häuser");
    return v.front();
}

TEST(JahresDaten, FaelleDesJahres) {
    const Bestand s = bestand();
    const auto alle = jahres_daten(2025, "1");
    ASSERT_EQ(alle.size(), 1u);
    const Hausjahr& h = erstes(alle);
    EXPECT_EQ(h.name, "Seeblick");
    EXPECT_EQ(h.farbe, "#2563a8");

    for (const Fall& f : s.faelle) {
        SCOPED_TRACE(f.was);
        const jahresuebersicht::Jahresbuchung* e = nullptr;
        for (const auto& x : h.buchungen)
            if (x.nr == f.id) e = &x;
        // The left join still finds the stay whose guest is missing. The arrival is needed because
        // a blocked period carries no booking number.
        const auto row = kern::q1(
            "SELECT b.anreise, g.name FROM bookings b LEFT JOIN guests g ON g.id=b.guest_id "
            "WHERE b.id=?",
            {f.id});
        const jahresuebersicht::Sperre* sp = nullptr;
        // Matched by arrival and title instead of by id. The imported blocks of 20 January and 1
        // March have empty titles, so a case without a name must not arrive on those two days, or
        // it would match them.
        for (const auto& x : h.sperren)
            if (row && x.anreise.iso() == (*row)["anreise"].str() && x.titel == f.name) sp = &x;
        // Both lists are checked for each case, so a stay that appears in the wrong one, or in
        // both, is noticed.
        EXPECT_EQ(e != nullptr, f.ort == Ort::buchung);
        EXPECT_EQ(sp != nullptr, f.ort == Ort::sperre);
        if (e) {
            EXPECT_EQ(e->tage_jahr, f.tage_jahr);
            if (!f.name.empty()) {
                EXPECT_EQ(e->gast, f.name);
            }
            if (!f.status.empty()) {
                EXPECT_EQ(e->status, f.status);
            }
            if (!f.quelle.empty()) {
                EXPECT_EQ(e->quelle, f.quelle);
            }
            if (f.gaeste >= 0) {
                EXPECT_EQ(e->gaeste, f.gaeste);
            }
            if (f.mit_anzahlung) {
                EXPECT_EQ(e->mit_anzahlung, *f.mit_anzahlung);
            }
            if (f.anz_bez_pruefen) {
                EXPECT_EQ(e->anz_bez, f.anz_bez);
            }
        }
        if (sp) {
            EXPECT_EQ(sp->tage_jahr, f.tage_jahr);
        }
    }

    // arrival order; blocking stays first, then the imported blocks, each in arrival order
    for (size_t i = 1; i < h.buchungen.size(); ++i)
        EXPECT_LE(h.buchungen[i - 1].anreise, h.buchungen[i].anreise);
    std::vector<std::pair<std::string, std::string>> sperren;
    for (const auto& x : h.sperren) sperren.emplace_back(x.anreise.iso(), x.titel);
    // Two groups, each sorted by itself: the block of 30 December 2024 comes after the blocking
    // stay of October 2025. Merging the groups by date would change this order.
    const std::vector<std::pair<std::string, std::string>> erwartet{
        {"2025-08-01", "BlockIERUNG Eigentümer"},
        {"2025-10-01", "Week eigen gebruik"},
        {"2024-12-30", "Wechsel"},
        {"2025-01-20", ""},
        {"2025-03-01", ""},
        {"2025-11-01", "Micazu"},
    };
    EXPECT_EQ(sperren, erwartet);
    EXPECT_EQ(h.sperren[2].tage_jahr, 1);  // 31 December lies in the year before
}

TEST(JahresDaten, DasVorjahrZaehltSeineNaechteUndDenGanzenPreis) {
    const Bestand s = bestand();
    const int64_t wechsel = s.faelle.front().id;
    // Six nights at 80 make at least 480, and both years must show that full price rather than a
    // share for their own nights.
    setzen(wechsel, "preis_nacht=80");
    // Returns a copy, because the list it comes from ends with the call. A missing stay throws
    // instead of returning an empty record.
    auto finde = [&](int jahr) {
        const auto daten = jahres_daten(jahr, "1");
        for (const auto& e : erstes(daten).buchungen)
            if (e.nr == wechsel) return e;
        throw std::runtime_error("fehlt");
    };
    const auto alt = finde(2024), neu = finde(2025);
    EXPECT_EQ(alt.tage_jahr, 4);
    EXPECT_EQ(neu.tage_jahr, 2);
    // The margin of 0.01 allows for rounding in floating point; further charges may raise the
    // amount.
    EXPECT_GT(neu.betrag, 6 * 80 - 0.01);
    EXPECT_EQ(alt.betrag, neu.betrag);
}

// A text of digits selects by its value, so 02 is house 2, and a number without a house gives an
// empty list even when it exceeds 64 bits. Anything else, such as alle or -1, means all houses in
// order of creation.
TEST(JahresDaten, HausAuswahl) {
    const Bestand s = bestand();
    const std::string dreissig(30, '9');
    const struct {
        std::string haus;
        std::vector<std::string> namen;
    } faelle[] = {
        {"", {"Seeblick", "Düne", "Leer"}},
        {"alle", {"Seeblick", "Düne", "Leer"}},
        {"2", {"Düne"}},
        {"02", {"Düne"}},
        {"3", {"Leer"}},
        {"99", {}},
        {dreissig, {}},
        {"-1", {"Seeblick", "Düne", "Leer"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.haus);
        std::vector<std::string> namen;
        for (const auto& h : jahres_daten(2025, f.haus)) namen.push_back(h.name);
        EXPECT_EQ(namen, f.namen);
    }
    // A house without stays or blocks still gets its record, with a colour and two empty lists.
    const auto leer = jahres_daten(2025, "3");
    EXPECT_TRUE(erstes(leer).buchungen.empty());
    EXPECT_TRUE(erstes(leer).sperren.empty());
    EXPECT_EQ(erstes(leer).farbe, "#2563a8");
}

// The bulk price store gives the prices that pricing each stay on its own gives.
TEST(JahresDaten, BetragWieEinzelnBerechnet) {
    // Two stays that use different price inputs, such as season, electricity, surcharge and
    // discount, are priced in bulk and one at a time, and the amounts compared.
    leeren();
    const int64_t h = haus("Saison");
    kern::ex(
        "INSERT INTO saisonpreise(house_id,name,von,bis,preis) VALUES(?,'Sommer','07-01','08-31',"
        "140)",
        {h});
    kern::ex("UPDATE houses SET strom_preis=0.4 WHERE id=?", {h});
    kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('anzahlung_modus','miete')");
    const int64_t g = gast("Pia");
    // Crosses the start of the season: six nights from 25 to 30 June and four from 1 to 4 July.
    // The second stay lies wholly within the season.
    const int64_t a = buchung(h, g, "2025-06-25", "2025-07-05");
    const int64_t b = buchung(h, g, "2025-08-01", "2025-08-04");
    setzen(a, "preismodell=1, preis_nacht=100, endreinigung=40");
    // The meter readings give a use of 60 units, at the house's price of 0.4 each.
    setzen(b, "preis_nacht=90, strom_start=100, strom_ende=160, kinder=1");
    kern::ex(
        "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) VALUES(?,?,?,?,?,0)",
        {a, "zuschlag", "Hund", 10, 7.5});
    kern::ex(
        "INSERT INTO positionen(booking_id, typ, text, menge, preis, sort) VALUES(?,?,?,?,?,1)",
        {a, "rabatt_prozent", "Stammgast", 1, 5});
    // Settings and house are read only after the changes above; read earlier, they would lack the
    // electricity price and the deposit mode.
    const auto s = kern::get_settings();
    const auto hrow = *kern::q1("SELECT * FROM houses WHERE id=?", {h});
    // auto drops the reference and copies the record, which is needed because the returned list is
    // gone after this statement.
    const auto daten = erstes(jahres_daten(2025));
    ASSERT_EQ(daten.buchungen.size(), 2u);
    for (const auto& e : daten.buchungen) {
        const auto brow = *kern::q1(
            "SELECT b.*, g.name AS gast FROM bookings b JOIN guests g ON g.id=b.guest_id "
            "WHERE b.id=?",
            {e.nr});
        const double einzeln =
            preise::totals(preise::build_lines(brow, hrow, s, "rechnung")).brutto.wert;
        // Compared without a margin, so both ways must do the same arithmetic in the same order.
        EXPECT_EQ(e.betrag, einzeln) << e.nr;
        // Two amounts of 0 would also be equal, so this makes sure that something was priced.
        EXPECT_GT(e.betrag, 0);
    }
}

}  // namespace
