/*
 * Turns a booking row into the JSON snapshot of one of its documents, and reads stored snapshots
 * back. dokument_daten loads guest, house and settings, lets the kind choose one of three
 * calculations (utility statement, overall invoice, or plain price lines), then adds the fields
 * the kinds share. The overall invoice is worked out in gesamt, which builds its lines first, then
 * the deductions, and from those the payment list. als_text makes the text that callers store;
 * gespeicherte_daten and sprache_von cope with stored text that is damaged or incomplete.
 */
#include "documents/schnappschuss.hpp"

#include <algorithm>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "language/anrede.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "payments/betraege.hpp"
#include "payments/teilzahlungen.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preise.hpp"
#include "pricing/verbrauch.hpp"

namespace dokumente {

namespace {

using preise::Zahl;
using preise::zahl_json;

// Rounds once, on the finished total. An empty list gives 0. The entries are const, so operator[]
// cannot add a missing key: each one must already hold `betrag`.
Zahl summe_betrag(const json& eintraege) {
    Zahl s(0);
    for (const json& e : eintraege) s = preise::plus(s, preise::zahl_aus_json(e["betrag"]));
    return preise::runden(s);
}

// A line's own `summe` wins when it is set, otherwise betrag() counts.
Zahl summe_zeilen(const preise::Preiszeilen& zs) {
    Zahl s(0);
    for (const auto& z : zs) s = preise::plus(s, z.summe.value_or(z.betrag()));
    return preise::runden(s);
}

// `label` is a key that zahlung_label compares, so it must stay one of the fixed `abz_` words and
// not become display text.
json abzug(const char* label, const json& betrag, const json& datum) {
    json e;
    e["label"] = label;
    e["betrag"] = betrag;
    e["datum"] = datum;
    return e;
}

// Anything without its own branch, `abz_teil` included, becomes a part payment. A new deduction
// label therefore needs a line here.
const char* zahlung_label(const std::string& abzug_label) {
    if (abzug_label == "abz_voraus") return "zg_voraus";
    if (abzug_label == "abz_anzahlung") return "zg_anz";
    if (abzug_label == "abz_miete") return "zg_miete";
    return "zg_teil";
}

// Same three values as abzug, but the date comes before the amount. The JSON type keeps insertion
// order, so this order shows up in the stored text.
json zahlung(const std::string& label, const json& datum, const json& betrag) {
    json e;
    e["label"] = label;
    e["datum"] = datum;
    e["betrag"] = betrag;
    return e;
}

// Overall invoice: stay and utility lines, what was paid, and the settlement.
std::pair<preise::Preiszeilen, json> gesamt(const sql::Row& b, const sql::Row& h,
                                            const kern::Einstellungen& s, std::string_view lang) {
    const bool nk_modus = preise::nk_modus(s);
    // The stay is priced with the kind "angebot", although the document itself is of kind
    // "gesamt".
    preise::Preiszeilen lines = preise::build_lines(b, h, s, "angebot", lang);
    preise::summen_setzen(lines);
    // Has to be summed before the utility lines are appended below, or `reise` would contain them
    // too.
    const Zahl reise = summe_zeilen(lines);
    preise::Preiszeilen nk_lines = preise::utility_lines(b, s, lang);
    preise::summen_setzen(nk_lines);
    const Zahl nk = summe_zeilen(nk_lines);
    const bool nk_fehlt = nk_lines.empty();
    lines.insert(lines.end(), nk_lines.begin(), nk_lines.end());
    // The deduction passed is 0 because payments are listed one by one in `abzuege` and subtracted
    // only for `offen`.
    const preise::Summen t_all = preise::totals(lines, Zahl(0));

    json abzuege = json::array();
    const Zahl anzahlung = preise::zahl_oder_0(b["anzahlung"]);
    // A deposit counts as paid only with an amount above 0 and a payment date.
    if (anzahlung.wert > 0 && !b["anzahlung_bezahlt"].str().empty())
        abzuege.push_back(abzug(nk_modus ? "abz_voraus" : "abz_anzahlung", zahl_json(anzahlung),
                                b["anzahlung_bezahlt"].str()));
    // Outside utility-advance mode the rest amount comes from the invoice's lines, which hold
    // the utilities once the meters are read: that part of them the rent payment has paid.
    Zahl nk_in_miete(0);
    if (!b["rest_bezahlt"].str().empty()) {
        // In utility-advance mode the rent payment covers the whole stay price, since the deposit
        // there is set against the utilities.
        json betrag = zahl_json(reise);
        if (!nk_modus) {
            const double rest = zahlungen::offene_zahlungen(b, h, s).second;
            // Example: a stay of 1000 less a deposit of 200 leaves 800. If the open rest is 860,
            // the 60 on top are utilities already paid with the rent and go into nk_in_miete. The
            // lower bound 0 keeps a deposit larger than the stay from inflating that share.
            const double rest_reise =
                std::max(0.0, preise::runden(preise::minus(reise, preise::anz_abzug(b, s))).wert);
            if (rest > rest_reise) nk_in_miete = preise::runden(Zahl(rest - rest_reise));
            betrag = json(rest);
        }
        abzuege.push_back(abzug("abz_miete", betrag, b["rest_bezahlt"].str()));
    }
    // Part payments count only while their kind has no payment date. Once it has one, the full
    // amount was entered above and adding the parts would count the money twice. The column name
    // is formed from the kind, so `rest` looks at `rest_bezahlt`.
    for (const auto& [art, posten] : zahlungen::teilzahlungen_von(b["id"].as_int())) {
        if (!b[art + "_bezahlt"].str().empty()) continue;
        for (const sql::Row& t : posten.liste)
            abzuege.push_back(abzug("abz_teil", t["betrag"].to_json(), t["datum"].to_json()));
    }
    // Taken before the utility settlement is worked out: that entry goes into `zg` alone, so it
    // changes `zahlungen_summe` but neither `gezahlt` nor `offen`.
    const Zahl gezahlt = summe_betrag(abzuege);

    json zg = json::array();
    for (const json& a : abzuege)
        zg.push_back(zahlung(zahlung_label(a["label"]), a["datum"], a["betrag"]));
    // The deposit is an advance on utilities only in utility-advance mode; otherwise nothing is
    // set against them here.
    const Zahl vz_nk = nk_modus && anzahlung.wert != 0 ? anzahlung : Zahl(0);
    if (!nk_fehlt && !b["nk_erledigt"].str().empty()) {
        // Example with an advance of 200: utilities of 250 give 50, an extra payment; utilities of
        // 150 give -50, a refund that keeps its minus sign and so lowers the sum of payments. A
        // difference of 0 adds no entry.
        const Zahl diff = preise::runden(preise::minus(preise::minus(nk, vz_nk), nk_in_miete));
        if (diff.wert > 0)
            zg.push_back(zahlung("g_nk_nach", b["nk_erledigt"].str(), zahl_json(diff)));
        else if (diff.wert < 0)
            zg.push_back(zahlung("g_nk_erst", b["nk_erledigt"].str(), zahl_json(diff)));
    }
    // Undated entries first; equal dates keep their order.
    const auto datum = [](const json& e) {
        // A null date counts as empty text, which sorts before any date. Dates are compared as
        // text, which matches calendar order as long as they are written year first, as in
        // 2024-05-01.
        const auto it = e.find("datum");
        return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::stable_sort(zg.begin(), zg.end(),
                     [&](const json& a, const json& z) { return datum(a) < datum(z); });

    json tot;
    tot["brutto"] = zahl_json(t_all.brutto);
    tot["vat"] = preise::to_json(t_all)["vat"];
    tot["reise"] = zahl_json(reise);
    tot["nk"] = zahl_json(nk);
    tot["nk_fehlt"] = nk_fehlt;
    tot["zahlungen"] = zg;
    tot["zahlungen_summe"] = zahl_json(summe_betrag(zg));
    tot["voraus"] = zahl_json(vz_nk);
    tot["abzuege"] = std::move(abzuege);
    tot["gezahlt"] = zahl_json(gezahlt);
    // The deposit is already among `abzuege`; a figure here would show it a second time.
    tot["anzahlung"] = 0;
    // Not limited to 0: a guest who has paid too much gets a negative amount.
    tot["offen"] = zahl_json(preise::runden(preise::minus(t_all.brutto, gezahlt)));
    return {std::move(lines), std::move(tot)};
}

}  // namespace

std::optional<json> dokument_daten(const sql::Row& b, std::string_view art, std::string_view lang) {
    const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {b["guest_id"]});
    if (!g) throw Fehler("Der Gast der Buchung " + b["id"].str() + " fehlt.");
    const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {b["house_id"]});
    if (!h) throw Fehler("Das Haus der Buchung " + b["id"].str() + " fehlt.");
    const kern::Einstellungen s = kern::get_settings();
    const bool nk_modus = preise::nk_modus(s);

