// The PDF engine on a one-page letter (built and measured) and on the booking sheet,
// beside ReportLab building the same letter (bench/pdf_referenz.py).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "layout/buchungsblatt.hpp"
#include "lib/pdf/document.hpp"
#include "lib/pdf/paragraph.hpp"
#include "lib/pdf/table.hpp"

namespace {

using namespace pdf;

// Times the PDF engine on three documents: a letter, a booking sheet from JSON and a long table.
// The letter is assembled as a document with page callbacks plus a story of flowables, and the
// same pair goes either to build, which yields the PDF, or to measure. Letter and table are
// assembled anew inside the timed loops, so their figures include making the paragraphs. The last
// benchmark runs an external Python script and passes on the time it prints.
const Color AKZENT = Color::from("#1F6F5C");
const Color LINIE = Color::from("#DDD6C8");
const Color GRAU = Color::from("#6B7A80");

// The defaults are left-aligned black text in the regular font, so a call names only what differs
// from that.
ParagraphStyle style(const char* name, double size, double leading, const char* font = "TL",
                     Align a = Align::left, Color c = BLACK) {
    ParagraphStyle s;
    s.name = name;
    s.font = font;
    s.size = size;
    s.leading = leading;
    s.align = a;
    s.color = c;
    return s;
}

// The page setup and callbacks travel together with the content, since build and measure both need
// the two.
struct Letter {
    Document doc;
    std::vector<FlowablePtr> story;
};

// Makes one complete letter. The sender line, address and contact block are drawn at fixed places
// by the first-page callback; everything in the story flows down the page.
Letter letter() {
    const auto P = style("p", 10, 13.5), PK = style("pk", 8.8, 11.5, "TL", Align::left, GRAU);
    const auto PR = style("pr", 10, 13.5, "TL", Align::right);
    const auto PRB = style("prb", 10, 13.5, "TL-Bold", Align::right);
    const auto PKR = style("pkr", 8.8, 11.5, "TL", Align::right, GRAU);
    const auto H1 = style("h1", 19, 24, "TL-Bold");
    auto para = [](const std::string& m, const ParagraphStyle& s) -> FlowablePtr {
        return std::make_shared<Paragraph>(m, s);
    };
    // The width left between the side margins set below: 22 mm + 15 mm = 37 mm, so 210 - 37 = 173
    // mm for the table.
    const double breite = A4_WIDTH - 37 * mm;
    auto rs = std::make_shared<Paragraph>(
        "<font size='7' color='#777777'><u>Anna Vermieterin · Dünenweg 3 · 26548 "
        "Norderney</u></font>",
        style("rs", 7, 9));
    auto an = std::make_shared<Paragraph>(
        "<b>Familie Tom &amp; Jerry</b><br/>Hauptstraße 1<br/>12345 Musterstadt<br/>Niederlande",
        style("an", 10.5, 14));
    auto re = std::make_shared<Paragraph>(
        "Anna Vermieterin<br/>Dünenweg 3<br/>26548 Norderney<br/>Tel. 0171 123<br/>Steuernr.: "
        "12/345/678",
        style("re", 9, 12, "TL", Align::right));
    Letter l;
    l.doc.page = PageSetup::a4_portrait(22 * mm, 15 * mm, 16 * mm, 18 * mm);
    l.doc.title = "Buchungsbestätigung R-2025-017";
    l.doc.author = "Anna Vermieterin";
    // Page number for the pages after the first. The first-page callback calls it too, and there
    // it returns at once, so a one-page letter carries no number.
    auto fuss = [](Canvas& c) {
        if (c.page_number() == 1) return;
        c.save_state();
        c.set_font("TL", 7.5);
        c.set_fill_color(GRAU);
        c.draw_right_string(c.width() - 15 * mm, 10 * mm,
                            "R-2025-017 · " + std::to_string(c.page_number()));
        c.restore_state();
    };
    // Captures by value: the callback runs after letter() has returned, and its copies of the
    // shared pointers keep the three paragraphs alive until then.
    l.doc.on_first_page = [=](Canvas& c) {
        const double H = c.height();
        c.save_state();
        // Each paragraph is wrapped to its box before it is drawn. Heights count from the bottom
        // edge of the page, so H - 49.5 mm lies 49.5 mm below the top.
        rs->wrap(85 * mm, 6 * mm);
        rs->draw(c, 22 * mm, H - 49.5 * mm);
        double h = an->wrap(85 * mm, 40 * mm).h;
        // The height from wrap is subtracted so that the block's top stays 52 mm below the page
        // edge however many lines it has. With h = 56 pt, the top is at 841.9 - 147.4 = 694.5 pt
        // and the draw position at 638.5 pt.
        an->draw(c, 22 * mm, H - 52 * mm - h);
        h = re->wrap(75 * mm, 40 * mm).h;
        // 90 mm is the 75 mm box plus the 15 mm right margin, so the right-aligned lines end at
        // the margin.
        re->draw(c, c.width() - 90 * mm, H - 14 * mm - h);
        c.set_stroke_color(Color::from("#999999"));
        c.set_line_width(0.4);
        // Short marks at the left edge, given as distance from the top and length in mm. The
        // middle one sits at half the A4 height, 297 / 2 = 148.5, and runs from x = 5 mm to 13 mm.
        for (auto [y, len] : {std::pair{105.0, 5.0}, {148.5, 8.0}, {210.0, 5.0}})
            c.line(5 * mm, H - y * mm, (5 + len) * mm, H - y * mm);
        c.restore_state();
        fuss(c);
    };
    l.doc.on_later_pages = fuss;
    auto& s = l.story;
    // Keeps the flowing text clear of the blocks the first-page callback draws, which take no room
    // in the story themselves.
    s.push_back(std::make_shared<Spacer>(1, 71 * mm));
    s.push_back(para("Buchungsbestätigung Nr. R-2025-017", H1));
    s.push_back(std::make_shared<Spacer>(1, 4 * mm));
    s.push_back(para("Datum: 07.07.2025", PR));
    s.push_back(
        para("Aufenthalt: Haus Düne &amp; Meer, 04.07.2025 – 11.07.2025 (7 Tage, 2 Pers. über 16, "
             "1 Kind)",
             P));
    s.push_back(std::make_shared<Spacer>(1, 19.5));
    s.push_back(
        para("Sehr geehrte Familie Jerry,<br/>vielen Dank für Ihre Buchung. Hiermit bestätige "
             "ich Ihren Aufenthalt in unserem Ferienhaus zu den folgenden Bedingungen.",
             P));
    s.push_back(std::make_shared<Spacer>(1, 6));
    std::vector<Row> rows{{para("Pos.", PK), para("Beschreibung", PK), para("Menge", PKR),
                           para("Einzelpreis", PKR), para("Betrag", PKR)}};
    // Ten items of i days at 95 €: row 3 reads 3 Tage, 95,00 €, 285,00 €. The days add up to 55,
    // and 55 × 95 = 5,225 is the total written below as fixed text, as is the tax line: 4,883.18 +
    // 341.82 = 5,225.00. Changing the count or the price means changing these texts too.
    for (int i = 1; i <= 10; ++i)
        rows.push_back({para(std::to_string(i), P),
                        para("Leistung Nummer " + std::to_string(i) + " mit Beschreibung", P),
                        para(std::to_string(i) + " Tage", PR), para("95,00 €", PR),
                        para(std::to_string(95 * i) + ",00 €", PRB)});
    // The empty cells keep the row at five columns; the label in column 1 spreads over columns 1
    // to 3 through the span below.
    rows.push_back({std::string(), para("<b>Gesamtbetrag</b>", PR), std::string(), std::string(),
                    para("5.225,00 €", PRB)});
    // The shares add up to 1, so the columns fill the full width; the description gets 0.43 × 173
    // = 74.4 mm.
    auto t = std::make_shared<Table>(rows, shares(breite, {0.06, 0.43, 0.21, 0.15, 0.15}), 1);
    // Ranges are first column, first row, last column, last row, counted from 0, with -1 for the
    // last. Row 0 is the header, rows 1 to 10 the items and row 11 the total, so these numbers
    // must follow the row count.
    t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
        .line(TableCmd::line_below, {0, 1, -1, 10}, 0.4, LINIE)
        .line(TableCmd::line_above, {0, 11, -1, 11}, 0.8, AKZENT)
        .valign(ALL, VAlign::top)
        .set(TableCmd::left_padding, ALL, 2)
        .set(TableCmd::right_padding, ALL, 2)
        .span({1, 11, 3, 11})
        .background({0, 11, -1, 11}, Color::from("#F4F1EA"));
    s.push_back(t);
    s.push_back(std::make_shared<Spacer>(1, 6));
    s.push_back(para("Enthaltene Umsatzsteuer: 7 % auf 4.883,18 € netto = 341,82 €.", PK));
    s.push_back(std::make_shared<Spacer>(1, 8));
    s.push_back(para("Bitte überweisen Sie den Betrag bis zum 01.08.2025 auf folgendes Konto:", P));
    s.push_back(std::make_shared<Spacer>(1, 4));
    s.push_back(
        para("Sparkasse Aurich-Norden<br/>IBAN DE12 3456 7890 1234 5678 "
             "90<br/>Verwendungszweck: R-2025-017",
             P));
    s.push_back(std::make_shared<Spacer>(1, 8));
    s.push_back(para("Anna Vermieterin · Dünenweg 3 · 26548 Norderney", PK));
    s.push_back(std::make_shared<Spacer>(1, 10));
    s.push_back(para("Mit freundlichen Grüßen<br/>Anna Vermieterin", P));
    return l;
}

void BM_Letter(benchmark::State& state) {
    // Called ahead of the loop, so that its cost stays out of the measured time.
    layout::schriften();
    for (auto _ : state) {
        Letter l = letter();
        auto r = build(l.doc, l.story);
        // A letter that spills onto a second page is a different amount of work, so the run is
        // marked as failed instead of giving a figure.
        if (r.pages != 1) state.SkipWithError("letter is not one page");
        benchmark::DoNotOptimize(r.pdf.data());
    }
}
BENCHMARK(BM_Letter)->Unit(benchmark::kMillisecond);

// Same letter, same assembly inside the loop; the gap to BM_Letter is therefore the gap between
// build and measure.
void BM_LetterMeasureOnly(benchmark::State& state) {
    layout::schriften();
    for (auto _ : state) {
        Letter l = letter();
        benchmark::DoNotOptimize(measure(l.doc, l.story));
    }
}
BENCHMARK(BM_LetterMeasureOnly)->Unit(benchmark::kMillisecond);

// The js delimiter is needed because the price text contains a closing bracket followed by a
// quote, which would end a plain raw string. The figures agree with each other: 665 + 80 = 745 =
// 696.26 + 48.74, 123.4 × 0.4 = 49.36 and 150 - 49.36 = 100.64. Keep that when editing.
const char* SHEET = R"js({
  "id": 17, "haus": "Haus Düne & Meer", "hausfarbe": "#1F6F5C", "micazu": true,
  "status": "Bestätigt", "vermieter": "Anna Vermieterin", "vermieter_kontakt": "0171 123",
  "gast": {"name": "Tom & Jerry", "strasse": "Hauptstr. 1", "plz": "26548", "ort": "Norderney",
           "land": "Niederlande", "email": "tom@example.org", "telefon": "0171"},
  "sprache": "Deutsch", "geburtstag": "01.02.1980", "anreise": "2025-07-04",
  "abreise": "2025-07-11", "tage": 7, "erwachsene": 2, "kinder": 1, "flug_an": "LH 123",
  "zeit_an": "14:30", "checkin": "16:00", "checkout": "10:00",
  "preisart": "Preis pro Tag 95,00 € (für 2 Personen)", "erstellt": "2025-03-01",
  "lines": [{"text": "Miete 7 Tage", "menge": 7, "einheit": "Tage", "preis": 95, "summe": 665},
            {"text": "Endreinigung", "menge": 1, "einheit": "", "preis": 80, "summe": 80}],
  "tot": {"brutto": 745, "vat": [{"rate": 7, "netto": 696.26, "steuer": 48.74}]},
  "vorauszahlung": 150,
  "zahlungen": [{"label": "Nebenkosten-Vorauszahlung", "betrag": 150, "frist": "2025-03-15",
                 "auto": true, "bezahlt": "2025-03-10", "ueberfaellig": false},
                {"label": "Miete", "betrag": 745, "frist": "2025-06-01", "auto": false,
                 "bezahlt": "", "ueberfaellig": true}],
  "zaehler": [{"name": "Strom", "start": 1000, "ende": 1123.4, "einheit": "kWh",
               "abrechenbar": 123.4, "preis": 0.4, "kosten": 49.36}],
  "nk": {"nk": 49.36, "voraus": 150, "saldo": 100.64}, "nk_erledigt": "", "nk_hinweis": "",
  "dokumente": [{"art": "Angebot", "nummer": "A-2025-001", "datum": "2025-02-20"}],
  "notizen": "Schlüssel beim Nachbarn"
})js";

