/*
 * Lays out one booking, given as a JSON object, as an A4 PDF sheet. erstellen() prepares fonts and
 * styles once in a Stile, lets the section functions add their blocks to one list in reading order
 * and passes that list to layout::pdf_bauen(). Paragraphs take mark-up, so free text goes through
 * esc() or br() while the code's own literals carry tags. Fields read with at() must exist, since
 * a missing one throws and no sheet is produced.
 */
#include "layout/buchungsblatt.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "core/fehler.hpp"
#include "language/format.hpp"
#include "layout/json_werte.hpp"
#include "layout/pdf_bauen.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/markup.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"

namespace buchungsblatt {

namespace {

using pdf::mm;

const pdf::Color AKZENT = pdf::Color::from("#1F6F5C");
// The inline font tags further down spell this grey out as #6B7A80, so a change here has to be
// repeated there.
const pdf::Color GRAU = pdf::Color::from("#6B7A80");
const pdf::Color LINIE = pdf::Color::from("#DDD6C8");
const pdf::Color HELL = pdf::Color::from("#F4F1EA");

using layout::feld;
using layout::wahr;

// The search resumes behind the inserted text, so durch may itself contain was without looping
// forever. An empty was is not allowed, as it would match at every position.
std::string ersetzen(std::string s, std::string_view was, std::string_view durch) {
    for (size_t p = s.find(was); p != std::string::npos; p = s.find(was, p + durch.size()))
        s.replace(p, was.size(), durch);
    return s;
}

// Numbers printed as they are stored (id, nights, persons).
std::string zahl(const json& v) {
    return i18n::Wert(v).str();
}

bool nur_leer(std::string_view s) {
    return text::strip(s).empty();
}

// Takes a hash sign and six hex digits in either case: "#1F6F5C" passes, while "#FFF" with its
// length of 4 throws Fehler. A value that is not a string already throws in get().
std::string hausfarbe(const json& v) {
    const std::string s = v.get<std::string>();
    bool ok = s.size() == 7 && s[0] == '#';
    // The cast is needed because isxdigit is undefined for negative values, which the bytes of an
    // umlaut can be where char is signed.
    for (size_t i = 1; ok && i < s.size(); ++i)
        ok = std::isxdigit(static_cast<unsigned char>(s[i]));
    if (!ok) throw Fehler("Die Hausfarbe „" + s + "“ ist keine Farbe der Form #RRGGBB.");
    return s;
}

// The first n code points.
std::string kappen(const std::string& s, size_t n) {
    // i counts bytes and k code points, so the cut cannot split a multi-byte character: "Köln"
    // with n = 2 stops at i = 3 and gives "Kö". A shorter text comes back whole.
    size_t i = 0, k = 0;
    while (i < s.size() && k < n) {
        text::next_code_point(s, i);
        ++k;
    }
    return s.substr(0, i);
}

}  // namespace

// A value that wahr() rejects becomes an empty string, which callers also use as their test for
// "nothing there". Other values that are not strings are turned into text first and then escaped.
std::string esc(const json& v) {
    if (!wahr(v)) return "";
    std::string s = v.is_string() ? v.get<std::string>() : i18n::Wert(v).str();
    return pdf::escape_markup(s);
}

// Escaping comes first; the other way round the inserted break tags would be escaped as well and
// appear as text.
std::string br(const json& v) {
    return ersetzen(esc(v), "\n", "<br/>");
}

// The two halves of a pair are treated differently: the label is plain text and is escaped here,
// while the value is finished mark-up that the caller must have escaped. An empty value is printed
// as a dash.
std::shared_ptr<pdf::Table> kv_tabelle(
    const Blatt& b, const std::vector<std::pair<std::string, std::string>>& paare,
    double erste_spalte) {
    // The table fills half the sheet less 4 mm. On A4 that is 180 / 2 - 4 = 86 mm, so a label
    // column of 26 mm would leave 60 mm for the value; erste_spalte has to stay below 86 mm.
    const double w2 = b.breite / 2 - 4 * mm - erste_spalte;
    std::vector<pdf::Row> rows;
    for (const auto& [label, wert] : paare)
        rows.push_back({std::make_shared<pdf::Paragraph>(esc(label), b.pk),
                        std::make_shared<pdf::Paragraph>(wert.empty() ? "–" : wert, b.p)});
    auto t = std::make_shared<pdf::Table>(std::move(rows), std::vector<double>{erste_spalte, w2});
    t->valign(pdf::ALL, pdf::VAlign::top)
        .set(pdf::TableCmd::left_padding, pdf::ALL, 0)
        .set(pdf::TableCmd::top_padding, pdf::ALL, 1.5)
        .set(pdf::TableCmd::bottom_padding, pdf::ALL, 1.5);
    return t;
}

layout::Seitenfuss fuss(const Blatt& b, const json& x) {
    std::string links;
    for (const char* key : {"vermieter", "vermieter_kontakt"}) {
        // esc() serves only as the emptiness test; the raw text is what gets joined. The cut to
        // 150 code points therefore cannot land inside an escaped entity. A value that is neither
        // empty nor a string throws in get().
        const std::string teil = esc(x.at(key)).empty() ? "" : x.at(key).get<std::string>();
        if (teil.empty()) continue;
        if (!links.empty()) links += " · ";
        links += teil;
    }
    return {.schrift = b.normal,
            .groesse = 7.5,
            .rand = 15 * mm,
            .grundlinie = 10 * mm,
            .links = kappen(links, 150),
            .titel = "Buchung #" + zahl(x.at("id"))};
}

namespace {

using pdf::Paragraph;
using pdf::ParagraphStyle;
using pdf::TableCmd;
using Teile = std::vector<pdf::FlowablePtr>;

// Works on a copy, as rechts() does, so calls can be nested and the style passed in keeps its own
// settings.
ParagraphStyle farbig(ParagraphStyle s, pdf::Color c) {
    s.color = c;
    return s;
}

ParagraphStyle rechts(ParagraphStyle s) {
    s.align = pdf::Align::right;
    return s;
}

pdf::FlowablePtr para(const std::string& m, const ParagraphStyle& s) {
    return std::make_shared<Paragraph>(m, s);
}

pdf::FlowablePtr spacer(double h) {
    return std::make_shared<pdf::Spacer>(1, h);
}

// Fills the middle columns of total rows, so that they have four cells like the other rows of
// their table.
const pdf::Cell LEER = std::string();

// The fonts, the width and the paragraph styles every part of the sheet draws with.
struct Stile {
    std::string normal, fett;
    double breite;
    ParagraphStyle P, PK, PR, PRB, H1, H2;

