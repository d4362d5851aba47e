// Booking lists read from real workbooks, and the guest records built from their rows.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "guests/import_gaeste.hpp"
#include "tests/hilfe/datei.hpp"

using namespace gaeste_import;
namespace fs = std::filesystem;
using text::Date;

namespace {

using testhilfe::lesen;

// Owns the path of the workbook and removes the file at the end of the test, also when an ASSERT
// leaves it early. The process id separates test programs running in parallel.
struct Liste {
    fs::path pfad =
        fs::temp_directory_path() / ("buchungsliste_" + std::to_string(::getpid()) + ".xlsx");
    ~Liste() { fs::remove(pfad); }
};

// Writes one row from column 0 on; r counts from 0, while the reader reports rows from 1. A
// nullptr leaves its cell unwritten, so a date or number can be put there afterwards. Text is
// stored as text, so "=A1" does not become a formula.
void zeile(lxw_worksheet* ws, int r, const std::vector<const char*>& texte) {
    for (size_t c = 0; c < texte.size(); ++c)
        if (texte[c])
            worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                   texte[c], nullptr);
}

// A booking list with the shapes that landlords' lists take.
std::string buchungsliste(const fs::path& pfad) {
    lxw_workbook* wb = workbook_new(pfad.c_str());
    lxw_format* datum = workbook_add_format(wb);
    // A workbook stores a date as a plain number; the date format on the cell is what lets a
    // reader recognise it as a date.
    format_set_num_format(datum, "dd.mm.yyyy");
    lxw_worksheet* nord = workbook_add_worksheet(wb, "Buchungen Haus Nord");
    // A lone "Name" must not be taken for the header; the real one follows in the third row.
    zeile(nord, 0, {"Name"});
    zeile(nord, 1, {"Zwischenzeile"});
    // Phone and e-mail each occur in two columns here. The left one must win, so "Handy" and
    // "E-Mail-Adresse" carry different values below that would show a mix-up.
    zeile(nord, 2,
          {"Mieter", "E-Mail", "Telefon", "Anreise", "Abreise", "Handy", "Status", "Portal",
           "Bemerkung", "Buchungsnr", "Adresse", "E-Mail-Adresse"});
    zeile(nord, 3,
          {"Piet van Dam", "Piet@Example.NL", "+31 6 12345678", nullptr, nullptr, "0170 999999",
           "bestaetigt", "Micazu", "Hund", nullptr, "Dorpsstraat 12\n1234 ab Amsterdam", "x@y.de"});
    lxw_datetime an{2024, 8, 2, 0, 0, 0}, ab{2024, 8, 9, 0, 0, 0};
    worksheet_write_datetime(nord, 3, 3, &an, datum);
    worksheet_write_datetime(nord, 3, 4, &ab, datum);
    // Stored as a number, yet it must arrive as "4711" without decimals.
    worksheet_write_number(nord, 3, 9, 4711.0, nullptr);
    // "Block 3" is no guest, but "Blockhaus" in the next row is: the word alone at the start of a
    // name does not exclude it.
    zeile(nord, 4, {"Block 3"});
    zeile(nord, 5, {"Blockhaus", nullptr, "0201 123456"});
    // A number, a boolean and a date in the name column must not become guests.
    worksheet_write_number(nord, 6, 0, 2024, nullptr);
    worksheet_write_boolean(nord, 7, 0, 1, nullptr);
    worksheet_write_datetime(nord, 8, 0, &an, datum);
    zeile(nord, 9, {"=A1"});
    // The status "Selbst" drops the row despite the blanks around it, while "frei (Eigentümer)" in
    // the next row keeps its guest.
    zeile(nord, 10, {"Gast X", nullptr, nullptr, nullptr, nullptr, nullptr, " Selbst "});
    zeile(nord, 11, {"Gast Y", nullptr, nullptr, nullptr, nullptr, nullptr, "frei (Eigentümer)"});
    // One row before this is left empty, so reading must go on past a gap. The arrival is
    // readable; the two-digit year of the departure is not.
    zeile(nord, 13, {"Optionen", nullptr, nullptr, " 1.5.2024 ", "01.05.24"});
    zeile(nord, 14, {"Kurz"});
    // "Freitag" must survive although "FREI" below is dropped.
    zeile(nord, 15, {"Freitag", "", nullptr, "2024-05-01", "01-05-2024"});
    // An eleven-digit phone number kept as a number must come back with all its digits and without
    // an exponent.
    worksheet_write_number(nord, 15, 2, 31612345678.0, nullptr);
    zeile(nord, 16, {"FREI"});
    zeile(nord, 17, {"Reservierung Nord"});

    lxw_worksheet* sued = workbook_add_worksheet(wb, "bookings   Haus Süd");
    // Row 15 counted from 1, the last one in which a header is found here. The next sheet has its
    // header one row lower and yields nothing.
    zeile(sued, 14, {"Gast", "Adresse"});
    zeile(sued, 15, {"Zweiter Gast", "Hauptstr. 5\n12345 Berlin"});
    lxw_worksheet* spaet = workbook_add_worksheet(wb, "Tabelle1");
    zeile(spaet, 15, {"Name", "Telefon"});
    zeile(spaet, 16, {"Zu spät"});
    lxw_worksheet* ohne = workbook_add_worksheet(wb, "Buchungen");
    // A name and a status alone do not make a header, so this sheet is skipped.
    zeile(ohne, 0, {"Name", "Status"});
    zeile(ohne, 1, {"Kein Kopf"});
    // libxlsxwriter writes the file on closing, so this has to come before lesen().
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return lesen(pfad);
}

