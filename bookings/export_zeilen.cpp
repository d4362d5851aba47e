#include "bookings/export_zeilen.hpp"

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "language/parse.hpp"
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

xlsx::Value zahl_oder_nichts(const std::optional<preise::Zaehlerwerte>& z, bool kosten) {
    if (!z) return std::monostate{};
    return kosten ? z->kosten.wert : z->abrechenbar.wert;
}

std::string status_text(const sql::Row& b, const std::optional<preise::NkSummen>& nk) {
    std::string t;
    if (!nk)
        t = "Zählerstände fehlen";
    else if (!b["nk_erledigt"].str().empty())
        t = "abgeschlossen";
    else if (nk->saldo.wert > 0)
        t = "Rückzahlung offen";
    else if (nk->saldo.wert < 0)
        t = "Nachzahlung offen";
    else
        t = "NK ausgeglichen";
    if (b["rest_bezahlt"].str().empty()) t = "Miete nicht als bezahlt markiert · " + t;
    return t;
}

}  // namespace

std::vector<Exportzeile> export_zeilen(std::string_view jahr, std::string_view haus) {
    const kern::Einstellungen s = kern::get_settings();
    std::string sql =
        "SELECT b.*, g.name AS gast, g.land AS land, h.name AS haus FROM bookings b "
        "JOIN guests g ON g.id=b.guest_id JOIN houses h ON h.id=b.house_id "
        "WHERE b.status='bestaetigt' AND b.abreise<=?";
    sql::Params p{text::today().iso()};
    if (text::all_digits(jahr)) {
        sql += " AND substr(b.anreise,1,4)=?";
        p.emplace_back(std::string(jahr));
    }
    if (text::all_digits(haus)) {
        const auto id = text::digits_value(haus);
        if (!id) return {};  // no house has such a number
        sql += " AND b.house_id=?";
        p.emplace_back(*id);
    }
    sql += " ORDER BY b.anreise, b.id";  // equal arrivals as the table holds them, whichever index
                                         // is read

    std::unordered_map<int64_t, sql::Row> haeuser;
    for (auto& h : kern::q("SELECT * FROM houses")) haeuser.emplace(h["id"].as_int(), std::move(h));
    // the highest id of a kind wins
    std::map<std::pair<int64_t, std::string>, std::string> nummern;
    for (const auto& d : kern::q("SELECT booking_id, art, nummer FROM documents "
                                 "WHERE art IN ('rechnung','nebenkosten') ORDER BY id"))
        nummern[{d["booking_id"].as_int(), d["art"].str()}] = d["nummer"].str();
    const auto nummer = [&](int64_t bid, const char* art) {
        const auto it = nummern.find({bid, art});
        return it == nummern.end() ? std::string() : it->second;
    };

    // pricing thousands of stays one by one would read positions and seasons for each
    const preise::Preisvorrat vorrat = preise::preisvorrat_laden();
    const bool nk_modus = preise::nk_modus(s);
    std::vector<Exportzeile> zeilen;
    for (const auto& b : kern::q(sql, p)) {
        const int64_t bid = b["id"].as_int();
        const sql::Row& h = haeuser.at(b["house_id"].as_int());
        const preise::Preiszeilen lines = preise::build_lines(b, h, s, "angebot", "de", vorrat);
        const preise::Summen t = preise::totals(lines, 0);
        const auto nk = preise::nk_summen(b, s);
        const preise::Nebenkosten zaehler = preise::utility_calc(b);
        double mwst = 0;
        for (const auto& v : t.vat) mwst += v.steuer.wert;

        Exportzeile z;
        z.nr = bid;
        z.haus = b["haus"].str();
        z.haus_id = b["house_id"].as_int();
        z.gast = b["gast"].str();
        z.land = b["land"].str();
        z.anreise = tag(i18n::pdate(b["anreise"]));
        z.abreise = tag(i18n::pdate(b["abreise"]));
        z.naechte = static_cast<int64_t>(i18n::nights(b));
        z.personen = b["erwachsene"].as_int() + b["kinder"].as_int();
        z.quelle = b["micazu_uid"].str().empty() ? "direkt" : "Micazu";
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
        z.status_text = status_text(b, nk);
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

}  // namespace buchungen
