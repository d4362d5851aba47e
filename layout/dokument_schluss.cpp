// Hints, payment request or refund, footer text and greeting of a document letter.
#include "layout/dokument_brief.hpp"

#include <nlohmann/json.hpp>

namespace layout {

using pdf::mm;

namespace {

// Ends a letter by appending to its flow what its kind calls for. An offer gets a deposit hint and
// its validity, an invoice a payment request, a utility statement a refund text or a payment
// request depending on the sign of the open amount. The deposit hint and the payment request both
// take their bank details from one helper, which adds the letter's number as the payment purpose.
// The greeting comes last in the flow, except for "gesamt", where it is set aside with a thank-you
// line and its height is reserved.
ParaPtr bankblock(const Brief& b) {
    return para(br(json(b.einstellung("bank"))) + "<br/>" + b.T("verwendungszweck") + ": " +
                    esc(pflicht(b.d, "nummer")),
                b.P);
}

}  // namespace

void schluss(Brief& b) {
    const std::string art = b.art();
    const json& frist = feld(b.x, "_frist");

    if (art == "angebot") {
        if (const json& anz = feld(b.x, "_anz"); wahr(anz)) {
            b.teile.push_back(para(
                br(json(b.T("anzahlung_hinweis",
                            {{"betrag", b.E(anz)}, {"frist", b.D(pflicht(b.x, "_anz_frist"))}}))),
                b.P));
            // One empty line of body text plus 4 pt: shrinks with the scale.
            b.teile.push_back(abstand(b.P.leading + 4));
            b.teile.push_back(bankblock(b));
            b.teile.push_back(abstand(6));
        }
        b.teile.push_back(para(esc(b.T("gueltig_bis", {{"frist", b.D(frist)}})), b.P));
    } else if (const json& vz = feld(b.x, "vorauszahlung"); wahr(vz) && art != "rechnung") {
        // Reached only by letters that are neither offer nor invoice and carry a prepayment other
        // than zero.
        b.teile.push_back(para(esc(b.T("nk_voraus_hinweis", {{"betrag", b.E(vz)}})), b.P));
        b.teile.push_back(abstand(6));
    }

    // The group keeps the request, the gap and the bank details together on one page.
    auto zahlungsbitte = [&] {
        b.teile.push_back(std::make_shared<pdf::KeepTogether>(std::vector<pdf::FlowablePtr>{
            para(esc(b.T("bitte_ueberweisen", {{"frist", b.D(frist)}})), b.P), abstand(4),
            bankblock(b)}));
    };
    if (art == "rechnung") {
        zahlungsbitte();
    } else if (art == "nebenkosten") {
        // An open amount of -35.5 gives the refund text with 35.5, one of 35.5 the payment
        // request, and exactly 0 neither.
        const double offen = zahl(pflicht(b.x, "tot"), "offen");
        if (offen < 0)
            b.teile.push_back(para(esc(b.T("nk_rueck_text", {{"betrag", b.E(-offen)}})), b.P));
        else if (offen > 0)
            zahlungsbitte();
    }

    if (const std::string fz = b.einstellung("fusszeile"); !fz.empty()) {
        b.teile.push_back(abstand(8));
        b.teile.push_back(para(br(json(fz)), b.PK));
    }

    auto gruss = para(esc(b.T("gruss")) + "<br/>" + esc(b.einstellung("vermieter_name")), b.P);
    if (art == "gesamt") {
        const json& haus = feld(b.x, "haus");
        b.schluss = {
            para(esc(b.T("dank_gesamt", {{"haus", haus.is_null() ? json("") : haus}})), b.P),
            gruss};
        // The height depends on where the lines break, so the blocks are measured at the letter's
        // own width.
        double h = 0;
        for (const auto& f : b.schluss) h += f->wrap(b.breite, 200 * mm).h;
        // 6 pt and 6 mm are added to the blocks: heights of 14 and 28 pt reserve 42 + 6 + 17,
        // about 65 pt.
        b.reserve_h = h + 6 + 6 * mm;
    } else {
        b.teile.push_back(abstand(10));
        b.teile.push_back(gruss);
    }
}

}  // namespace layout