// Row with a fixed house and otherwise empty fields; a test sets just what it is about.
Zeile z(const char* name, std::optional<Date> von = {}, std::optional<Date> bis = {}) {
    Zeile r;
    r.haus = "Seeblick";
    r.name = name;
    r.von = von;
    r.bis = bis;
    return r;
}

}  // namespace

TEST(GaesteImport, ZellenUndNamensschluessel) {
    // Whole numbers lose their decimals, even 1e20, while fractions keep the shortest form.
    // Microseconds appear when they are not zero. In text a no-break space at the edge is trimmed,
    // and CR LF with the blanks around it becomes one newline.
    const std::vector<std::pair<Zelle, std::string>> texte = {
        {Zelle{}, ""},
        {12345.0, "12345"},
        {-3.0, "-3"},
        {1.5, "1.5"},
        {0.25, "0.25"},
        {0.00001, "1e-05"},
        {1e20, "100000000000000000000"},
        {std::int64_t{31612345678}, "31612345678"},
        {true, "True"},
        {xlsx::DateTime{Date{2024, 5, 1}, {10, 0, 0, 0}}, "2024-05-01 10:00:00"},
        {xlsx::DateTime{Date{2024, 5, 1}, {10, 0, 0, 5000}}, "2024-05-01 10:00:00.005000"},
        {xlsx::Time{6, 15, 0, 0}, "06:15:00"},
        {std::string("\u00a0 Piet\r\nBakker \t"), "Piet\nBakker"},
    };
    for (const auto& [v, e] : texte) EXPECT_EQ(clean(v), e) << e;

    // Day first with dots or dashes, or year first; single digits are fine. A two-digit year, a
    // time behind the date, the 31st of February and a bare number give no date, so nothing is
    // guessed.
    const std::vector<std::pair<Zelle, std::optional<Date>>> daten = {
        {std::string(" 1.5.2024 "), Date{2024, 5, 1}},
        {std::string("2024-05-01"), Date{2024, 5, 1}},
        {std::string("01-05-2024"), Date{2024, 5, 1}},
        {xlsx::DateTime{Date{2024, 5, 1}, {23, 0, 0, 0}}, Date{2024, 5, 1}},
        {std::string("01.05.24"), std::nullopt},
        {std::string("01.05.2024 10:00"), std::nullopt},
        {std::string("31.02.2024"), std::nullopt},
        {std::string("2024-5-1"), Date{2024, 5, 1}},
        {std::int64_t{45413}, std::nullopt},
        {Zelle{}, std::nullopt},
    };
    for (const auto& [v, e] : daten) EXPECT_EQ(as_date(v), e) << clean(v);

    EXPECT_EQ(name_key("Piet  VAN\u00a0Dam "), "piet van dam");
    EXPECT_EQ(name_key("ＰＩＥＴ\u2003Dam"), "piet dam");  // compatibility forms, em space
    // The key lower-cases but does not fold ß to ss. Likewise ü is not ue, and the order of words
    // counts, so such spellings remain separate guests.
    EXPECT_EQ(name_key("Straße"), "straße");
    EXPECT_NE(name_key("Müller"), name_key("Mueller"));
    EXPECT_NE(name_key("Dam, Piet"), name_key("Piet Dam"));
    EXPECT_EQ(name_key(Zelle{4711.0}), "4711");

    // Case is changed where a name is written wholly in capitals or wholly in small letters. Mixed
    // case counts as deliberate: "Van der xyz" stays, and " hans \n MEIER " just loses its extra
    // blanks. Words such as "van", "der" and "und" stay small unless they come first, as in "Ter
    // Horst".
    const std::vector<std::pair<const char*, const char*>> namen = {
        {"ABC  VAN DER XYZ", "Abc van der Xyz"},
        {"van der xyz", "Van der Xyz"},
        {"Van der xyz", "Van der xyz"},
        {"ABC-DEF O'GH", "Abc-def O'gh"},
        {"12345", "12345"},
        {" hans \n MEIER ", "hans MEIER"},
        {"TER HORST", "Ter Horst"},
        {"ÄNNE UND JÖRG", "Änne und Jörg"},
        {"", ""},
    };
    for (const auto& [n, e] : namen) EXPECT_EQ(schoener_name(n), e) << n;
}

