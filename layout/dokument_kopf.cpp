// Letter head, opening of the story and the page callbacks of a document letter.
#include "language/anrede.hpp"
#include "language/wert.hpp"
#include "layout/dokument_brief.hpp"
#include "layout/wasserzeichen.hpp"
#include "lib/pdf/canvas.hpp"
#include "lib/text/unicode.hpp"

namespace layout {

using pdf::mm;

namespace {

// The search resumes behind the inserted text, so a replacement that contains the search text is
// not replaced again. The search text must not be empty, or the loop would not end.
std::string ersetzen(std::string s, std::string_view was, std::string_view durch) {
    for (size_t p = s.find(was); p != std::string::npos; p = s.find(was, p + durch.size()))
        s.replace(p, was.size(), durch);
    return s;
}

// Prepares the three blocks that erste_seite places at fixed spots on the page. Their styles use
// fix, so they keep their size while the body text shrinks.
void briefkopf(Brief& b) {
    const Stilwahl rs{.size = 7, .leading = 9, .fix = true};
    const Stilwahl an{.size = 10.5, .leading = 14, .fix = true};
    const Stilwahl re{.size = 9, .leading = 12, .fix = true, .align = pdf::Align::right};
    const std::string name = b.einstellung("vermieter_name");
    const std::string adresse = b.einstellung("vermieter_adresse");

    // The address is escaped before its line feeds become dots, which puts the sender on one line
    // above the recipient.
    b.kopf_teile["ruecksende"] = para("<font size='7' color='#777777'><u>" + esc(name) + " · " +
                                          ersetzen(esc(adresse), "\n", " · ") + "</u></font>",
                                      b.st("rs", rs));

    const json& g = pflicht(b.x, "gast");
    const json& land_roh = feld(g, "land");
    // The country line appears only for guests from elsewhere: "Deutschland" and an unset country
    // both give "".
    const std::string land =
        wahr(land_roh) && als_text(land_roh) != "Deutschland" ? als_text(land_roh) : "";
    std::string plz_ort;
    for (const char* k : {"plz", "ort"}) {
        const std::string teil = als_text(feld(g, k));
        // Skipping empty parts keeps stray blanks out: with only a town given, the line is the
        // town without a leading space.
        if (teil.empty()) continue;
        plz_ort += (plz_ort.empty() ? "" : " ") + teil;
    }
    std::string anschrift = "<b>" + esc(feld(g, "name")) + "</b>";
    // Blank parts add no line, so the address closes up instead of showing gaps.
    for (const std::string& z : {br(feld(g, "strasse")), esc(plz_ort), esc(land)})
        if (!text::strip(z).empty()) anschrift += "<br/>" + z;
    b.kopf_teile["anschrift"] = para(anschrift, b.st("an", an));

    std::string absender = br(json(name)) + "<br/>" + br(json(adresse)) + "<br/>" +
                           br(json(b.einstellung("vermieter_kontakt")));
    if (const std::string nr = b.einstellung("steuernummer"); !nr.empty())
        absender += "<br/>" + b.T("steuernr") + ": " + esc(nr);
    b.kopf_teile["absender"] = para(absender, b.st("re", re));
}

}  // namespace

// Fills the start of the story, from the title to the introduction, and leaves the head blocks in
// kopf_teile for the page callback. They are not part of the story and take no room in it.
void eroeffnung(Brief& b) {
    briefkopf(b);
    const std::string art = b.art();
    // 87 mm from the top edge, less the 16 mm top margin that aufbauen sets, leaves a gap of 71 mm
    // for the head drawn by erste_seite.
    b.teile.push_back(abstand(87 * mm - 16 * mm));
    b.teile.push_back(
        para(esc(b.T(art)) + " " + esc(b.T("nr")) + " " + esc(pflicht(b.d, "nummer")), b.H1));
    b.teile.push_back(abstand(4 * mm));
    b.teile.push_back(para(b.T("datum") + ": " + b.D(pflicht(b.d, "datum")),
                           b.st("datum_r", {.align = pdf::Align::right})));

    const json& naechte = feld(b.x, "naechte");
    const std::string n = wahr(naechte) ? als_text(naechte) : "0";
    std::string personen = als_text(pflicht(b.x, "erwachsene")) + " " + b.T("erw");
    // Children are named only if there are some. The singular needs a numeric 1; a text "1" takes
    // the plural, and the same holds for the nights below.
    if (const json& kinder = feld(b.x, "kinder"); wahr(kinder))
        personen += ", " + als_text(kinder) + " " +
                    b.T(kinder.is_number() && kinder.get<double>() == 1 ? "kind_1" : "kinder");
    const bool eine_nacht = naechte.is_number() && naechte.get<double>() == 1;
    b.teile.push_back(para(b.T("aufenthalt") + ": " + esc(pflicht(b.x, "haus")) + ", " +
                               b.D(pflicht(b.x, "anreise")) + " – " + b.D(pflicht(b.x, "abreise")) +
                               " (" + n + " " + b.T(eine_nacht ? "nacht_1" : "naechte") + ", " +
                               personen + ")",
                           b.P));
    // Follows the body text's leading, so it shrinks with the scale.
    b.teile.push_back(abstand(6 + b.P.leading));
    b.teile.push_back(para(br(json(i18n::dokument_intro(b.L, art, b.x))), b.P));
    b.teile.push_back(abstand(6));
}

void wasserzeichen_anhaengen(Brief& b, const pdf::JpegImage& bild) {
    b.teile.push_back(std::make_shared<Wasserzeichen>(bild, b.reserve_h));
}

// Draws the head, the marks at the left edge and the closing blocks around the story. Heights
// count from the bottom of the page, hence H minus the distance from the top. The head blocks must
// have been made by eroeffnung, as at() throws for a missing one.
void erste_seite(pdf::Canvas& c, const Brief& b) {
    const double H = c.height();
    c.save_state();
    const auto& rs = b.kopf_teile.at("ruecksende");
    rs->wrap(85 * mm, 6 * mm);
    rs->draw(c, 22 * mm, H - 49.5 * mm);
    const auto& an = b.kopf_teile.at("anschrift");
    const double h_an = an->wrap(85 * mm, 40 * mm).h;
    // Subtracting the wrapped height pins the top edge at 52 mm, however many lines the address
    // has. The sender block at the right is pinned at 14 mm in the same way.
    an->draw(c, 22 * mm, H - 52 * mm - h_an);
    const auto& ab = b.kopf_teile.at("absender");
    const double h_ab = ab->wrap(75 * mm, 40 * mm).h;
    ab->draw(c, c.width() - 15 * mm - 75 * mm, H - 14 * mm - h_ab);

    c.set_stroke_color(pdf::Color::from("#999999"));
    c.set_line_width(0.4);
    // Each pair is the distance from the top and the length in mm. The middle mark, at half the A4
    // height of 297 mm, is the longer one.
    for (const auto& [pos, laenge] : {std::pair{105.0, 5.0}, {148.5, 8.0}, {210.0, 5.0}})
        c.line(5 * mm, H - pos * mm, (5 + laenge) * mm, H - pos * mm);
    c.restore_state();

    // Starts 10 mm plus reserve_h above the page's bottom edge, which is 8 mm below the story's
    // lower limit of 18 mm plus reserve_h. Each block moves y down by its height before it is
    // drawn, then by a gap of 6: from y = 100, a block 20 high is drawn at 80 and the next one
    // starts from 74.
    double y = 16 * mm + b.reserve_h - 6 * mm;
    for (const auto& f : b.schluss) {
        y -= f->wrap(b.breite, 200 * mm).h;
        f->draw(c, 22 * mm, y);
        y -= 6;
    }
    fuss(c, b);
}

void fuss(pdf::Canvas& c, const Brief& b) {
    // The first page carries no footer, even though erste_seite calls this too, so a letter of one
    // page has none.
    if (c.page_number() <= 1) return;
    c.save_state();
    c.set_font(b.normal, 7.5);
    c.set_fill_color(GRAU);
    c.draw_right_string(c.width() - 15 * mm, 10 * mm,
                        als_text(pflicht(b.d, "nummer")) + " · " + std::to_string(c.page_number()));
    c.restore_state();
}

}  // namespace layout
