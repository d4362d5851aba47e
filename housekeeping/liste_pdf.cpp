/*
 * Turns a finished plan into PDF bytes: cell texts are assembled as markup strings, wrapped into
 * paragraphs and tables, collected in one list and laid out at the end. erstellen writes the head,
 * an optional note and a coloured band with the stays for each house, and meanwhile gathers
 * pointers to the cleanings of all houses for one joint schedule. Liste holds the texts, times and
 * styles shared by the functions that build the cells. Stored text has to be escaped before it
 * enters a markup string, because the paragraphs interpret tags.
 */
#include "housekeeping/liste_pdf.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "housekeeping/texte.hpp"
#include "layout/formate.hpp"
#include "layout/pdf_bauen.hpp"
#include "layout/schriften.hpp"
#include "layout/seitenfuss.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/markup.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"
#include "lib/text/brace_format.hpp"
#include "lib/text/unicode.hpp"

namespace housekeeping {

namespace {

using pdf::mm;
using json = nlohmann::ordered_json;

const pdf::Color AKZENT = pdf::Color::from("#1F6F5C");
const pdf::Color GRAU = pdf::Color::from("#6B7A80");
const pdf::Color LINIE = pdf::Color::from("#DDD6C8");
constexpr const char* KLEIN_GRAU = "<font size='7.5' color='#6B7A80'>";
// Kept as text because it is inserted into font tags, while the colours above are objects for
// styles and table lines.
constexpr const char* ROT = "#B3392F";

std::string esc(std::string_view s) {
    return pdf::escape_markup(s);
}

// Escaped, each line end a line break.
std::string zeilen(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            // CR LF is one line end: the LF is skipped here, so "a", CR, LF, "b" gives one break
            // and not two. A lone CR or LF gives one as well.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += "<br/>";
        } else if (s[i] == '&') {
            out += "&amp;";
        } else if (s[i] == '<') {
            out += "&lt;";
        } else if (s[i] == '>') {
            out += "&gt;";
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string klein_grau(const std::string& markup) {
    return KLEIN_GRAU + markup + "</font>";
}

// A text of white space only counts as empty, so a note of a few blanks produces neither a box nor
// an extra line.
bool leer(std::string_view s) {
    return text::strip(s).empty();
}

struct Stile {
    pdf::ParagraphStyle h1, p, pk, nz, hb, h2;
};

Stile stile(const std::string& normal, const std::string& fett) {
    auto st = [](const char* name, const std::string& font, double size, double leading,
                 pdf::Color farbe = pdf::BLACK) {
        pdf::ParagraphStyle s;
        s.name = name;
        s.font = font;
        s.size = size;
        s.leading = leading;
        s.color = farbe;
        return s;
    };
    // The braces fill Stile by position, so this order has to follow the order of its members; a
    // swap would compile and only show in the print.
    return {st("h1", fett, 16, 20, AKZENT), st("p", normal, 9, 11.5),
            st("pk", normal, 7.5, 9, GRAU), st("nz", normal, 10, 13),
            st("hb", fett, 11, 14),         st("h2", fett, 12, 15, AKZENT)};
}

pdf::FlowablePtr para(std::string markup, const pdf::ParagraphStyle& s) {
    return std::make_shared<pdf::Paragraph>(std::move(markup), s);
}

pdf::FlowablePtr abstand(double h) {
    return std::make_shared<pdf::Spacer>(1, h);
}

// Everything the list needs besides the plan.
struct Liste {
    // Held by reference, so the texts have to live as long as this object.
    const Texte& t;
    std::string lang, checkin, checkout;
    Stile s;

    // "15:00 Uhr", "15:00 uur", "15:00"; empty for no time.
    std::string uhr(std::string_view z) const {
        if (z.empty()) return "";
        // Stripping removes the blank that is left when the language has no word after the time:
        // "15:00" + " " + "" gives "15:00".
        return text::stripped(std::string(z) + " " + t["uhr"]);
    }
    std::string datum(const text::Date& d) const { return datum_text(d, lang); }
    // The time is escaped before it is inserted, since the result goes into markup as it is.
    std::string wechsel() const {
        return text::brace_format(t["wechsel"], json{{"zeit", esc(checkin)}});
    }

    // Gives at most two lines, arrival before departure. A direction with neither number nor time
    // is left out; with a time alone, a dash stands in for the number, and with a number alone
    // only the word follows it. If both directions are missing the cell shows a single dash.
    std::string flugtext(const Aufenthalt& a) const {
        std::vector<std::string> z;
        const auto zeile = [&](const std::string& flug, const std::string& zeit, const char* wort) {
            if (flug.empty() && zeit.empty()) return;
            z.push_back("<b>" + (flug.empty() ? std::string("–") : esc(flug)) + "</b> " +
                        klein_grau(t[wort] + " " + esc(uhr(zeit))));
        };
        zeile(a.flug_an, a.zeit_an, "ankunft");
        zeile(a.flug_ab, a.zeit_ab, "abflug");
        if (z.empty()) return "–";
        return z.size() == 1 ? z[0] : z[0] + "<br/>" + z[1];
    }

    // Each mark that applies gets its own line, in this fixed order, and a stay without marks
    // gives an empty cell. The words from the text table go in as markup; the note typed in the
    // mail form is escaped by zeilen and keeps its line breaks.
    std::string hinweise(const Aufenthalt& a) const {
        std::vector<std::string> h;
        if (a.laufend) h.push_back(t["laufend"]);
        if (a.naechster) h.push_back("<b><font color='#1F6F5C'>" + t["naechster"] + "</font></b>");
        if (a.status == "angebot") h.push_back("<font color='#8a5a10'>" + t["angebot"] + "</font>");
        if (a.langzeit) h.push_back(t["lang"]);
        if (a.wechsel_an)
            h.push_back("<b><font color='" + std::string(ROT) + "'>" + wechsel() + "</font></b>");
        if (!leer(a.extra)) h.push_back("<b>" + zeilen(text::strip(a.extra)) + "</b>");
        std::string out;
        for (const std::string& x : h) out += (out.empty() ? "" : "<br/>") + x;
        return out;
    }

    // One header row and one row per stay. The order of the header keys, of the cells in each row
    // and of the width shares has to stay the same, as only the position links them. The caller
    // skips this for a house without stays, so there is at least one row below the header.
    pdf::FlowablePtr aufenthalte(const HausPlan& h, double breite) const {
        std::vector<pdf::Row> rows;
        pdf::Row kopf;
        for (const char* k :
             {"anreise", "abreise", "tage", "gast", "gaeste", "flug", "kontakt", "hinweis"})
            kopf.emplace_back(std::in_place_type<pdf::FlowablePtr>, para(t[k], s.pk));
        rows.push_back(std::move(kopf));
        // Built once before the loop, because the word for adults with its age limit is the same
        // in each row.
        const std::string erw_wort = text::brace_format(t["erw"], json{{"alter", layout::alter()}});
        for (const Aufenthalt& a : h.aufenthalte) {
            std::string gast = "<b>" + esc(a.gast) + "</b>";
            if (!a.land.empty()) gast += "<br/>" + klein_grau(esc(a.land));
            std::string zahl = std::to_string(a.erw) + " " + erw_wort;
            // Children are named only if there are some: 2 adults and 1 child print a bold 3
            // followed by both counts in brackets, 2 adults alone a bold 2 and one count.
            if (a.kinder != 0) zahl += ", " + std::to_string(a.kinder) + " " + t["kinder"];
            std::string kontakt;
            // Telephone before e-mail, each on its own line; a missing one leaves no blank line,
            // and if both are missing the cell gets a dash below.
            for (const std::string* k : {&a.telefon, &a.email})
                if (!k->empty()) kontakt += (kontakt.empty() ? "" : "<br/>") + esc(*k);
            rows.push_back({
                para("<b>" + datum(a.anreise) + "</b><br/>" +
                         klein_grau(t["ab"] + " " + esc(uhr(checkin))),
                     s.p),
                para("<b>" + datum(a.abreise) + "</b><br/>" +
                         klein_grau(t["bis"] + " " + esc(uhr(checkout))),
                     s.p),
                para(std::to_string(a.tage), s.p),
                para(gast, s.p),
                para("<b>" + std::to_string(a.erw + a.kinder) + "</b> " +
                         klein_grau("(" + zahl + ")"),
                     s.p),
                para(flugtext(a), s.p),
                para(kontakt.empty() ? "–" : kontakt, s.p),
                para(hinweise(a), s.p),
            });
        }
        // The eight shares add up to 1, so the table fills the width exactly: of 273 mm the guest
        // column gets 0.17 * 273 = 46.4 mm. Widening one column means narrowing another.
        auto tab = std::make_shared<pdf::Table>(
            std::move(rows),
            pdf::shares(breite, {0.11, 0.11, 0.045, 0.17, 0.11, 0.14, 0.18, 0.135}), 1);
        // Row 0 is the header and gets the stronger line; the thin lines begin at row 1.
        tab->line(pdf::TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
            .line(pdf::TableCmd::line_below, {0, 1, -1, -1}, 0.4, LINIE)
            .valign(pdf::ALL, pdf::VAlign::top)
            .padding(pdf::ALL, 3, 3, 3, 3);
        return tab;
    }

    // There are three cases: no following stay gives a grey text, an arrival on the day of the
    // cleaning is red with the turnover note because the house must be ready that same day, and a
    // later arrival is plain. With a cleaning on the 14th, an arrival on the 14th is red and one
    // on the 16th is plain.
    std::string naechste_anreise(const Reinigung& r) const {
        std::string out;
        if (r.naechste) {
            const std::string wer = datum(*r.naechste) + " – " + esc(r.naechster_gast) + " (" +
                                    std::to_string(r.naechste_gaeste) + " " + t["gaeste"] + ")";
            if (*r.naechste == r.datum)
                out = "<b><font color='" + std::string(ROT) + "'>" + wer +
                      "</font></b><br/><font size='7.5' color='" + ROT + "'>" + wechsel() +
                      "</font>";
            else
                out = wer;
            // The flight line appears as soon as number or time is known; a dash replaces a
            // missing number.
            if (!r.naechster_flug.empty() || !r.naechste_zeit.empty())
                out += "<br/><font size='7.5'>" + t["flug"] + " " +
                       (r.naechster_flug.empty() ? std::string("–") : esc(r.naechster_flug)) +
                       ", " + t["ankunft"] + " " + esc(uhr(r.naechste_zeit)) + "</font>";
        } else {
            out = "<font color='#6B7A80'>" + t["keine_folge"] + "</font>";
        }
        // the schedule's note runs on in one line
        if (!leer(r.extra)) out += "<br/><b>" + esc(text::strip(r.extra)) + "</b>";
        return out;
    }

    // The pointers are taken by value, so sorting here leaves the plan and its order per house
    // untouched. The cleanings they point to have to live until the rows are built.
    pdf::FlowablePtr reinigungsplan(std::vector<const Reinigung*> alle, double breite) const {
        // Sorted by day and then by house, so the staff can work down the list across all houses.
        // The stable sort keeps the plan's order for entries with equal day and house.
        std::stable_sort(alle.begin(), alle.end(), [](const Reinigung* a, const Reinigung* b) {
            if (a->datum != b->datum) return a->datum < b->datum;
            return a->haus < b->haus;  // code points: UTF-8 bytes sort the same way
        });
        std::vector<pdf::Row> rows;
        pdf::Row kopf;
        for (const char* k : {"datum", "haus", "nach", "naechste"})
            kopf.emplace_back(std::in_place_type<pdf::FlowablePtr>, para(t[k], s.pk));
        rows.push_back(std::move(kopf));
        for (const Reinigung* r : alle) {
            std::string nach =
                esc(r->gast) + " (" + std::to_string(r->gaeste) + " " + t["gaeste"] + ")";
            if (!r->flug_ab.empty() || !r->zeit_ab.empty())
                nach +=
                    "<br/>" + klein_grau(t["flug"] + " " +
                                         (r->flug_ab.empty() ? std::string("–") : esc(r->flug_ab)) +
                                         ", " + t["abflug"] + " " + esc(uhr(r->zeit_ab)));
            rows.push_back({para("<b>" + datum(r->datum) + "</b><br/>" +
                                     klein_grau(t["ab"] + " " + esc(uhr(checkout))),
                                 s.p),
                            para(esc(r->haus), s.p), para(nach, s.p),
                            para(naechste_anreise(*r), s.p)});
        }
        // Here too the shares add up to 1: 0.16 + 0.16 + 0.3 + 0.38.
        auto tab = std::make_shared<pdf::Table>(std::move(rows),
                                                pdf::shares(breite, {0.16, 0.16, 0.3, 0.38}), 1);
        tab->line(pdf::TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
            .line(pdf::TableCmd::line_below, {0, 1, -1, -1}, 0.4, LINIE)
            .valign(pdf::ALL, pdf::VAlign::top)
            .padding(pdf::ALL, 4, 6, 3, 3);
        // Row 0 is the header, so the cleaning at index i stands in row i + 1: index 0 belongs to
        // row 1. This relies on the rows having been added in the sorted order of `alle`; each
        // gets a bar on the left in its house's colour.
        for (size_t i = 0; i < alle.size(); ++i) {
            const int z = static_cast<int>(i) + 1;
            tab->line(pdf::TableCmd::line_before, {0, z, 0, z}, 3,
                      pdf::Color::from(alle[i]->farbe));
        }
        // Heading and table are passed on as one unit, so that the heading does not end up alone
        // at the foot of a page.
        return std::make_shared<pdf::KeepTogether>(
            std::vector<pdf::FlowablePtr>{para(t["plan"], s.h2), abstand(3), tab});
    }
};

// A one-cell box across the whole width.
std::shared_ptr<pdf::Table> kasten(pdf::FlowablePtr inhalt, double breite) {
    return std::make_shared<pdf::Table>(std::vector<pdf::Row>{{std::move(inhalt)}},
                                        std::vector<double>{breite});
}

}  // namespace

std::string erstellen(const Plan& haeuser, const text::Date& von, const text::Date& bis,
                      const std::string& lang, const std::string& vermieter,
                      const std::string& kontakt, const std::string& checkin,
                      const std::string& checkout, const std::string& notiz) {
    const auto [normal, fett] = layout::schriften();
    const Liste l{texte(lang), lang, checkin, checkout, stile(normal, fett)};
    const Texte& t = l.t;
    // The width of A4 landscape less two side margins of 12 mm, that is 273 mm. It has to agree
    // with the page setup below, or the tables no longer fit the frame.
    const double breite = 297 * mm - 24 * mm;

    std::vector<pdf::FlowablePtr> teile;
    teile.push_back(para(t["titel"], l.s.h1));
    std::string zeile =
        t["zeitraum"] + ": <b>" + l.datum(von) + " – " + l.datum(bis) + "</b> · " + esc(vermieter);
    if (!kontakt.empty()) zeile += " · " + esc(kontakt);
    teile.push_back(para(zeile, l.s.p));
    teile.push_back(abstand(6));

    // The note comes before the houses, so that it is read first; without one the box and its gap
    // are left out.
    if (!leer(notiz)) {
        auto box = kasten(para(zeilen(text::strip(notiz)), l.s.nz), breite);
        box->background(pdf::ALL, pdf::Color::from("#FFF6DD"))
            .line(pdf::TableCmd::box, pdf::ALL, 0.8, pdf::Color::from("#E0B84A"))
            .padding(pdf::ALL, 8, 6, 6, 6);
        teile.push_back(box);
        teile.push_back(abstand(4));
    }

    // Points into `haeuser`, which stays alive and unchanged during the call, so no cleaning is
    // copied.
    std::vector<const Reinigung*> reinigungen;
    for (const HausPlan& h : haeuser) {
        teile.push_back(abstand(6));
        auto band =
            kasten(para("<font color='white'><b>" + esc(h.name) + "</b></font>", l.s.hb), breite);
        band->background(pdf::ALL, pdf::Color::from(h.farbe)).padding(pdf::ALL, 6, 6, 4, 4);
        teile.push_back(band);
        // A house without stays keeps its band and gets a line saying so, which shows the reader
        // that it was not forgotten.
        if (h.aufenthalte.empty()) {
            teile.push_back(abstand(3));
            teile.push_back(para(t["keine"], l.s.pk));
        } else {
            teile.push_back(l.aufenthalte(h, breite));
        }
        for (const Reinigung& r : h.reinigung) reinigungen.push_back(&r);
    }
    // Without any cleaning there is no schedule, not even its heading.
    if (!reinigungen.empty()) {
        teile.push_back(abstand(10));
        teile.push_back(l.reinigungsplan(std::move(reinigungen), breite));
    }

    pdf::Document doc;
    doc.page = pdf::PageSetup::a4_landscape(12 * mm, 12 * mm, 12 * mm, 14 * mm);
    doc.title = t["titel"];
    doc.author = vermieter;
    // First and later pages share the same footer.
    doc.on_first_page = doc.on_later_pages =
        layout::seitenfuss({.schrift = normal,
                            .groesse = 7,
                            .rand = 12 * mm,
                            .grundlinie = 8 * mm,
                            .links = t["erstellt"] + " " + datum_text(text::today(), lang, false),
                            .titel = t["titel"],
                            .seite = t["seite"]});
    // The layout has to be finished before the flowables are moved away below, so the bytes are
    // kept in a local until the return.
    std::string pdf = layout::pdf_bauen(doc, teile);
    // a long story takes a while to free; the answer need not wait for it
    pdf::release_later(std::move(teile));
    return pdf;
}

}  // namespace housekeeping