TEST(GaesteImport, ZeilenAusBuchungsliste) {
    Liste l;
    // Parsed from the bytes, while the file itself stays until l goes out of scope; excel_lesen
    // further down reads it again.
    const auto wb = xlsx::Workbook::from_memory(buchungsliste(l.pfad));
    const Kopf kopf = kopf_finden(wb.worksheets()[0]);
    // The row counts from 1, the columns below from 0.
    ASSERT_EQ(kopf.zeile, 3);
    EXPECT_EQ(kopf.spalten.at("telefon"), 2u);  // "Handy" further right is not read
    EXPECT_EQ(kopf.spalten.at("email"), 1u);
    EXPECT_EQ(kopf.spalten.at("nr"), 9u);
    EXPECT_FALSE(kopf_finden(wb.worksheets()[2]).zeile.has_value());  // header in row 16
    EXPECT_EQ(kopf_finden(wb.worksheets()[1]).zeile, 15);
    EXPECT_FALSE(kopf_finden(wb.worksheets()[3]).zeile.has_value());  // name and status only

    const auto zeilen = zeilen_lesen(wb);
    std::vector<std::string> namen;
    for (const auto& r : zeilen) namen.push_back(r.haus + "|" + r.name);
    // Rows keep the order of sheets and of rows within them. The two sheets without a usable
    // header add nothing, and that is no error.
    EXPECT_EQ(namen,
              (std::vector<std::string>{"Haus Nord|Piet van Dam", "Haus Nord|Blockhaus",
                                        "Haus Nord|Gast Y", "Haus Nord|Optionen", "Haus Nord|Kurz",
                                        "Haus Nord|Freitag", "Haus Süd|Zweiter Gast"}));
    const Zeile& piet = zeilen[0];
    // Rows hold the values as written; lower-casing the e-mail and bringing phone and postcode
    // into one form happens when guests are built.
    EXPECT_EQ(piet.email, "Piet@Example.NL");
    EXPECT_EQ(piet.telefon, "+31 6 12345678");
    EXPECT_EQ(piet.von, (Date{2024, 8, 2}));
    EXPECT_EQ(piet.bis, (Date{2024, 8, 9}));
    EXPECT_EQ(piet.status, "bestaetigt");
    EXPECT_EQ(piet.portal, "Micazu");
    EXPECT_EQ(piet.bemerkung, "Hund");
    EXPECT_EQ(piet.nr, "4711");
    EXPECT_EQ(piet.adresse, "Dorpsstraat 12\n1234 ab Amsterdam");
    EXPECT_EQ(zeilen[3].von, (Date{2024, 5, 1}));
    EXPECT_FALSE(zeilen[3].bis.has_value());
    EXPECT_EQ(zeilen[4].email, "");
    EXPECT_FALSE(zeilen[4].von.has_value());
    EXPECT_EQ(zeilen[5].telefon, "31612345678");
    // "2024-05-01" and "01-05-2024" are the same day.
    EXPECT_EQ(zeilen[5].von, zeilen[5].bis);

    // The leading word is removed when a house name follows it. Without one the title stays, so
    // the house is not empty.
    EXPECT_EQ(haus_aus_titel("Buchungen"), "Buchungen");
    EXPECT_EQ(haus_aus_titel("BOOKINGS  Haus Nord"), "Haus Nord");
    EXPECT_EQ(haus_aus_titel(" Tabelle1 "), "Tabelle1");

    const auto gaeste = excel_lesen(lesen(l.pfad));
    ASSERT_EQ(gaeste.size(), 7u);
    // Looked up by name, since guests are sorted and do not keep the row order.
    const auto& p = *std::find_if(gaeste.begin(), gaeste.end(),
                                  [](const ImportGast& g) { return g.name == "Piet van Dam"; });
    EXPECT_EQ(p.email, "piet@example.nl");
    EXPECT_EQ(p.telefon, "+31612345678");
    EXPECT_EQ(p.strasse, "Dorpsstraat 12");
    // "1234 ab" gets capital letters. This postcode shape and the +31 both point to the
    // Netherlands.
    EXPECT_EQ(p.plz, "1234 AB");
    EXPECT_EQ(p.land, "Niederlande");
    EXPECT_EQ(p.sprache, "nl");
    EXPECT_EQ(p.notizen,
              "Aufenthalte laut Excel-Liste:\n- Haus Nord 02.08.2024\u201309.08.2024 (bestaetigt, "
              "Micazu, Nr. 4711)\nBemerkungen: Hund");
    // A broken archive and plain text both raise ReadError, so a wrong file is not mistaken for an
    // empty list.
    EXPECT_THROW(excel_lesen("PK\x03\x04 kaputt"), xlsx::ReadError);
    EXPECT_THROW(excel_lesen("Name;Telefon\n"), xlsx::ReadError);
}

