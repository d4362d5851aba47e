// Positions table of a document letter with the totals of its kind and the VAT note.
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "layout/dokument_brief.hpp"
#include "lib/pdf/table.hpp"
#include "lib/text/round.hpp"

namespace layout {

namespace {

const std::string MINUS = "−";  // U+2212

// One row below the positions. The label is mark-up and must already be escaped.
struct Summenzeile {
    std::string label;
    std::optional<std::string> betrag = {};  // nothing: empty cell
    bool fett = false;                       // amount in PRB
    std::optional<pdf::Color> hervor = {};
};

// Labels are escaped even where the wording is plain text, so a landlord's own
// text prints as typed.
std::string fett(const std::string& s) {
    return "<b>" + s + "</b>";
}

// Totals of an overall invoice. With reise 800, voraus 100 and nk 130 the rows show 800, 100, 130,
// a difference of +30 and a total of 930. The prepayment is listed but not added to the total,
// since the actual costs take its place. Payments of 900 then leave 30 open.
std::vector<Summenzeile> gesamt(const Brief& b, const json& tot) {
    std::vector<Summenzeile> z;
    const double reise = zahl(tot, "reise");
    const double nk = zahl(tot, "nk");
    // An unset prepayment counts as 0, which also drops its row and the comparison with the actual
    // costs.
    const double vz = wahr(feld(tot, "voraus")) ? zahl(tot, "voraus") : 0;
    const bool nk_fehlt = wahr(feld(tot, "nk_fehlt"));
    z.push_back({esc(b.T("g_reise")), b.E(reise)});
    if (vz) z.push_back({esc(b.T("g_plus_voraus")), b.E(vz)});
    if (nk_fehlt) {
        z.push_back({"<font color='#8a5a10'>" + esc(b.T("g_nk_fehlt")) + "</font>", {}});
    } else {
        z.push_back({esc(b.T("g_nk_abr")), b.E(nk)});
        if (vz) {
            // Rounding to cents before the sign is tested keeps floating-point residue from
            // choosing the label. A difference of 0 takes the g_nk_nach label with a plus sign.
            const double diff = text::round_half_even(nk - vz, 2);
            z.push_back({esc(b.T(diff >= 0 ? "g_nk_nach" : "g_nk_erst")),
                         (diff >= 0 ? "+" : MINUS) + b.E(std::fabs(diff))});
        }
    }
    z.push_back({fett(esc(b.T("g_gesamtpreis"))), b.E(reise + nk), true, HELL});
    const json& zahlungen = feld(tot, "zahlungen");
    if (!wahr(zahlungen)) return z;
    z.push_back({fett(esc(b.T("zg_titel"))), {}});
    for (const json& p : zahlungen) {
        // The sign selects the incoming or outgoing wording and is printed separately, so the
        // formatter gets the absolute amount. A payment of -50 shows as zg_aus with a minus and
        // 50.
        const double betrag = zahl(p, "betrag");
        const std::string label = als_text(pflicht(p, "label"));
        z.push_back({esc(b.T(label)) + " <font color='#6B7A80'>(" +
                         esc(b.T(betrag >= 0 ? "zg_ein" : "zg_aus")) + " " +
                         b.D(pflicht(p, "datum")) + ")</font>",
                     (betrag < 0 ? MINUS : "") + b.E(std::fabs(betrag))});
    }
    z.push_back({fett(esc(b.T("zg_summe"))), b.E(pflicht(tot, "zahlungen_summe")), true});
    // Without the utility costs the price is not final, so no balance is shown.
    if (!nk_fehlt) {
        const double saldo = text::round_half_even(reise + nk - zahl(tot, "zahlungen_summe"), 2);
        const char* key = saldo > 0 ? "g_offen" : saldo < 0 ? "g_guthaben" : "g_ausgeglichen";
        // A settled balance shows its label with no amount; otherwise the label tells the
        // direction and the amount is printed without a sign.
        z.push_back({fett(esc(b.T(key))), saldo != 0 ? b.E(std::fabs(saldo)) : "", true});
    }
    return z;
}

// Totals of a utility statement. The balance is read from offen, not worked out from the two rows
// above it. Its sign selects label and background: -25 gives nk_rueck with an amount of 25.
std::vector<Summenzeile> nebenkosten(const Brief& b, const json& tot) {
    const double o = zahl(tot, "offen");
    const char* key = o < 0 ? "nk_rueck" : o > 0 ? "nk_nach" : "nk_ausgeglichen";
    const char* farbe = o < 0 ? "#E1F2E8" : o > 0 ? "#FDF0D8" : "#F4F1EA";
    return {
        {fett(esc(b.T("nk_gesamt"))), b.E(pflicht(tot, "brutto")), true},
        {esc(b.T("nk_voraus")), MINUS + b.E(pflicht(tot, "anzahlung"))},
        {fett(esc(b.T(key))), b.E(std::fabs(o)), true, pdf::Color::from(farbe)},
    };
}

// Totals of an offer or invoice, in one of two forms. With a utility prepayment, brutto 500 and 80
// in advance give 580; on an invoice where a payment date is set, 80 is taken off again and 500
// remains to pay. Without one, the total is brutto, followed by the deposit if there is one.
std::vector<Summenzeile> angebot_rechnung(const Brief& b, const json& tot, bool rechnung) {
    const json& vz = feld(b.x, "vorauszahlung");
    const double brutto = zahl(tot, "brutto");
    if (wahr(vz)) {
        // The date the prepayment was paid: voraus_bezahlt wins, and anzahlung_bezahlt stands in
        // when it is unset.
        const json& bez = wahr(feld(b.x, "voraus_bezahlt")) ? feld(b.x, "voraus_bezahlt")
                                                            : feld(b.x, "anzahlung_bezahlt");
        const double v = zahl(b.x, "vorauszahlung");
        std::vector<Summenzeile> z{
            {esc(b.T("g_reise")), b.E(brutto)},
            {esc(b.T("plus_nk_voraus")), b.E(v)},
            {fett(esc(b.T("gesamt_inkl_voraus"))), b.E(brutto + v), true, HELL},
        };
        if (rechnung && wahr(bez)) {
            z.push_back({esc(b.T("abz_anz_vom", {{"datum", b.D(bez)}})), MINUS + b.E(v)});
            z.push_back({fett(esc(b.T("zu_zahlen"))), b.E(brutto), true});
        }
        return z;
    }
    std::vector<Summenzeile> z{{fett(esc(b.T("g_gesamt"))), b.E(brutto), true}};
    if (const json& anz = feld(tot, "anzahlung"); wahr(anz)) {
        z.push_back({esc(b.T(rechnung ? "anzahlung_rechnung" : "anzahlung_angebot")),
                     (rechnung ? MINUS : "") + b.E(anz)});
        // The remainder comes from the snapshot and is required only here, on an invoice with a
        // deposit.
        if (rechnung) z.push_back({fett(esc(b.T("zu_zahlen"))), b.E(pflicht(tot, "offen")), true});
    }
    return z;
}

std::string menge(const Brief& b, const json& l) {
    // A ready-made quantity text wins, and such a line needs neither menge nor einheit.
    if (const json& mt = feld(l, "menge_text"); wahr(mt)) return esc(mt);
    const json& einheit = pflicht(l, "einheit");
    // Metered units show two decimals; quantities in other units are shown without decimals.
    const bool gemessen = einheit == "kWh" || einheit == "m³";
    return b.nn(pflicht(l, "menge"), gemessen ? 2 : 0) + " " + esc(einheit);
}

// Lists the tax contained in the total, one part per rate, joined by semicolons. Entries with a
// rate of 0 or none are skipped, and if no part is left the note says that no VAT applies.
std::string ust_hinweis(const Brief& b, const json& tot) {
    std::string teile;
    for (const json& v : feld(tot, "vat")) {
        if (!wahr(feld(v, "rate"))) continue;
        if (!teile.empty()) teile += "; ";
        teile += b.nn(v.at("rate"), 0) + " % " + b.T("ust_auf") + " " + b.E(pflicht(v, "netto")) +
                 " " + b.T("netto") + " = " + b.E(pflicht(v, "steuer"));
    }
    return esc(teile.empty() ? b.T("keine_ust") : b.T("ust_enthalten") + " " + teile + ".");
}

}  // namespace

// Builds the table as one list of rows: header, positions, then totals. anz_pos counts the header
// too, so it is also the index of the first totals row. With two positions and three totals, the
// header is row 0, the positions are 1 and 2, the totals 3 to 5, anz_pos is 3 and n is 6.
void positionen(Brief& b) {
    using pdf::TableCmd;
    const pdf::Cell leer = std::string();
    std::vector<pdf::Row> rows{{para(esc(b.T("pos")), b.PK), para(esc(b.T("beschreibung")), b.PK),
                                para(esc(b.T("menge")), b.PKR),
                                para(esc(b.T("einzelpreis")), b.PKR),
                                para(esc(b.T("betrag")), b.PKR)}};
    int nr = 0;
    for (const json& l : pflicht(b.x, "lines"))
        rows.push_back({para(std::to_string(++nr), b.P), para(esc(pflicht(l, "text")), b.P),
                        para(menge(b, l), b.PR), para(b.E(pflicht(l, "preis")), b.PR),
                        para(b.E(pflicht(l, "summe")), b.PR)});
    const int anz_pos = static_cast<int>(rows.size());

    const json& tot = pflicht(b.x, "tot");
    const std::string art = b.art();
    std::vector<Summenzeile> summen;
    // A document of another kind gets its positions without totals rows.
    if (art == "gesamt")
        summen = gesamt(b, tot);
    else if (art == "nebenkosten")
        summen = nebenkosten(b, tot);
    else if (art == "angebot" || art == "rechnung")
        summen = angebot_rechnung(b, tot, art == "rechnung");

    std::optional<std::pair<int, pdf::Color>> hervor;
    for (const auto& z : summen) {
        // Taken before the row is added, so the size is that row's own index. Only the first
        // highlighted row counts.
        if (z.hervor && !hervor) hervor = {static_cast<int>(rows.size()), *z.hervor};
        rows.push_back({leer, para(z.label, b.PR), leer, leer,
                        z.betrag ? pdf::Cell(para(*z.betrag, z.fett ? b.PRB : b.PR)) : leer});
    }
    // Must be read before rows is moved into the table.
    const int n = static_cast<int>(rows.size());

    auto t = std::make_shared<pdf::Table>(std::move(rows),
                                          pdf::shares(b.breite, {0.06, 0.43, 0.21, 0.15, 0.15}), 1);
    t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT);
    // Without positions the range would run from row 1 back to row 0, hence the check; the next
    // line guards against missing totals in the same way.
    if (anz_pos > 1) t->line(TableCmd::line_below, {0, 1, -1, anz_pos - 1}, 0.4, LINIE);
    if (n > anz_pos) t->line(TableCmd::line_above, {0, anz_pos, -1, anz_pos}, 0.8, AKZENT);
    t->valign(pdf::ALL, pdf::VAlign::top)
        .set(TableCmd::left_padding, pdf::ALL, 2)
        .set(TableCmd::right_padding, pdf::ALL, 2);
    // The totals label runs across columns 1 to 3, whose last two cells were left empty for it,
    // and so ends right beside the amount.
    for (int r = anz_pos; r < n; ++r) t->span({1, r, 3, r});
    if (hervor) t->background({0, hervor->first, -1, hervor->first}, hervor->second);

    b.teile.push_back(t);
    b.teile.push_back(abstand(6));
    b.teile.push_back(para(ust_hinweis(b, tot), b.PK));
    b.teile.push_back(abstand(8));
}

}  // namespace layout
