#include "bookings/export_zeilen.hpp"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/datenbank.hpp"
#include "core/datenstand.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/nachlesen.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "lib/text/date.hpp"
#include "lib/text/digits.hpp"
#include "lib/text/round.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preise.hpp"

namespace buchungen {

namespace {

xlsx::Value tag(const text::Date& d) {
    return xlsx::DateTime{d, {}};
}

// A stored date column: none when empty; a date that is no plain ISO date stays the text it
// is, so one odd entry does not stop the whole export.
xlsx::Value datum_oder_text(const sql::Value& v) {
    const std::string s = v.str();
    if (s.empty()) return std::monostate{};
    try {
        return tag(i18n::pdate(s));
    } catch (const Fehler&) {
        return s;
    }
}

double summe(const preise::Preiszeilen& lines, std::string_view kat) {
    double x = 0;
    for (const auto& l : lines)
        if (l.kat == kat) x += l.betrag().wert;
    return text::round_half_even(x, 2);
}

std::optional<double> zahl_oder_nichts(const std::optional<preise::Zaehlerwerte>& z, bool kosten) {
    if (!z) return std::nullopt;
    return kosten ? z->kosten.wert : z->abrechenbar.wert;
}

xlsx::Value wert(const std::optional<double>& x) {
    if (!x) return std::monostate{};
    return *x;
}

// What is open of a stay: the utility statement's state, each also after the unpaid rent.
constexpr size_t STUFEN = 5;
const std::array<std::string, 2 * STUFEN>& status_texte() {
    static const std::array<std::string, 2 * STUFEN> t = [] {
        const char* const stufen[STUFEN] = {"Zählerstände fehlen", "abgeschlossen",
                                            "Rückzahlung offen", "Nachzahlung offen",
                                            "NK ausgeglichen"};
        std::array<std::string, 2 * STUFEN> a;
        for (size_t i = 0; i < STUFEN; ++i) {
            a[i] = stufen[i];
            a[STUFEN + i] = "Miete nicht als bezahlt markiert · " + a[i];
        }
        return a;
    }();
    return t;
}

const std::string& status_text(const sql::Row& b, const std::optional<preise::NkSummen>& nk) {
    size_t i = 4;
    if (!nk)
        i = 0;
    else if (!b["nk_erledigt"].str().empty())
        i = 1;
    else if (nk->saldo.wert > 0)
        i = 2;
    else if (nk->saldo.wert < 0)
        i = 3;
    if (b["rest_bezahlt"].str().empty()) i += STUFEN;
    return status_texte()[i];
}

// The row of one stay as kept for many stays: plain numbers instead of a cell value each,
// about 500 bytes.
struct Werte {
    std::string haus, gast, land, rechnung_nr, nk_nr;
    xlsx::Value miete_bezahlt, voraus_bezahlt, nk_erledigt;
    text::Date anreise, abreise;
    int64_t haus_id = 0, naechte = 0, personen = 0;
    double uebernachtung = 0, reinigung = 0, zuschlaege = 0, rabatte = 0, steuer = 0,
           zusatzpers = 0, miete = 0, mwst = 0, voraus = 0;
    std::optional<double> strom_kwh, strom_eur, wasser_m3, wasser_eur, nk, saldo;
    const std::string* status = nullptr;  // one of status_texte()
    bool micazu = false;
};

Exportzeile zeile(int64_t id, const Werte& w) {
    return {.nr = id,
            .haus = w.haus,
            .haus_id = w.haus_id,
            .gast = w.gast,
            .land = w.land,
            .anreise = tag(w.anreise),
            .abreise = tag(w.abreise),
            .naechte = w.naechte,
            .personen = w.personen,
            .quelle = w.micazu ? "Micazu" : "direkt",
            .uebernachtung = w.uebernachtung,
            .reinigung = w.reinigung,
            .zuschlaege = w.zuschlaege,
            .rabatte = w.rabatte,
            .steuer = w.steuer,
            .zusatzpers = w.zusatzpers,
            .miete = w.miete,
            .mwst = w.mwst,
            .rechnung_nr = w.rechnung_nr,
            .miete_bezahlt = w.miete_bezahlt,
            .voraus = w.voraus,
            .voraus_bezahlt = w.voraus_bezahlt,
            .strom_kwh = wert(w.strom_kwh),
            .strom_eur = wert(w.strom_eur),
            .wasser_m3 = wert(w.wasser_m3),
            .wasser_eur = wert(w.wasser_eur),
            .nk = wert(w.nk),
            .saldo = wert(w.saldo),
            .nk_nr = w.nk_nr,
            .nk_erledigt = w.nk_erledigt,
            .status_text = *w.status};
}

// The rows of the bookings `ids` worked out afresh, by booking id; a booking gone since
// the ids were read, or whose guest or house is gone, has none.
std::unordered_map<int64_t, Werte> berechnen(const std::vector<int64_t>& ids) {
    std::unordered_map<int64_t, Werte> zeilen;
    if (ids.empty()) return zeilen;
    const kern::Einstellungen s = kern::get_settings();
    const std::string liste = nlohmann::json(ids).dump();

    std::unordered_map<int64_t, sql::Row> haeuser;
    for (auto& h : kern::q("SELECT * FROM houses")) haeuser.emplace(h["id"].as_int(), std::move(h));
    // the highest id of a kind wins
    std::map<std::pair<int64_t, std::string>, std::string> nummern;
    // for many stays the whole table reads faster than a lookup of each
    const bool viele = ids.size() > 500;
    kern::q_zeilenweise(
        std::string("SELECT booking_id, art, nummer FROM documents "
                    "WHERE art IN ('rechnung','nebenkosten')") +
            (viele ? "" : " AND booking_id IN (SELECT value FROM json_each(?))") + " ORDER BY id",
        viele ? sql::Params{} : sql::Params{liste}, [&](const sql::Cursor& c) {
            nummern[{c.integer(0), std::string(c.text(1))}] = std::string(c.text(2));
        });
    const auto nummer = [&](int64_t bid, const char* art) {
        const auto it = nummern.find({bid, art});
        return it == nummern.end() ? std::string() : it->second;
    };

    // pricing many stays one by one would read positions and seasons for each
    const preise::Preisvorrat vorrat =
        viele ? preise::preisvorrat_laden()
              : preise::preisvorrat_laden(std::vector<long long>(ids.begin(), ids.end()));
    const bool nk_modus = preise::nk_modus(s);
    for (const auto& b :
         kern::q("SELECT b.*, g.name AS gast, g.land AS land, h.name AS haus FROM bookings b "
                 "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
                 "WHERE b.id IN (SELECT value FROM json_each(?))",
                 {liste})) {
        const int64_t bid = b["id"].as_int();
        const sql::Row& h = haeuser.at(b["house_id"].as_int());
        const preise::Preiszeilen lines = preise::build_lines(b, h, s, "angebot", "de", vorrat);
        const preise::Summen t = preise::totals(lines, 0);
        const auto nk = preise::nk_summen(b, s);
        const preise::Nebenkosten zaehler = preise::utility_calc(b);
        double mwst = 0;
        for (const auto& v : t.vat) mwst += v.steuer.wert;

        Werte& z = zeilen[bid];
        z.haus = b["haus"].str();
        z.haus_id = b["house_id"].as_int();
        z.gast = b["gast"].str();
        z.land = b["land"].str();
        z.anreise = i18n::pdate(b["anreise"]);
        z.abreise = i18n::pdate(b["abreise"]);
        z.naechte = static_cast<int64_t>(i18n::nights(b));
        z.personen = b["erwachsene"].as_int() + b["kinder"].as_int();
        z.micazu = !b["micazu_uid"].str().empty();
        z.uebernachtung = summe(lines, "uebernachtung");
        z.reinigung = summe(lines, "reinigung");
        z.zuschlaege = summe(lines, "zuschlag");
        z.rabatte = summe(lines, "rabatt");
        z.steuer = text::round_half_even(summe(lines, "steuer") + summe(lines, "kurtaxe"), 2);
        z.zusatzpers = summe(lines, "zusatzperson");
        z.miete = t.brutto.wert;
        z.mwst = text::round_half_even(mwst, 2);
        z.rechnung_nr = nummer(bid, "rechnung");
        z.miete_bezahlt = datum_oder_text(b["rest_bezahlt"]);
        z.voraus = nk_modus ? preise::zahl_oder_0(b["anzahlung"]).wert : 0.0;
        z.voraus_bezahlt = datum_oder_text(b["anzahlung_bezahlt"]);
        z.strom_kwh = zahl_oder_nichts(zaehler.strom, false);
        z.strom_eur = zahl_oder_nichts(zaehler.strom, true);
        z.wasser_m3 = zahl_oder_nichts(zaehler.wasser, false);
        z.wasser_eur = zahl_oder_nichts(zaehler.wasser, true);
        if (nk) {
            z.nk = nk->nk.wert;
            z.saldo = nk->saldo.wert;
        }
        z.nk_nr = nummer(bid, "nebenkosten");
        z.nk_erledigt = datum_oder_text(b["nk_erledigt"]);
        z.status = &status_text(b, nk);
    }
    return zeilen;
}

// The row of each booking as last worked out, for one state of the database and of the
// edited texts (a surcharge's text decides its category): an export repeated without a
// change in between prices no stay again, and after a commit only the bookings it touched
// are read again. Never more than HOECHSTENS rows; the stays beyond are worked out on
// every export.
using Gemerkt = kern::JeBuchung<Werte, std::shared_ptr<const i18n::Overrides>>;

// At most about 35 MB: ten years of forty houses and more.
constexpr size_t HOECHSTENS = 60000;

Gemerkt& gemerkt() {
    static Gemerkt g;
    return g;
}

// What a row reads: the booking, its positions and documents, its guest, its house with the
// house's seasons, and the settings. Part payments count only through the paid marks they
// set on the booking; the cash book and imported calendar blocks play no part.
const kern::Bezuege& bezuege() {
    using kern::Bezug;
    static const kern::Bezuege b = {{"bookings", Bezug::buchung},     {"positionen", Bezug::kind},
                                    {"documents", Bezug::kind},       {"guests", Bezug::gast},
                                    {"teilzahlungen", Bezug::keiner}, {"kasse", Bezug::keiner},
                                    {"kasse_dauer", Bezug::keiner},   {"blocks", Bezug::keiner},
                                    {"micazu_ignore", Bezug::keiner}};
    return b;
}

}  // namespace

std::vector<Exportzeile> export_zeilen(std::string_view jahr, std::string_view haus) {
    const uint64_t stand = kern::datenstand();  // before anything is read
    std::string sql = "SELECT b.id FROM bookings b WHERE b.status='bestaetigt' AND b.abreise<=?";
    sql::Params p{text::today().iso()};
    if (text::all_digits(jahr)) {
        // the dates of that year as a range of texts, read through the (status, anreise) index
        sql += " AND b.anreise>=? AND b.anreise<?";
        p.emplace_back(std::string(jahr) + "-");
        p.emplace_back(std::string(jahr) + "-~");
    }
    if (text::all_digits(haus)) {
        const auto id = text::digits_value(haus);
        if (!id) return {};  // no house has such a number
        sql += " AND b.house_id=?";
        p.emplace_back(*id);
    }
    sql += " ORDER BY b.anreise, b.id";  // equal arrivals as the table holds them, whichever index
                                         // is read
    std::vector<int64_t> ids;
    kern::q_zeilenweise(sql, p, [&](const sql::Cursor& c) { ids.push_back(c.integer(0)); });

    std::vector<Exportzeile> zeilen;
    zeilen.reserve(ids.size());
    std::vector<size_t> fehlen;  // the places of rows not kept
    const std::shared_ptr<const i18n::Overrides> texte = i18n::overrides();
    Gemerkt& g = gemerkt();
    bool merken = false;
    {
        const std::lock_guard lock(g.sperre);
        // inside a Bindung its own uncommitted writes would be kept as if committed
        merken = !kern::gebunden() && g.nachfuehren(stand, texte, bezuege());
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto it = merken ? g.werte.find(ids[i]) : g.werte.end();
            if (it != g.werte.end()) {
                zeilen.push_back(zeile(ids[i], it->second));
            } else {
                fehlen.push_back(i);
                zeilen.emplace_back();
            }
        }
    }
    if (fehlen.empty()) return zeilen;

    std::vector<int64_t> fehlende_ids;
    for (const size_t i : fehlen) fehlende_ids.push_back(ids[i]);
    std::unordered_map<int64_t, Werte> neu = berechnen(fehlende_ids);
    std::vector<bool> weg(zeilen.size());
    for (const size_t i : fehlen) {
        const auto it = neu.find(ids[i]);
        if (it == neu.end())
            weg[i] = true;  // deleted since the ids were read
        else
            zeilen[i] = zeile(ids[i], it->second);
    }
    {
        const std::lock_guard lock(g.sperre);
        // kept only if no commit came between: the rows were read at the state they stand at
        if (merken && g.aktuell(stand, texte))
            for (auto& [id, w] : neu) {
                if (g.werte.size() >= HOECHSTENS) break;
                g.werte.insert_or_assign(id, std::move(w));
            }
    }
    size_t n = 0;
    for (size_t i = 0; i < zeilen.size(); ++i) {
        if (weg[i]) continue;
        if (n != i) zeilen[n] = std::move(zeilen[i]);
        ++n;
    }
    zeilen.resize(n);
    return zeilen;
}

}  // namespace buchungen