    // Without a font name the normal font is used, so normal must be set before the first call.
    ParagraphStyle st(const std::string& name, double size = 9.5, double leading = 13,
                      const std::string& font = "") const {
        ParagraphStyle s;
        s.name = name;
        s.font = font.empty() ? normal : font;
        s.size = size;
        s.leading = leading;
        return s;
    }

    // The part of the styles that kv_tabelle() and fuss() need, since those two are defined
    // outside the unnamed namespace and know only Blatt.
    Blatt blatt() const { return {breite, normal, fett, P, PK}; }
};

Stile stile() {
    Stile s;
    // Has to come first: the st() calls below read normal, and the bold styles take fett.
    std::tie(s.normal, s.fett) = layout::schriften();
    // The 30 mm are the two side margins of 15 mm set in erstellen(). The tables are sized from
    // this width, so both places must change together.
    s.breite = pdf::A4_WIDTH - 30 * mm;
    s.P = s.st("p");
    s.PK = farbig(s.st("pk", 8.5, 11), GRAU);
    s.PR = rechts(s.st("pr"));
    s.PRB = rechts(s.st("prb", 9.5, 13, s.fett));
    s.H1 = farbig(s.st("h1", 17, 21, s.fett), AKZENT);
    s.H2 = farbig(s.st("h2", 11.5, 15, s.fett), AKZENT);
    s.H2.space_before = 10;
    s.H2.space_after = 4;
    return s;
}

// Title with the booking number, landlord and the day of printing.
pdf::FlowablePtr kopf(const Stile& s, const json& x) {
    auto t = std::make_shared<pdf::Table>(
        std::vector<pdf::Row>{
            {para("Buchungsübersicht #" + zahl(x.at("id")), s.H1),
             para(esc(x.at("vermieter")) + "<br/><font color='#6B7A80' size='8.5'>Erstellt am " +
                      i18n::fmt_date(text::today()) + "</font>",
                  s.PR)}},
        pdf::shares(s.breite, {0.6, 0.4}));
    t->valign(pdf::ALL, pdf::VAlign::top)
        .set(TableCmd::left_padding, pdf::ALL, 0)
        .set(TableCmd::right_padding, pdf::ALL, 0);
    return t;
}

// The house in its colour, with the status on the right.
pdf::FlowablePtr hausband(const Stile& s, const json& x) {
    // Checked before it is used: a malformed house colour ends the whole sheet with a readable
    // message instead of a wrongly coloured band.
    const pdf::Color farbe = pdf::Color::from(hausfarbe(x.at("hausfarbe")));
    std::string rechts_text = "<font color='white'>" + esc(x.at("status"));
    if (wahr(x.at("micazu"))) rechts_text += " · aus Micazu";
    rechts_text += "</font>";
    auto t = std::make_shared<pdf::Table>(
        std::vector<pdf::Row>{{para("<font color='white'><b>" + esc(x.at("haus")) + "</b></font>",
                                    s.st("hb", 11, 13, s.fett)),
                               para(rechts_text, rechts(s.st("hs")))}},
        pdf::shares(s.breite, {0.6, 0.4}));
    t->background(pdf::ALL, farbe).padding(pdf::ALL, 8, 8, 6, 6);
    return t;
}

// The guest's address lines as mark-up; empty lines are left out.
std::string adresse(const json& g) {
    std::vector<std::string> zeilen;
    // The test looks at the raw text and the mark-up is what gets stored, so a line of blanks
    // alone is dropped.
    auto zeile = [&](const std::string& roh, const std::string& fertig) {
        if (!nur_leer(roh)) zeilen.push_back(fertig);
    };
    const json& strasse = feld(g, "strasse");
    // The "x" stands in for a value that is not a string but not empty either, such as a number.
    // It only gets the line past the blank test and is not printed; br() supplies the visible
    // text.
    zeile(esc(strasse).empty()  ? ""
          : strasse.is_string() ? strasse.get<std::string>()
                                : "x",
          br(strasse));
    // Postcode and town share one line. The blank is added only when something precedes it, so a
    // missing postcode leaves no gap before the town.
    std::string plz_ort;
    for (const char* k : {"plz", "ort"}) {
        const json& v = feld(g, k);
        if (!wahr(v)) continue;
        if (!plz_ort.empty()) plz_ort += " ";
        plz_ort += v.is_string() ? v.get<std::string>() : zahl(v);
    }
    zeile(plz_ort, br(plz_ort));
    const json& land = feld(g, "land");
    zeile(esc(land).empty() ? "" : land.is_string() ? land.get<std::string>() : "x", br(land));
    std::string text;
    for (size_t i = 0; i < zeilen.size(); ++i) text += (i ? "<br/>" : "") + zeilen[i];
    return text;
}

std::shared_ptr<pdf::Table> kontakt(const Stile& s, const json& x) {
    const json& g = x.at("gast");
    return kv_tabelle(s.blatt(), {
                                     {"Name", "<b>" + esc(feld(g, "name")) + "</b>"},
                                     {"Adresse", adresse(g)},
                                     {"E-Mail", esc(feld(g, "email"))},
                                     {"Telefon", esc(feld(g, "telefon"))},
                                     {"Sprache", esc(x.at("sprache"))},
                                     {"Geburtstag", esc(x.at("geburtstag"))},
                                 });
}

std::shared_ptr<pdf::Table> aufenthalt(const Stile& s, const json& x) {
    // Gives the date in bold and, if a time is stored, a grey second line such as "ab 15:00 Uhr"
    // or "bis 10:00 Uhr".
    auto tag = [&](const char* key, const char* zeit_key, const char* vor, const char* wort) {
        std::string t = "<b>" + layout::d(x.at(key), true) + "</b>";
        if (wahr(x.at(zeit_key)))
            t += std::string("<br/><font color='#6B7A80'>") + vor + esc(x.at(zeit_key)) + " " +
                 wort + "</font>";
        return t;
    };
    // Number and time are independent of each other. With both missing the text stays empty, and
    // kv_tabelle() prints its dash.
    auto flug = [&](const char* nr, const char* zeit) {
        std::string t;
        if (wahr(feld(x, nr))) t += "<b>" + esc(feld(x, nr)) + "</b>";
        if (wahr(feld(x, zeit))) t += " um " + esc(feld(x, zeit)) + " Uhr";
        return t;
    };
    const json& tage = x.at("tage");
    const json& erw = x.at("erwachsene");
    const json& kinder = x.at("kinder");
    const std::string alter = std::to_string(layout::alter());
    // Two integers are added as integers, so 2 and 1 print as 3 without decimals. If either is
    // fractional, the sum is made in double; text in either field throws.
    const json summe = erw.is_number_integer() && kinder.is_number_integer()
                           ? json(erw.get<long long>() + kinder.get<long long>())
                           : json(erw.get<double>() + kinder.get<double>());
    // The singular is for exactly 1, stored as 1 or 1.0; zero takes the plural, as in "0 Tage".
    const bool ein_tag = tage.is_number() && tage.get<double>() == 1;
    const bool ein_kind = kinder.is_number() && kinder.get<double>() == 1;
    return kv_tabelle(
        s.blatt(), {
                       {"Anreise", tag("anreise", "checkin", "ab ", "Uhr")},
                       {"Abreise", tag("abreise", "checkout", "bis ", "Uhr")},
                       {"Flug Ankunft", flug("flug_an", "zeit_an")},
                       {"Flug Abflug", flug("flug_ab", "zeit_ab")},
                       {"Dauer", "<b>" + zahl(tage) + " " + (ein_tag ? "Tag" : "Tage") + "</b>"},
                       {"Personen", zahl(erw) + " über " + alter + " Jahre, " + zahl(kinder) + " " +
                                        (ein_kind ? "Kind" : "Kinder") + " bis " + alter + " – " +
                                        zahl(summe) + " Gäste"},
                       {"Preisart", esc(x.at("preisart"))},
                       {"Gebucht am", wahr(x.at("erstellt")) ? layout::d(x.at("erstellt")) : "–"},
                   });
}

// Contact and stay side by side.
pdf::FlowablePtr kontakt_und_aufenthalt(const Stile& s, const json& x) {
    auto links = kontakt(s, x);
    auto rechts_teil = aufenthalt(s, x);
    // Each cell holds a heading and a complete table of its own. Those inner tables were sized for
    // half the sheet less 4 mm, so the two outer columns must remain equal halves.
    auto t = std::make_shared<pdf::Table>(
        std::vector<pdf::Row>{
            {std::vector<pdf::FlowablePtr>{para("Kontakt", s.H2), links},
             std::vector<pdf::FlowablePtr>{para("Aufenthalt", s.H2), rechts_teil}}},
        std::vector<double>{s.breite / 2, s.breite / 2});
    t->valign(pdf::ALL, pdf::VAlign::top).set(TableCmd::left_padding, pdf::ALL, 0);
    return t;
}

// The quantity column of a price line: its own text, else amount and unit.
std::string menge(const json& l) {
    // A text of its own wins, and the amount is then not looked at. The unit is read only without
    // such a text, so it may be missing when one is given.
    if (wahr(feld(l, "menge_text"))) return esc(l.at("menge_text"));
    const std::string einheit =
        l.at("einheit").is_string() ? l.at("einheit").get<std::string>() : "";
    // Metered units show two decimals and others none, so 7 nights print as 7. A unit that is not
    // a string counts as unmetered.
    const int nd = einheit == "kWh" || einheit == "m³" ? 2 : 0;
    return layout::num(l.at("menge"), nd) + " " + esc(l.at("einheit"));
}

// Price lines, the rent total with its VAT and the utilities prepayment.
void kosten(Teile& teile, const Stile& s, const json& x) {
    // The row order matters here: heading, price lines and rent total come first because the rules
    // and the background below are placed by row number. Rows for VAT and prepayment may follow in
    // varying number without shifting them.
    teile.push_back(para("Kosten", s.H2));
    const ParagraphStyle PKR = rechts(farbig(s.st("pkr", 8.5, 13), GRAU));
    std::vector<pdf::Row> rows{{para("Position", s.PK), para("Menge", PKR),
                                para("Einzelpreis", PKR), para("Betrag", PKR)}};
    const json& lines = x.at("lines");
    for (const auto& l : lines)
        rows.push_back({para(esc(l.at("text")), s.P), para(menge(l), s.PR),
                        para(layout::eur(l.at("preis")), s.PR),
                        para(layout::eur(l.at("summe")), s.PR)});
    // The heading is row 0 and the price lines are rows 1 to n, which puts the rent total in row n
    // + 1. With three lines it is row 4.
    const int n = static_cast<int>(lines.size());
    const json& tot = x.at("tot");
    rows.push_back(
        {para("<b>Miete gesamt</b>", s.P), LEER, LEER, para(layout::eur(tot.at("brutto")), s.PRB)});
    for (const auto& v : feld(tot, "vat")) {
        // A rate of 0 has no tax to show. The VAT rows explain what the total already contains and
        // are not added to it.
        if (!wahr(v.at("rate"))) continue;
        rows.push_back(
            {para("<font color='#6B7A80'>enthaltene MwSt. " + layout::num(v.at("rate"), 0) +
                      " % auf " + layout::eur(v.at("netto")) + "</font>",
                  s.P),
             LEER, LEER,
             para("<font color='#6B7A80'>" + layout::eur(v.at("steuer")) + "</font>", s.PR)});
    }
    // Without a prepayment the rent total is the amount due, so both rows are left out. With 800
    // rent and 150 prepayment the last row shows 950.
    const json& voraus = x.at("vorauszahlung");
    if (wahr(voraus)) {
        rows.push_back(
            {para("zzgl. Nebenkosten-Vorauszahlung (wird mit Strom/Wasser verrechnet)", s.P), LEER,
             LEER, para(layout::eur(voraus), s.PR)});
        rows.push_back(
            {para("<b>Zu zahlen insgesamt</b>", s.P), LEER, LEER,
             para(layout::eur(tot.at("brutto").get<double>() + voraus.get<double>()), s.PRB)});
    }
    auto t = std::make_shared<pdf::Table>(std::move(rows),
                                          pdf::shares(s.breite, {0.55, 0.15, 0.15, 0.15}), 1);
    // A range names first column, first row, last column and last row, with -1 for the last one.
    // The rent total gets the strong line and the tint; the rows after it have no rules.
    t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
        .line(TableCmd::line_below, {0, 1, -1, n}, 0.4, LINIE)
        .line(TableCmd::line_above, {0, n + 1, -1, n + 1}, 0.8, AKZENT)
        .background({0, n + 1, -1, n + 1}, HELL)
        .valign(pdf::ALL, pdf::VAlign::top)
        .set(TableCmd::left_padding, pdf::ALL, 2)
        .set(TableCmd::right_padding, pdf::ALL, 2);
    teile.push_back(t);
}

std::string zahlungsstatus(const json& z) {
    // Paid is tested before overdue, so a payment that carries both marks is shown as paid with
    // its date.
    if (wahr(z.at("bezahlt")))
        return "<font color='#2D7A4F'><b>bezahlt am " + layout::d(z.at("bezahlt")) + "</b></font>";
    if (wahr(z.at("ueberfaellig"))) return "<font color='#B3392F'><b>überfällig</b></font>";
    return "offen";
}

// Payments, kept together with their heading; nothing without payments.
void zahlungen(Teile& teile, const Stile& s, const json& x) {
    const json& liste = x.at("zahlungen");
    // Leaving here also keeps a table that has nothing but its heading row off the sheet.
    if (liste.empty()) return;
    const ParagraphStyle Z1 = rechts(farbig(s.st("z1", 8.5, 11), GRAU));
    std::vector<pdf::Row> rows{
        {para("Zahlung", s.PK), para("Betrag", Z1), para("Fällig am", s.PK), para("Status", s.PK)}};
    for (const auto& z : liste) {
        std::string frist = layout::d(z.at("frist"));
        // The mark tells the reader that the due date comes with the auto flag set on this
        // payment.
        if (wahr(z.at("auto"))) frist += " <font color='#6B7A80'>(auto)</font>";
        std::string status = zahlungsstatus(z);
        rows.push_back({para(esc(z.at("label")), s.P), para(layout::eur(z.at("betrag")), s.PR),
                        para(frist, s.P), para(status, s.P)});
    }
    auto t = std::make_shared<pdf::Table>(std::move(rows),
                                          pdf::shares(s.breite, {0.35, 0.17, 0.23, 0.25}));
    // No total row follows the payments, so the fine rules can run from row 1 to the end, whatever
    // the number of payments.
    t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
        .line(TableCmd::line_below, {0, 1, -1, -1}, 0.4, LINIE)
        .set(TableCmd::left_padding, pdf::ALL, 2)
        .set(TableCmd::right_padding, pdf::ALL, 2);
    teile.push_back(std::make_shared<pdf::KeepTogether>(
        std::vector<pdf::FlowablePtr>{para("Zahlungen", s.H2), t}));
}

// The utilities statement's total, prepayment and balance rows.
void nk_zeilen(std::vector<pdf::Row>& rows, const Stile& s, const json& x, const json& nk) {
    rows.push_back({para("<b>Nebenkosten gesamt</b>", s.P), LEER, LEER,
                    para(layout::eur(nk.at("nk")), s.PRB)});
    // Without a prepayment there is nothing to set off, so the statement ends with the total and
    // saldo is not read.
    if (!wahr(nk.at("voraus"))) return;
    rows.push_back({para("Nebenkosten-Vorauszahlung", s.P), LEER, LEER,
                    para(layout::eur(nk.at("voraus")), s.PR)});
    // The sign picks the wording and fabs() removes it from the amount: a saldo of -12.5 is
    // printed as "Nachzahlung vom Gast" with 12.5, one of +12.5 as a refund of the same amount.
    const double saldo = nk.at("saldo").get<double>();
    const std::string ergebnis = saldo > 0   ? "Rückzahlung an den Gast"
                                 : saldo < 0 ? "Nachzahlung vom Gast"
                                             : "Ausgeglichen";
    const std::string notiz =
        wahr(x.at("nk_erledigt")) ? " – erledigt am " + layout::d(x.at("nk_erledigt")) : " – offen";
    rows.push_back({para("<b>" + ergebnis + "</b>" + notiz, s.P), LEER, LEER,
                    para(layout::eur(std::fabs(saldo)), s.PRB)});
}

// Meters and the utilities statement, kept together with their heading; else the hint why
// there is none yet.
void nebenkosten(Teile& teile, const Stile& s, const json& x) {
    const json& nk = feld(x, "nk");
    const json& zaehler = x.at("zaehler");
    // Either part may exist alone: meters without a statement give rows without totals, a
    // statement without meters gives only its totals. With neither, the early return also avoids
    // building a table without rows.
    if (nk.is_null() && zaehler.empty()) {
        if (wahr(x.at("nk_hinweis"))) {
            // The ampersand is written as an entity because para() takes mark-up; the same holds
            // for the heading at the end.
            teile.push_back(para("Strom &amp; Wasser", s.H2));
            teile.push_back(para(esc(x.at("nk_hinweis")), s.PK));
        }
        return;
    }
    std::vector<pdf::Row> rows;
    for (const auto& m : zaehler) {
        const std::string einheit = m.at("einheit").get<std::string>();
        // Readings are shown with one decimal and the billed quantity with two. That quantity is
        // the stored abrechenbar, not a difference worked out from the two readings.
        rows.push_back({para(esc(m.at("name")), s.P),
                        para(layout::num(m.at("start"), 1) + " → " + layout::num(m.at("ende"), 1) +
                                 " " + einheit,
                             s.P),
                        para(layout::num(m.at("abrechenbar"), 2) + " " + einheit + " × " +
                                 layout::eur(m.at("preis")),
                             s.PR),
                        para(layout::eur(m.at("kosten")), s.PR)});
    }
    // Appended after the meter rows with the same four cells, so the totals line up under the
    // meter costs.
    if (!nk.is_null()) nk_zeilen(rows, s, x, nk);
    auto t = std::make_shared<pdf::Table>(std::move(rows),
                                          pdf::shares(s.breite, {0.40, 0.22, 0.23, 0.15}));
    t->line(TableCmd::line_below, pdf::ALL, 0.4, LINIE)
        .set(TableCmd::left_padding, pdf::ALL, 2)
        .set(TableCmd::right_padding, pdf::ALL, 2);
    teile.push_back(std::make_shared<pdf::KeepTogether>(
        std::vector<pdf::FlowablePtr>{para("Strom &amp; Wasser", s.H2), t}));
}

// The booking's documents in one line; nothing without documents.
void dokumente(Teile& teile, const Stile& s, const json& x) {
    const json& liste = x.at("dokumente");
    if (liste.empty()) return;
    teile.push_back(para("Dokumente", s.H2));
    std::string text;
    // Entries are parted by a dot that goes before each one but the first, so a single document
    // stands without it.
    for (const auto& d : liste) {
        if (!text.empty()) text += " · ";
        text += esc(d.at("art")) + " " + esc(d.at("nummer")) + " vom " + layout::d(d.at("datum"));
    }
    teile.push_back(para(text, s.P));
}

void notizen(Teile& teile, const Stile& s, const json& x) {
    const json& n = x.at("notizen");
    // Missing text and text made of blanks alone are treated alike, so no heading is left without
    // content. br() keeps the line breaks as they were typed.
    if (!n.is_string() || nur_leer(n.get<std::string>())) return;
    teile.push_back(para("Notizen", s.H2));
    teile.push_back(para(br(n), s.P));
}

}  // namespace

// Assembles the sheet from top to bottom and returns what pdf_bauen() makes of it. Any exception
// from a section, such as a missing field or a bad house colour, reaches the caller, so there is
// no partial result.
std::string erstellen(const json& x) {
    const Stile s = stile();
    const json& g = x.at("gast");
    const std::string id = zahl(x.at("id"));

    Teile teile;
    teile.push_back(kopf(s, x));
    teile.push_back(spacer(6));
    teile.push_back(hausband(s, x));
    teile.push_back(spacer(4));
    teile.push_back(kontakt_und_aufenthalt(s, x));
    // From here on the sections append to the list themselves, because they may add several blocks
    // or none; the ones above return exactly one block each.
    kosten(teile, s, x);
    zahlungen(teile, s, x);
    nebenkosten(teile, s, x);
    dokumente(teile, s, x);
    notizen(teile, s, x);

    pdf::Document doc;
    // Left and right margin together must equal the 30 mm that stile() takes off the page width.
    doc.page = pdf::PageSetup::a4_portrait(15 * mm, 15 * mm, 14 * mm, 17 * mm);
    // The document title is plain text and not mark-up, so a name stored as a string goes in
    // unescaped; an ampersand in it would otherwise show as an entity.
    doc.title =
        "Buchungsübersicht #" + id + " – " +
        (feld(g, "name").is_string() ? feld(g, "name").get<std::string>() : esc(feld(g, "name")));
    doc.author = x.at("vermieter").is_string() ? x.at("vermieter").get<std::string>() : "";
    const Blatt blatt = s.blatt();
    // One footer serves the first and the later pages, so a sheet that runs over still carries
    // landlord and booking number throughout.
    doc.on_first_page = doc.on_later_pages = layout::seitenfuss(fuss(blatt, x));
    return layout::pdf_bauen(doc, teile);
}

}  // namespace buchungsblatt