    // `verbrauch` stays null for kinds other than the utility statement.
    json lines, tot, verbrauch = nullptr;
    if (art == "nebenkosten") {
        const auto nk = preise::nk_abrechnung(b, s, lang);
        if (!nk) return std::nullopt;
        lines = preise::to_json(nk->lines);
        tot["brutto"] = zahl_json(nk->nk);
        json vat = json::array();
        for (const auto& m : nk->vat) vat.push_back(preise::to_json(m));
        tot["vat"] = std::move(vat);
        tot["anzahlung"] = zahl_json(nk->voraus);
        // Negative when the advance was higher than the utilities: 150 against 200 gives -50.
        tot["offen"] = zahl_json(preise::runden(preise::minus(nk->nk, nk->voraus)));
        if (const auto v = preise::nk_verbrauch(b)) verbrauch = preise::to_json(*v);
    } else if (art == "gesamt") {
        auto [zeilen, summen] = gesamt(b, *h, s, lang);
        lines = preise::to_json(zeilen);
        tot = std::move(summen);
    } else {
        // Every remaining kind ends up here, with no check of its name; `art` is handed on to
        // build_lines.
        const preise::Preiszeilen zeilen = preise::build_lines(b, *h, s, art, lang);
        lines = preise::to_json(zeilen);
        tot = preise::to_json(preise::totals(zeilen, preise::anz_abzug(b, s)));
    }

