#include "layout/buchungsblatt.hpp"

#include <cmath>

#include "core/fehler.hpp"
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
const pdf::Color GRAU = pdf::Color::from("#6B7A80");
const pdf::Color LINIE = pdf::Color::from("#DDD6C8");
const pdf::Color HELL = pdf::Color::from("#F4F1EA");

using layout::feld;
using layout::wahr;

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

std::string hausfarbe(const json& v) {
    const std::string s = v.get<std::string>();
    bool ok = s.size() == 7 && s[0] == '#';
    for (size_t i = 1; ok && i < s.size(); ++i)
        ok = std::isxdigit(static_cast<unsigned char>(s[i]));
    if (!ok) throw Fehler("Die Hausfarbe „" + s + "“ ist keine Farbe der Form #RRGGBB.");
    return s;
}

std::string heute() {
    const text::Date d = text::today();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.d, d.m, d.y);
    return buf;
}

// The first n code points.
std::string kappen(const std::string& s, size_t n) {
    size_t i = 0, k = 0;
    while (i < s.size() && k < n) {
        text::next_code_point(s, i);
        ++k;
    }
    return s.substr(0, i);
}

}  // namespace

std::string esc(const json& v) {
    if (!wahr(v)) return "";
    std::string s = v.is_string() ? v.get<std::string>() : i18n::Wert(v).str();
    return pdf::escape_markup(s);
}

std::string br(const json& v) {
    return ersetzen(esc(v), "\n", "<br/>");
}