TEST(GaesteImport, GaesteBilden) {
    // The worked example: two rows of one person, the newer one in mixed case.
    Zeile a = z("ABC VAN DER XYZ", Date{2023, 7, 14}, Date{2023, 7, 21});
    a.nr = "88";
    a.bemerkung = "Hund";
    // Has no departure, so its stay line shows a single date.
    Zeile b = z("Abc van der Xyz", Date{2024, 8, 2});
    b.portal = "Micazu";
    // A booking number of "0" counts as none and is left out of the stay line.
    b.nr = "0";
    auto g = gaeste_bilden({a, b});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].name, "Abc van der Xyz");
    EXPECT_EQ(g[0].anzahl, 2);
    EXPECT_EQ(g[0].letzter, "2024-08-02");
    // Stays run from oldest to newest, although the name comes from the newest row.
    EXPECT_EQ(g[0].notizen,
              "Aufenthalte laut Excel-Liste:\n- Seeblick 14.07.2023\u201321.07.2023 (Nr. 88)\n"
              "- Seeblick 02.08.2024 (Micazu)\nBemerkungen: Hund");
    EXPECT_EQ(g[0].land, "");
    EXPECT_EQ(g[0].sprache, "nl");  // "van" in the name
    EXPECT_FALSE(g[0].sprache_sicher);

    // Doubled blanks in the newer row still give the pretty name.
    g = gaeste_bilden(
        {z("abc van der xyz", Date{2020, 1, 1}), z("ABC  VAN DER XYZ", Date{2021, 1, 1})});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].name, "Abc van der Xyz");

    // Without arrival dates the first row is the newest; no stays; no latest stay.
    Zeile o1 = z("Hans Meier"), o2 = z("HANS MEIER");
    o1.email = "alt@example.de";
    // A departure without an arrival gives neither a stay line nor a latest stay.
    o2.bis = Date{2024, 1, 1};
    g = gaeste_bilden({o1, o2});
    EXPECT_EQ(g[0].name, "Hans Meier");
    EXPECT_EQ(g[0].notizen, "");
    EXPECT_EQ(g[0].letzter, "");
    EXPECT_EQ(g[0].email, "alt@example.de");  // newest non-empty e-mail
    EXPECT_EQ(g[0].land, "Deutschland");      // from the e-mail domain
    EXPECT_TRUE(g[0].sprache_sicher);

    // An invalid newest e-mail is not replaced by an older valid one, nor used for the country.
    Zeile e1 = z("Els", Date{2023, 1, 1}), e2 = z("Els", Date{2024, 1, 1});
    e1.email = "els@example.nl";
    // The newest e-mail has no dot in its domain and is invalid. The older .nl address would have
    // given "Niederlande" and "nl", so the empty country below shows that it was not used.
    e2.email = " Els@Beispiel ";
    g = gaeste_bilden({e1, e2});
    EXPECT_EQ(g[0].email, "");
    EXPECT_EQ(g[0].land, "");
    EXPECT_EQ(g[0].sprache, "de");

    // A repeated booking gives one stay line; anzahl counts both rows.
    Zeile d = z("Doppelt", Date{2024, 3, 1}, Date{2024, 3, 8});
    d.status = "bestaetigt";
    Zeile ohne_an = z("Doppelt", std::nullopt, Date{2024, 9, 1});
    g = gaeste_bilden({d, d, ohne_an});
    // Two equal rows and the one without an arrival: all three count, though one stay line
    // remains.
    EXPECT_EQ(g[0].anzahl, 3);
    EXPECT_EQ(g[0].notizen,
              "Aufenthalte laut Excel-Liste:\n- Seeblick 01.03.2024\u201308.03.2024 (bestaetigt)");
    EXPECT_EQ(g[0].letzter, "2024-03-01");

    // Phone numbers: same number in two notations counts once; others become a note.
    Zeile t1 = z("Tel", Date{2024, 1, 1}), t2 = z("Tel", Date{2023, 1, 1});
    t1.telefon = "0201 123456";
    // The "(0)" is dropped, giving +49201123456. The number in t1 has no country code; it gets +49
    // because the address points to Germany, and then both are equal.
    t2.telefon = "+49 (0)201 123456";
    t1.adresse = "Hauptstr. 5\n12345 Essen";
    // Differs from the other remark in its line break and blanks alone, so the two must merge into
    // one.
    t1.bemerkung = "ruft\n  abends an";
    t2.bemerkung = "ruft abends an";
    g = gaeste_bilden({t1, t2});
    EXPECT_EQ(g[0].land, "Deutschland");  // postcode shape, after the phone's dialling code
    EXPECT_EQ(g[0].telefon, "+49201123456");
    // Cuts the notes from the remarks on. If the word were missing, find() would return npos and
    // substr() would throw, which fails the test.
    EXPECT_EQ(g[0].notizen.substr(g[0].notizen.find("Bemerkungen")), "Bemerkungen: ruft abends an");
    t2.telefon = "0171-1234567";
    g = gaeste_bilden({t1, t2});
    EXPECT_EQ(g[0].notizen.substr(g[0].notizen.find("Bemerkungen")),
              "Bemerkungen: ruft abends an\nWeitere Telefonnummern: +491711234567");

    // Order of evidence for the country.
    struct Fall {
        const char* adresse;
        const char* telefon;
        const char* email;
        const char* land;
        const char* sprache;
        bool sicher;
    };
    // The rows go down the order of evidence. A country named in the address beats the +49 phone,
    // the +31 code beats the German postcode, and that postcode beats the .nl domain. "B-1000"
    // decides nothing, so .at does. With .com nothing is left: the country stays empty and "de" is
    // just an assumption, hence sicher is false.
    const std::vector<Fall> faelle = {
        {"Kerkstraat 3\n1234 AB Amsterdam\nBelgië", "+49 201 123456", "", "Belgien", "nl", true},
        {"Hauptstr. 5\n12345 Berlin", "+31 6 12345678", "", "Niederlande", "nl", true},
        {"Hauptstr. 5\n12345 Berlin", "0201 123456", "a@b.nl", "Deutschland", "de", true},
        {"Rue Royale 1\nB-1000 Brussel", "", "a@b.at", "Österreich", "de", true},
        {"Rue Royale 1\nB-1000 Brussel", "", "a@b.com", "", "de", false},
        {"Main St 1\nAustin TX 73301", "", "", "USA", "en", true},
        {"", "+48 123 456 789", "", "Polen", "en", true},
        {"", "+599 9 1234567", "", "Curaçao", "nl", true},
    };
    for (const auto& f : faelle) {
        // The name has no "van" or the like, so the language can come from the country alone.
        Zeile r = z("Hans Meier", Date{2024, 1, 1});
        r.adresse = f.adresse;
        r.telefon = f.telefon;
        r.email = f.email;
        const auto x = gaeste_bilden({r});
        EXPECT_EQ(x[0].land, f.land) << f.adresse << " " << f.telefon;
        EXPECT_EQ(x[0].sprache, f.sprache) << f.adresse;
        EXPECT_EQ(x[0].sprache_sicher, f.sicher) << f.adresse;
    }

    // Sorted by the lower-cased name in code-point order, stable for equal names.
    g = gaeste_bilden({z("Äbc"), z("Bcd"), z("aBc")});
    ASSERT_EQ(g.size(), 3u);
    // The keys are "abc", "bcd" and "äbc". The code point of ä lies behind all unaccented letters,
    // so "Äbc" comes last and not beside "aBc".
    EXPECT_EQ(g[0].name, "aBc");
    EXPECT_EQ(g[1].name, "Bcd");
    EXPECT_EQ(g[2].name, "Äbc");
    EXPECT_TRUE(gaeste_bilden({}).empty());
}