    const Zahl anzahlung = preise::zahl_oder_0(b["anzahlung"]);
    const std::string anz_bezahlt = b["anzahlung_bezahlt"].str();
    // The order of the assignments below is the order of the keys in the stored text. Moving one
    // changes the text even when the data is the same.
    json x;
    x["lines"] = std::move(lines);
    x["tot"] = std::move(tot);
    // The whole guest row is copied in, so a later change to the guest leaves an existing snapshot
    // as it was. Of the house only the name is kept.
    x["gast"] = g->to_json();
    x["haus"] = (*h)["name"].to_json();
    x["anreise"] = b["anreise"].to_json();
    x["abreise"] = b["abreise"].to_json();
    x["erwachsene"] = b["erwachsene"].to_json();
    x["kinder"] = b["kinder"].to_json();
    x["naechte"] = i18n::nights(b);
    x["sprache"] = std::string(lang);
    // Without an advance this is the number 0, while `voraus_bezahlt` below is null when there is
    // no date to show.
    x["vorauszahlung"] = nk_modus && (art == "angebot" || art == "rechnung") && anzahlung.wert != 0
                             ? zahl_json(anzahlung)
                             : json(0);
    x["voraus_bezahlt"] =
        nk_modus && art == "rechnung" && !anz_bezahlt.empty() ? json(anz_bezahlt) : json(nullptr);
    x["anrede"] = i18n::briefanrede(lang, (*g)["anrede"].str(), (*g)["name"].str(),
                                    (*g)["briefanrede"].str());
    x["anzahlung"] = zahl_json(anzahlung);
    x["anzahlung_bezahlt"] = anz_bezahlt;
    x["verbrauch"] = std::move(verbrauch);
    return x;
}

std::string als_text(const json& x) {
    // With these arguments dump throws on bytes that are not valid UTF-8, so such data stops the
    // build before any text exists.
    return x.dump(-1, ' ', true);
}

std::optional<json> gespeicherte_daten(const sql::Row& d) {
    const sql::Value& v = d["daten"];
    if (!v.is_text()) return std::nullopt;
    // With exceptions switched off, broken text parses to a discarded value, which the is_object
    // check turns away. Beyond that only `lines` and `tot` are checked; readers must not rely on
    // other keys being there.
    json x = json::parse(v.str(), nullptr, false);
    if (!x.is_object()) return std::nullopt;
    const auto lines = x.find("lines");
    const auto tot = x.find("tot");
    if (lines == x.end() || !lines->is_array() || tot == x.end() || !tot->is_object())
        return std::nullopt;
    return x;
}

std::string gespeicherte_sprache(const sql::Row& d) {
    // Goes past gespeicherte_daten on purpose of its looser needs: a snapshot without lines or
    // totals still reports its language.
    return sprache_von(json::parse(d["daten"].str(), nullptr, false));
}

std::string sprache_von(const json& x) {
    if (!x.is_object()) return "de";
    const auto it = x.find("sprache");
    return it != x.end() && it->is_string() ? i18n::norm(it->get<std::string>()) : "de";
}

}  // namespace dokumente