std::shared_ptr<pdf::Table> kv_tabelle(
    const Blatt& b, const std::vector<std::pair<std::string, std::string>>& paare,
    double erste_spalte) {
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

void fuss(pdf::Canvas& c, const Blatt& b, const json& x) {
    c.save_state();
    c.set_font(b.normal, 7.5);
    c.set_fill_color(GRAU);
    std::string links;
    for (const char* key : {"vermieter", "vermieter_kontakt"}) {
        const std::string teil = esc(x.at(key)).empty() ? "" : x.at(key).get<std::string>();
        if (teil.empty()) continue;
        if (!links.empty()) links += " · ";
        links += teil;
    }
    c.draw_string(15 * mm, 10 * mm, kappen(links, 150));
    c.draw_right_string(
        c.width() - 15 * mm, 10 * mm,
        "Buchung #" + zahl(x.at("id")) + " · Seite " + std::to_string(c.page_number()));
    c.restore_state();
}

std::string erstellen(const json& x) {
    using pdf::Paragraph;
    using pdf::ParagraphStyle;
    using pdf::TableCmd;
    const auto [normal, fett] = layout::schriften();
    const double breite = pdf::A4_WIDTH - 30 * mm;

    auto st = [&](const std::string& name, double size = 9.5, double leading = 13,
                  const std::string& font = "") {
        ParagraphStyle s;
        s.name = name;
        s.font = font.empty() ? normal : font;
        s.size = size;
        s.leading = leading;
        return s;
    };
    auto farbig = [](ParagraphStyle s, pdf::Color c) {
        s.color = c;
        return s;
    };
    auto rechts = [](ParagraphStyle s) {
        s.align = pdf::Align::right;
        return s;
    };
    const ParagraphStyle P = st("p");
    const ParagraphStyle PK = farbig(st("pk", 8.5, 11), GRAU);
    const ParagraphStyle PR = rechts(st("pr"));
    const ParagraphStyle PRB = rechts(st("prb", 9.5, 13, fett));
    const ParagraphStyle H1 = farbig(st("h1", 17, 21, fett), AKZENT);
    ParagraphStyle H2 = farbig(st("h2", 11.5, 15, fett), AKZENT);
    H2.space_before = 10;
    H2.space_after = 4;
    const Blatt blatt{breite, normal, fett, P, PK};

    auto para = [](const std::string& m, const ParagraphStyle& s) -> pdf::FlowablePtr {
        return std::make_shared<Paragraph>(m, s);
    };
    auto spacer = [](double h) -> pdf::FlowablePtr { return std::make_shared<pdf::Spacer>(1, h); };
    const pdf::Cell leer = std::string();

    const json& g = x.at("gast");
    const std::string id = zahl(x.at("id"));
    std::vector<pdf::FlowablePtr> teile;

    // 1. Head.
    {
        auto t = std::make_shared<pdf::Table>(
            std::vector<pdf::Row>{{para("Buchungsübersicht #" + id, H1),
                                   para(esc(x.at("vermieter")) +
                                            "<br/><font color='#6B7A80' size='8.5'>Erstellt am " +
                                            heute() + "</font>",
                                        PR)}},
            pdf::shares(breite, {0.6, 0.4}));
        t->valign(pdf::ALL, pdf::VAlign::top)
            .set(TableCmd::left_padding, pdf::ALL, 0)
            .set(TableCmd::right_padding, pdf::ALL, 0);
        teile.push_back(t);
    }
    teile.push_back(spacer(6));

    // 3. House band.
    {
        const pdf::Color farbe = pdf::Color::from(hausfarbe(x.at("hausfarbe")));
        std::string rechts_text = "<font color='white'>" + esc(x.at("status"));
        if (wahr(x.at("micazu"))) rechts_text += " · aus Micazu";
        rechts_text += "</font>";
        auto t = std::make_shared<pdf::Table>(
            std::vector<pdf::Row>{
                {para("<font color='white'><b>" + esc(x.at("haus")) + "</b></font>",
                      st("hb", 11, 13, fett)),
                 para(rechts_text, rechts(st("hs")))}},
            pdf::shares(breite, {0.6, 0.4}));
        t->background(pdf::ALL, farbe).padding(pdf::ALL, 8, 8, 6, 6);
        teile.push_back(t);
    }
    teile.push_back(spacer(4));

    // 5. Contact and stay.
    {
        std::vector<std::string> zeilen;
        auto zeile = [&](const std::string& roh, const std::string& fertig) {
            if (!nur_leer(roh)) zeilen.push_back(fertig);
        };
        const json& strasse = feld(g, "strasse");
        zeile(esc(strasse).empty()  ? ""
              : strasse.is_string() ? strasse.get<std::string>()
                                    : "x",
              br(strasse));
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
        std::string adresse;
        for (size_t i = 0; i < zeilen.size(); ++i) adresse += (i ? "<br/>" : "") + zeilen[i];

        auto kontakt = kv_tabelle(blatt, {
                                             {"Name", "<b>" + esc(feld(g, "name")) + "</b>"},
                                             {"Adresse", adresse},
                                             {"E-Mail", esc(feld(g, "email"))},
                                             {"Telefon", esc(feld(g, "telefon"))},
                                             {"Sprache", esc(x.at("sprache"))},
                                             {"Geburtstag", esc(x.at("geburtstag"))},
                                         });

        auto tag = [&](const char* key, const char* zeit_key, const char* vor, const char* wort) {
            std::string s = "<b>" + layout::d(x.at(key), true) + "</b>";
            if (wahr(x.at(zeit_key)))
                s += std::string("<br/><font color='#6B7A80'>") + vor + esc(x.at(zeit_key)) + " " +
                     wort + "</font>";
            return s;
        };
        auto flug = [&](const char* nr, const char* zeit) {
            std::string s;
            if (wahr(feld(x, nr))) s += "<b>" + esc(feld(x, nr)) + "</b>";
            if (wahr(feld(x, zeit))) s += " um " + esc(feld(x, zeit)) + " Uhr";
            return s;
        };
        const json& tage = x.at("tage");
        const json& erw = x.at("erwachsene");
        const json& kinder = x.at("kinder");
        const std::string alter = std::to_string(layout::alter());
        const json summe = erw.is_number_integer() && kinder.is_number_integer()
                               ? json(erw.get<long long>() + kinder.get<long long>())
                               : json(erw.get<double>() + kinder.get<double>());
        const bool ein_tag = tage.is_number() && tage.get<double>() == 1;
        const bool ein_kind = kinder.is_number() && kinder.get<double>() == 1;
        auto aufenthalt = kv_tabelle(
            blatt, {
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
        auto t = std::make_shared<pdf::Table>(
            std::vector<pdf::Row>{
                {std::vector<pdf::FlowablePtr>{para("Kontakt", H2), kontakt},
                 std::vector<pdf::FlowablePtr>{para("Aufenthalt", H2), aufenthalt}}},
            std::vector<double>{breite / 2, breite / 2});
        t->valign(pdf::ALL, pdf::VAlign::top).set(TableCmd::left_padding, pdf::ALL, 0);
        teile.push_back(t);
    }

    // 6. Costs.
    {
        teile.push_back(para("Kosten", H2));
        const ParagraphStyle PKR = rechts(farbig(st("pkr", 8.5, 13), GRAU));
        std::vector<pdf::Row> rows{{para("Position", PK), para("Menge", PKR),
                                    para("Einzelpreis", PKR), para("Betrag", PKR)}};
        const json& lines = x.at("lines");
        for (const auto& l : lines) {
            std::string menge;
            if (wahr(feld(l, "menge_text"))) {
                menge = esc(l.at("menge_text"));
            } else {
                const std::string einheit =
                    l.at("einheit").is_string() ? l.at("einheit").get<std::string>() : "";
                const int nd = einheit == "kWh" || einheit == "m³" ? 2 : 0;
                menge = layout::num(l.at("menge"), nd) + " " + esc(l.at("einheit"));
            }
            rows.push_back({para(esc(l.at("text")), P), para(menge, PR),
                            para(layout::eur(l.at("preis")), PR), para(layout::eur(l.at("summe")), PR)});
        }
        const int n = static_cast<int>(lines.size());
        const json& tot = x.at("tot");
        rows.push_back(
            {para("<b>Miete gesamt</b>", P), leer, leer, para(layout::eur(tot.at("brutto")), PRB)});
        for (const auto& v : feld(tot, "vat")) {
            if (!wahr(v.at("rate"))) continue;
            rows.push_back({para("<font color='#6B7A80'>enthaltene MwSt. " + layout::num(v.at("rate"), 0) +
                                     " % auf " + layout::eur(v.at("netto")) + "</font>",
                                 P),
                            leer, leer,
                            para("<font color='#6B7A80'>" + layout::eur(v.at("steuer")) + "</font>", PR)});
        }
        const json& voraus = x.at("vorauszahlung");
        if (wahr(voraus)) {
            rows.push_back(
                {para("zzgl. Nebenkosten-Vorauszahlung (wird mit Strom/Wasser verrechnet)", P),
                 leer, leer, para(layout::eur(voraus), PR)});
            rows.push_back(
                {para("<b>Zu zahlen insgesamt</b>", P), leer, leer,
                 para(layout::eur(tot.at("brutto").get<double>() + voraus.get<double>()), PRB)});
        }
        auto t = std::make_shared<pdf::Table>(std::move(rows),
                                              pdf::shares(breite, {0.55, 0.15, 0.15, 0.15}), 1);
        t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
            .line(TableCmd::line_below, {0, 1, -1, n}, 0.4, LINIE)
            .line(TableCmd::line_above, {0, n + 1, -1, n + 1}, 0.8, AKZENT)
            .background({0, n + 1, -1, n + 1}, HELL)
            .valign(pdf::ALL, pdf::VAlign::top)
            .set(TableCmd::left_padding, pdf::ALL, 2)
            .set(TableCmd::right_padding, pdf::ALL, 2);
        teile.push_back(t);
    }

    // 7. Payments, kept together with their heading.
    if (const json& zahlungen = x.at("zahlungen"); !zahlungen.empty()) {
        const ParagraphStyle Z1 = rechts(farbig(st("z1", 8.5, 11), GRAU));
        std::vector<pdf::Row> rows{
            {para("Zahlung", PK), para("Betrag", Z1), para("Fällig am", PK), para("Status", PK)}};
        for (const auto& z : zahlungen) {
            std::string frist = layout::d(z.at("frist"));
            if (wahr(z.at("auto"))) frist += " <font color='#6B7A80'>(auto)</font>";
            std::string status;
            if (wahr(z.at("bezahlt")))
                status =
                    "<font color='#2D7A4F'><b>bezahlt am " + layout::d(z.at("bezahlt")) + "</b></font>";
            else if (wahr(z.at("ueberfaellig")))
                status = "<font color='#B3392F'><b>überfällig</b></font>";
            else
                status = "offen";
            rows.push_back({para(esc(z.at("label")), P), para(layout::eur(z.at("betrag")), PR),
                            para(frist, P), para(status, P)});
        }
        auto t = std::make_shared<pdf::Table>(std::move(rows),
                                              pdf::shares(breite, {0.35, 0.17, 0.23, 0.25}));
        t->line(TableCmd::line_below, {0, 0, -1, 0}, 0.8, AKZENT)
            .line(TableCmd::line_below, {0, 1, -1, -1}, 0.4, LINIE)
            .set(TableCmd::left_padding, pdf::ALL, 2)
            .set(TableCmd::right_padding, pdf::ALL, 2);
        teile.push_back(std::make_shared<pdf::KeepTogether>(
            std::vector<pdf::FlowablePtr>{para("Zahlungen", H2), t}));
    }

    // 8. Utilities.
    const json& nk = feld(x, "nk");
    const json& zaehler = x.at("zaehler");
    if (!nk.is_null() || !zaehler.empty()) {
        std::vector<pdf::Row> rows;
        for (const auto& m : zaehler) {
            const std::string einheit = m.at("einheit").get<std::string>();
            rows.push_back(
                {para(esc(m.at("name")), P),
                 para(layout::num(m.at("start"), 1) + " → " + layout::num(m.at("ende"), 1) + " " + einheit, P),
                 para(layout::num(m.at("abrechenbar"), 2) + " " + einheit + " × " + layout::eur(m.at("preis")),
                      PR),
                 para(layout::eur(m.at("kosten")), PR)});
        }
        if (!nk.is_null()) {
            rows.push_back(
                {para("<b>Nebenkosten gesamt</b>", P), leer, leer, para(layout::eur(nk.at("nk")), PRB)});
            if (wahr(nk.at("voraus"))) {
                rows.push_back({para("Nebenkosten-Vorauszahlung", P), leer, leer,
                                para(layout::eur(nk.at("voraus")), PR)});
                const double saldo = nk.at("saldo").get<double>();
                const std::string ergebnis = saldo > 0   ? "Rückzahlung an den Gast"
                                             : saldo < 0 ? "Nachzahlung vom Gast"
                                                         : "Ausgeglichen";
                const std::string notiz = wahr(x.at("nk_erledigt"))
                                              ? " – erledigt am " + layout::d(x.at("nk_erledigt"))
                                              : " – offen";
                rows.push_back({para("<b>" + ergebnis + "</b>" + notiz, P), leer, leer,
                                para(layout::eur(std::fabs(saldo)), PRB)});
            }
        }
        auto t = std::make_shared<pdf::Table>(std::move(rows),
                                              pdf::shares(breite, {0.40, 0.22, 0.23, 0.15}));
        t->line(TableCmd::line_below, pdf::ALL, 0.4, LINIE)
            .set(TableCmd::left_padding, pdf::ALL, 2)
            .set(TableCmd::right_padding, pdf::ALL, 2);
        teile.push_back(std::make_shared<pdf::KeepTogether>(
            std::vector<pdf::FlowablePtr>{para("Strom &amp; Wasser", H2), t}));
    } else if (wahr(x.at("nk_hinweis"))) {
        teile.push_back(para("Strom &amp; Wasser", H2));
        teile.push_back(para(esc(x.at("nk_hinweis")), PK));
    }

    // 9. Documents.
    if (const json& dokumente = x.at("dokumente"); !dokumente.empty()) {
        teile.push_back(para("Dokumente", H2));
        std::string s;
        for (const auto& d : dokumente) {
            if (!s.empty()) s += " · ";
            s += esc(d.at("art")) + " " + esc(d.at("nummer")) + " vom " + layout::d(d.at("datum"));
        }
        teile.push_back(para(s, P));
    }

    // 10. Notes.
    const json& notizen = x.at("notizen");
    if (notizen.is_string() && !nur_leer(notizen.get<std::string>())) {
        teile.push_back(para("Notizen", H2));
        teile.push_back(para(br(notizen), P));
    }

    pdf::Document doc;
    doc.page = pdf::PageSetup::a4_portrait(15 * mm, 15 * mm, 14 * mm, 17 * mm);
    doc.title =
        "Buchungsübersicht #" + id + " – " +
        (feld(g, "name").is_string() ? feld(g, "name").get<std::string>() : esc(feld(g, "name")));
    doc.author = x.at("vermieter").is_string() ? x.at("vermieter").get<std::string>() : "";
    doc.on_first_page = [&](pdf::Canvas& c) { fuss(c, blatt, x); };
    doc.on_later_pages = doc.on_first_page;
    return layout::pdf_bauen(doc, teile);
}

}  // namespace buchungsblatt