TEST(GaesteImport, DatensatzAlsJson) {
    Zeile r = z("Piet \"de\" Vries", Date{2024, 8, 2});
    r.bemerkung = "Hund";
    auto g = gaeste_bilden({r});
    // Before the matching a record has twelve keys; bestand_id, aktion and ergaenzt are absent,
    // not null. dump() writes no blanks between the parts.
    EXPECT_EQ(
        to_json(g[0]).dump(),
        R"({"name":"Piet \"de\" Vries","email":"","telefon":"","strasse":"","plz":"","ort":"",)"
        R"("land":"","sprache":"de","sprache_sicher":false,"notizen":"Aufenthalte laut Excel-Liste:\n- )"
        "Seeblick 02.08.2024\\nBemerkungen: Hund\",\"anzahl\":1,\"letzter\":\"2024-08-02\"}");
    // With the matching result set, the three further keys appear, which makes fifteen.
    g[0].aktion = "ergaenzen";
    g[0].bestand_id = 7;
    g[0].ergaenzt = {"telefon", "land"};
    const auto j = to_json(g[0]);
    EXPECT_EQ(j.size(), 15u);
    // Goes through text, so the round trip covers escaping too. ordered_json keeps the keys in the
    // order in which they were written.
    const ImportGast zurueck = from_json(nlohmann::ordered_json::parse(j.dump()));
    EXPECT_EQ(to_json(zurueck), j);
    // A missing key is an error and is not replaced by a default, so an incomplete record cannot
    // slip into the takeover.
    EXPECT_THROW(from_json(nlohmann::ordered_json::parse(R"({"name":"x"})")),
                 nlohmann::json::exception);
}
