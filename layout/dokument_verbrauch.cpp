// The framed consumption box of a utility statement.
#include "layout/dokument_brief.hpp"
#include "lib/pdf/table.hpp"

namespace layout {

namespace {

// Puts a framed table of energy, water and cost into a utility statement, with a row for the day,
// one for the person and, where an average exists, a grey row for it. Below the average stands a
// sentence comparing power and water use with it. Its wording depends on the sign of the
// deviation: -12 becomes 12 in the "below" text, an integer staying an integer, 0 gives the
// "equal" text and null a dash. Letters of another kind, or without consumption data, are left
// unchanged.
std::string vergleich(const Brief& b, const json& p) {
    if (p.is_null()) return "–";
    const double v = p.get<double>();
    if (v > 0) return b.T("v_ueber", {{"p", p}});
    if (v < 0)
        return b.T("v_unter",
                   {{"p", p.is_number_integer() ? json(-p.get<long long>()) : json(-v)}});
    return b.T("v_gleich");
}

}  // namespace

void verbrauch(Brief& b) {
    if (b.art() != "nebenkosten") return;
    const json& v = feld(b.x, "verbrauch");
    if (!wahr(v)) return;

    const json& tag = pflicht(v, "tag");
    const json& person = pflicht(v, "person");
    const json& schnitt = feld(v, "schnitt");
    const std::string liter = esc(b.T("v_liter"));
    // Cubic metres become whole litres: 0.125 m³ is shown as 125.
    auto liter_zelle = [&](const json& r) { return b.nn(zahl(r, "m3") * 1000, 0) + " " + liter; };
    // The exact volume follows in small grey type with three decimals, because the litres above it
    // are rounded.
    auto klein_m3 = [&](const json& r) {
        return "<br/><font size='7.5' color='#777777'>" + b.nn(pflicht(r, "m3"), 3) + " m³</font>";
    };

    // Each row needs four cells, matching the four column widths given to the table below.
    std::vector<pdf::Row> rows{
        {para("<b>" + esc(b.T("v_titel")) + "</b>", b.P), para(b.T("v_strom"), b.PKR),
         para(b.T("v_wasser"), b.PKR), para(b.T("v_kosten"), b.PKR)},
        {para(esc(b.T("v_tag", {{"g", pflicht(v, "gaeste")}})), b.P),
         para(b.nn(pflicht(tag, "kwh"), 1) + " kWh", b.PR),
         para(b.nn(pflicht(tag, "m3"), 2) + " m³", b.PR), para(b.E(pflicht(tag, "eur")), b.PR)},
        {para("<b>" + esc(b.T("v_person")) + "</b>", b.P),
         para("<b>" + b.nn(pflicht(person, "kwh"), 1) + " kWh</b>", b.PR),
         para("<b>" + liter_zelle(person) + "</b>" + klein_m3(person), b.PR),
         para("<b>" + b.E(pflicht(person, "eur")) + "</b>", b.PR)},
    };
    // Without an average the grey row is left out, and so is the comparison sentence further down;
    // both tests must stay the same.
    if (wahr(schnitt)) {
        const std::string grau = "<font color='#555555'>";
        rows.push_back(
            {para(grau + esc(b.T("v_schnitt", {{"haus", pflicht(b.x, "haus")}})) + "</font>", b.P),
             para(grau + b.nn(pflicht(schnitt, "kwh"), 1) + " kWh</font>", b.PR),
             para(grau + liter_zelle(schnitt) + "</font>" + klein_m3(schnitt), b.PR),
             para(grau + b.E(pflicht(schnitt, "eur")) + "</font>", b.PR)});
    }

    using pdf::TableCmd;
    // The shares add up to 1, so the table fills the letter's width; the label column takes just
    // over half.
    auto t = std::make_shared<pdf::Table>(std::move(rows),
                                          pdf::shares(b.breite, {0.52, 0.16, 0.16, 0.16}));
    t->line(TableCmd::box, pdf::ALL, 0.6, LINIE)
        .line(TableCmd::line_below, {0, 0, -1, 0}, 0.6, LINIE)
        .background({0, 0, -1, 0}, HELL)
        .valign(pdf::ALL, pdf::VAlign::middle)
        .set(TableCmd::left_padding, pdf::ALL, 5)
        .set(TableCmd::right_padding, pdf::ALL, 5);

    std::vector<pdf::FlowablePtr> gruppe{t};
    if (wahr(schnitt)) {
        gruppe.push_back(abstand(3));
        gruppe.push_back(para(esc(b.T("v_vgl", {{"s", vergleich(b, feld(v, "abw_strom"))},
                                                {"w", vergleich(b, feld(v, "abw_wasser"))}})),
                              b.P));
    }
    // Table and comparison move to the next page together, so the sentence is not parted from its
    // figures.
    b.teile.push_back(std::make_shared<pdf::KeepTogether>(std::move(gruppe)));
    b.teile.push_back(abstand(8));
}

}  // namespace layout