void BM_BookingSheet(benchmark::State& state) {
    // Parsed once before the loop, so only making the sheet is timed.
    const auto x = buchungsblatt::json::parse(SHEET);
    for (auto _ : state) benchmark::DoNotOptimize(buchungsblatt::erstellen(x));
}
BENCHMARK(BM_BookingSheet)->Unit(benchmark::kMillisecond);

// A long list: 1,500 rows of six cells over about 40 pages, with a repeated header, a rule
// under every row and a page footer; most cell texts differ, as in a year's cash book.
void BM_LongTable(benchmark::State& state) {
    layout::schriften();
    const auto P = style("p", 8.5, 10.5), PR = style("pr", 8.5, 10.5, "TL", Align::right);
    const auto PK = style("pk", 8.5, 10.5, "TL", Align::left, GRAU);
    auto para = [](std::string m, const ParagraphStyle& s) -> Cell {
        return std::make_shared<Paragraph>(std::move(m), s);
    };
    int pages = 0;
    for (auto _ : state) {
        std::vector<Row> rows{{para("<b>Datum</b>", P), para("<b>Kategorie</b>", P),
                               para("<b>Beschreibung</b>", P), para("<b>Haus</b>", P),
                               para("<b>Zahlweg</b>", P), para("<b>Betrag</b>", PR)}};
        for (int i = 0; i < 1500; ++i) {
            // Dates stay valid for all 1,500 rows: the day runs from 1 to 28, and 125 rows per
            // month give months 1 to 12. The last row, i = 1499, is 16.12.2025.
            const std::string tag =
                std::to_string(1 + i % 28) + "." + std::to_string(1 + i / 125) + ".2025";
            // The running number makes each description unique, and every third one carries extra
            // font markup. Amounts run from 10 to 909 € with cents from 10 to 99, so no padding is
            // needed: i = 200 gives 510,30 €.
            rows.push_back(
                {para(tag, P), para(i % 7 ? "Reinigung/Wäsche" : "Strom", P),
                 para("Posten " + std::to_string(i) +
                          (i % 3 ? "" : " <font color='#6B7A80'>(aus Buchung)</font>"),
                      P),
                 para("Haus " + std::to_string(1 + i % 10), P), para(i % 2 ? "DKB" : "Bar", PK),
                 para(std::to_string(10 + i * 7 % 900) + "," + std::to_string(10 + i % 90) + " €",
                      PR)});
        }
        // The 180 mm are the A4 width less the two 15 mm margins. The final 1 is the number of
        // header rows repeated on each page.
        auto t = std::make_shared<Table>(std::move(rows),
                                         shares(180 * mm, {0.12, 0.2, 0.32, 0.12, 0.1, 0.14}), 1);
        t->valign(ALL, VAlign::top)
            .line(TableCmd::line_below, ALL, 0.3, LINIE)
            .background({0, 0, -1, 0}, Color::from("#EFEBE1"))
            .padding(ALL, 3, 3, 2.5, 2.5);
        Document doc;
        doc.page = PageSetup::a4_portrait(15 * mm, 15 * mm, 15 * mm, 15 * mm);
        doc.on_first_page = [](Canvas& c) {
            c.save_state();
            c.set_font("TL", 7);
            c.set_fill_color(GRAU);
            c.draw_right_string(c.width() - 15 * mm, 9 * mm,
                                "Kassenbuch · Seite " + std::to_string(c.page_number()));
            c.restore_state();
        };
        // Copies the callback, so it has to come after the assignment above. Unlike the letter,
        // page 1 is numbered too.
        doc.on_later_pages = doc.on_first_page;
        const auto r = build(doc, {t});
        pages = r.pages;
        benchmark::DoNotOptimize(r.pdf.data());
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_LongTable)->Unit(benchmark::kMillisecond);

// ReportLab building the same letter, measured by its own script in this run.
void BM_ReportLabLetter(benchmark::State& state) {
    double ms = 0;
    for (auto _ : state) {
        // The script's error output is dropped, so a missing module does not clutter the benchmark
        // table.
        const std::string cmd = std::string("/usr/bin/python3 ") + TAVELUND_QUELLE +
                                "/bench/pdf_referenz.py 100 2>/dev/null";
        // pclose as the deleter closes the pipe on the early return as well.
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        char buf[64] = {};
        // popen starts a shell, so it succeeds even where Python or the module is missing; the
        // sign of that is a pipe that ends without a line.
        if (!p || !fgets(buf, sizeof buf, p.get())) {
            state.SkipWithError("python3-reportlab not available");
            return;
        }
        ms = std::atof(buf);
    }
    // The time that counts is the one the script printed. The benchmark's own time also holds the
    // start of the interpreter, and one iteration is enough for it.
    state.counters["reportlab_ms_per_letter"] = ms;
}
BENCHMARK(BM_ReportLabLetter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
