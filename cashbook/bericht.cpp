// The cash book of a month or a year as an A4 document.
#include <cmath>
#include <memory>

#include "cashbook/bericht.hpp"
#include "language/format.hpp"
#include "layout/formate.hpp"
#include "layout/pdf_bauen.hpp"
#include "layout/schriften.hpp"
#include "layout/seitenfuss.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/markup.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"
#include "lib/text/date.hpp"
#include "lib/text/round.hpp"

namespace kassenbuch {

namespace {

using pdf::mm;
using pdf::Paragraph;
using pdf::ParagraphStyle;

const pdf::Color GRAU = pdf::Color::from("#6B7A80");
const pdf::Color LINIE = pdf::Color::from("#D9D4C7");
const pdf::Color KOPF = pdf::Color::from("#EFEBE1");
const pdf::Color LETZTE = pdf::Color::from("#F7F4EC");
// The A4 width of 210 mm less the two side margins of 15 mm set in bericht_pdf; the margins and
// this width must change together.
const double BREITE = 180 * mm;

// Paragraph texts are read as markup, so names and descriptions pass through here before they are
// joined with tags; otherwise a "<" or "&" in them would be taken as markup.
std::string esc(std::string_view s) {
    return pdf::escape_markup(s);
}

std::string eur(double x) {
    return layout::eur(i18n::Wert(x));
}

// The minus sign only below zero, never the formatter's hyphen.
std::string mit_vorzeichen(double x) {
    // A negative zero fails the comparison and loses its sign in fabs, so a balanced result is
    // printed without a minus.
    return (x < 0 ? "−" : "") + eur(std::fabs(x));
}

struct Stile {
    ParagraphStyle p, pr, pb, pbr, h1, h2, u, k;
    // dates and header words: never broken inside a word
    ParagraphStyle pw, prw;
};

// The variants are copies of a finished base style, so the order matters: a size or colour set on
// `s.p` after the copies would not reach them. The pairs for amounts differ from their base in
// alignment, the last two only in never breaking a word.
Stile stile(const std::string& normal, const std::string& fett) {
    Stile s;
    const auto st = [](const char* name, const std::string& font, double size, double leading) {
        ParagraphStyle x;
        x.name = name;
        x.font = font;
        x.size = size;
        x.leading = leading;
        return x;
    };
    s.p = st("p", normal, 8.5, 10.5);
    s.pr = s.p;
    s.pr.name = "pr";
    s.pr.align = pdf::Align::right;
    s.pb = st("pb", fett, 8.5, 10.5);
    s.pbr = s.pb;
    s.pbr.name = "pbr";
    s.pbr.align = pdf::Align::right;
    s.h1 = st("h1", fett, 17, 22);
    s.h2 = st("h2", fett, 11.5, 15);
    s.h2.space_before = 8;
    s.h2.space_after = 3;
    s.u = s.p;
    s.u.name = "u";
    s.u.color = GRAU;
    s.k = s.p;
    s.k.name = "k";
    s.k.color = GRAU;
    s.pw = s.p;
    s.pw.break_words = false;
    s.prw = s.pr;
    s.prw.break_words = false;
    return s;
}

pdf::FlowablePtr para(std::string markup, const ParagraphStyle& s) {
    return std::make_shared<Paragraph>(std::move(markup), s);
}

// Empty cells are empty texts of one line in the body font.
std::shared_ptr<pdf::Table> tab(std::vector<pdf::Row> daten, const std::vector<double>& spalten,
                                const std::string& schrift, bool kopf = true,
                                bool fett_letzte = false) {
    // The last argument is the number of header rows, 0 for a table that starts with data.
    auto t = std::make_shared<pdf::Table>(std::move(daten), spalten, kopf ? 1 : 0);
    t->font(pdf::ALL, schrift, 8.5, 10.5)
        .valign(pdf::ALL, pdf::VAlign::top)
        .line(pdf::TableCmd::line_below, pdf::ALL, 0.3, LINIE)
        .padding(pdf::ALL, 3, 3, 2.5, 2.5);
    // Ranges are given as first column, first row, last column, last row, and -1 means the last
    // one; this covers the whole first row.
    if (kopf) t->background({0, 0, -1, 0}, KOPF);
    // Despite the parameter's name only the background is set here; the bold type comes from the
    // cells the caller puts into the last row.
    if (fett_letzte) t->background({0, -1, -1, -1}, LETZTE);
    return t;
}

}  // namespace

// Lays out the report from top to bottom as a list of parts and returns the finished PDF as bytes.
// The totals come ready from `d`; only the balance per payment method and the sums under the
// single items are worked out here. Without `monate` the monthly overview is left out.
std::string bericht_pdf(const std::string& titel, const std::string& haus_name, const Periode& d,
                        const kern::Einstellungen& s,
                        const std::optional<std::vector<Monatszeile>>& monate) {
    const auto [normal, fett] = layout::schriften();
    const Stile st = stile(normal, fett);
    const pdf::Cell leer = std::string();
    const auto kopfzelle = [&](const char* wort, bool rechts = false) -> pdf::Cell {
        return para(std::string("<b>") + wort + "</b>", rechts ? st.prw : st.pw);
    };
    const auto betrag = [&](double x) -> pdf::Cell { return para(eur(x), st.pr); };
    // Takes finished text, unlike `betrag`, because totals may need a sign of their own in front.
    const auto summe = [&](std::string text) -> pdf::Cell { return para(std::move(text), st.pbr); };
    const auto fett_links = [&](const char* wort) -> pdf::Cell {
        return para(std::string("<b>") + wort + "</b>", st.p);
    };

    std::vector<pdf::FlowablePtr> teile;
    teile.push_back(para(esc(titel), st.h1));
    // A missing setting leaves an empty text between the separators rather than stopping the
    // report.
    const auto vermieter = s.find("vermieter_name");
    teile.push_back(para(esc(haus_name) + " · " +
                             esc(vermieter == s.end() ? "" : vermieter->second) +
                             " · erstellt am " + i18n::fmt_date(text::today()),
                         st.u));
    teile.push_back(std::make_shared<pdf::Spacer>(1, 8));

    // Expenses are held as positive amounts, so the minus is added to the text. A result of
    // exactly 0 counts as "Überschuss". The table has no header row, and its last row, the result,
    // is shaded.
    teile.push_back(tab({{fett_links("Einnahmen"), summe(eur(d.summe_ein))},
                         {fett_links("Ausgaben"), summe("−" + eur(d.summe_aus))},
                         {para(std::string("<b>Ergebnis (") +
                                   (d.ergebnis >= 0 ? "Überschuss" : "Fehlbetrag") + ")</b>",
                               st.p),
                          summe(mit_vorzeichen(d.ergebnis))}},
                        pdf::shares(BREITE, {0.7, 0.3}), normal, false, true));

    if (monate && !monate->empty()) {
        teile.push_back(para("Monatsübersicht", st.h2));
        std::vector<pdf::Row> rows = {{kopfzelle("Monat"), kopfzelle("Einnahmen", true),
                                       kopfzelle("Ausgaben", true), kopfzelle("Ergebnis", true)}};
        for (const Monatszeile& m : *monate)
            rows.push_back({para(m.name, st.p), betrag(m.ein), betrag(m.aus),
                            para(mit_vorzeichen(m.erg), st.pr)});
        // These totals are the period's own, not a sum over the rows above, so `monate` must cover
        // the same period as `d`.
        rows.push_back({fett_links("Summe"), summe(eur(d.summe_ein)), summe(eur(d.summe_aus)),
                        summe(mit_vorzeichen(d.ergebnis))});
        teile.push_back(
            tab(std::move(rows), pdf::shares(BREITE, {0.4, 0.2, 0.2, 0.2}), normal, true, true));
    }

    {
        teile.push_back(para("Gegenüberstellung nach Kategorien", st.h2));
        std::vector<pdf::Row> rows = {{kopfzelle("Einnahmen"), kopfzelle("Betrag", true),
                                       kopfzelle("Ausgaben"), kopfzelle("Betrag", true)}};
        // The longer side sets the number of rows, and at least one row stands above the totals
        // even without any category. With three income and five expense categories the left half
        // of the last two rows stays blank.
        const size_t n = std::max<size_t>({d.kat_ein.size(), d.kat_aus.size(), 1});
        for (size_t i = 0; i < n; ++i) {
            pdf::Row row;
            // Each side adds exactly two cells, filled or empty, so that every row has the four
            // cells the column widths expect.
            for (const auto* seite : {&d.kat_ein, &d.kat_aus}) {
                if (i < seite->size()) {
                    row.emplace_back(para(esc((*seite)[i].first), st.p));
                    row.emplace_back(para(eur((*seite)[i].second), st.pr));
                } else {
                    row.emplace_back(std::string());
                    row.emplace_back(std::string());
                }
            }
            rows.push_back(std::move(row));
        }
        rows.push_back({fett_links("Summe"), summe(eur(d.summe_ein)), fett_links("Summe"),
                        summe(eur(d.summe_aus))});
        teile.push_back(tab(std::move(rows), pdf::shares(BREITE, {0.32, 0.18, 0.32, 0.18}), normal,
                            true, true));
    }

    if (!d.zahlweg.empty()) {
        teile.push_back(para("Nach Zahlweg", st.h2));
        std::vector<pdf::Row> rows = {{kopfzelle("Zahlweg"), kopfzelle("Einnahmen", true),
                                       kopfzelle("Ausgaben", true), kopfzelle("Saldo", true)}};
        // The difference is rounded to cents before its sign is looked at. With 0.3 against 0.1 +
        // 0.2 the raw value is a tiny negative number, which would be printed as a zero with a
        // minus.
        for (const Zahlwegsaldo& z : d.zahlweg)
            rows.push_back({para(esc(z.zahlweg), st.p), betrag(z.ein), betrag(z.aus),
                            para(mit_vorzeichen(text::round_half_even(z.ein - z.aus, 2)), st.pr)});
        teile.push_back(tab(std::move(rows), pdf::shares(BREITE, {0.4, 0.2, 0.2, 0.2}), normal));
    }

    // Seven shares for the seven columns of the item tables; they add up to 1 and so fill the full
    // width. The date column gets 18 mm.
    const std::vector<double> spalten =
        pdf::shares(BREITE, {0.10, 0.19, 0.27, 0.14, 0.09, 0.07, 0.14});
    for (const auto& [ueberschrift, liste] :
         {std::pair<const char*, const std::vector<Eintrag>*>{"Einnahmen – Einzelposten", &d.ein},
          {"Ausgaben – Einzelposten", &d.aus}}) {
        teile.push_back(para(ueberschrift, st.h2));
        // An empty list keeps its heading but gets the word "keine" in place of a table with only
        // a header and a zero total.
        if (liste->empty()) {
            teile.push_back(para("keine", st.k));
            continue;
        }
        std::vector<pdf::Row> rows;
        // Room for the header and the total besides the items.
        rows.reserve(liste->size() + 2);
        rows.push_back({kopfzelle("Datum"), kopfzelle("Kategorie"), kopfzelle("Beschreibung"),
                        kopfzelle("Haus"), kopfzelle("Zahlweg"), kopfzelle("Beleg"),
                        kopfzelle("Betrag", true)});
        // Amounts are added unrounded and rounded once to cents for the total row, which removes
        // the small binary remainders of the additions.
        double gesamt = 0.0;
        for (const Eintrag& e : *liste) {
            std::string text = esc(e.text);
            // Added after escaping, since this part is meant as markup; the colour repeats the
            // value of GRAU.
            if (e.automatisch) text += " <font color='#6B7A80'>(aus Buchung)</font>";
            // Only the first ten characters, the date without a time, are formatted. An entry
            // without a house is shown as "beide", and the receipt column says only whether there
            // is one.
            rows.push_back({para(layout::d(i18n::Wert(e.datum.substr(0, 10))), st.pw),
                            para(esc(e.kategorie), st.p), para(std::move(text), st.p),
                            para(e.haus ? esc(*e.haus) : std::string("beide"), st.p),
                            para(esc(e.zahlweg), st.p), e.beleg.empty() ? leer : para("ja", st.p),
                            betrag(e.betrag)});
            gesamt += e.betrag;
        }
        // Seven cells again, with the total under the amounts in the last column.
        rows.push_back({leer, leer, fett_links("Summe"), leer, leer, leer,
                        summe(eur(text::round_half_even(gesamt, 2)))});
        teile.push_back(tab(std::move(rows), spalten, normal, true, true));
    }

    pdf::Document doc;
    // The side margins here are the ones BREITE is reckoned from.
    doc.page = pdf::PageSetup::a4_portrait(15 * mm, 15 * mm, 15 * mm, 15 * mm);
    doc.title = titel;
    // title and page number only, ending at the right margin
    doc.on_first_page = doc.on_later_pages = layout::seitenfuss({.schrift = normal,
                                                                 .groesse = 7,
                                                                 .rand = 15 * mm,
                                                                 .grundlinie = 9 * mm,
                                                                 .links = {},
                                                                 .titel = titel});
    // The parts must live until the document is built and are given away only afterwards; the
    // returned string stands on its own. The variable shares its name with the namespace, which
    // does no harm below because a name before "::" is never looked up as a variable.
    std::string pdf = layout::pdf_bauen(doc, teile);
    // a long story takes a while to free; the answer need not wait for it
    pdf::release_later(std::move(teile));
    return pdf;
}

}  // namespace kassenbuch
