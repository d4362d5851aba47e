/*
 * Checks the guest search step by step with tables of inputs and expected results: folding text,
 * splitting a query into words, matching the words against a record's fields, building those
 * fields from a booking row, and reading a query as a date range. The matching tests pass the
 * output of such_woerter on to such_treffer, so a change in the splitting shows up there too. The
 * tables use EXPECT and print the input, so one wrong row does not hide those after it.
 */
#include "guests/suche.hpp"

#include <gtest/gtest.h>

#include "guests/such_datum.hpp"
#include "guests/suchbestand.hpp"

using namespace gaeste;

TEST(Suche, Normalform) {
    // German umlauts become two letters and ß becomes "ss", while the accent of "José" is just
    // dropped. Letters such as æ and ø have no plain form and are only lowered.
    const std::vector<std::pair<std::string, std::string>> faelle{
        {"Müller", "mueller"},
        {"MÜLLER", "mueller"},
        {"Straße", "strasse"},
        {"STRAẞE", "strasse"},
        {"José", "jose"},
        {"Ærø", "ærø"},
        {"u\u0308", "u"},  // a combining diaeresis is no umlaut
        {"ﬁ Ⅻ", "fi xii"},
        {"Van der BERG", "van der berg"},
        {"", ""},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(such_norm(ein), aus) << ein;
    EXPECT_EQ(such_norm(sql::Value()), "");
    // A numeric zero counts as no text, just like null, whether it is whole or floating.
    EXPECT_EQ(such_norm(sql::Value(0)), "");
    EXPECT_EQ(such_norm(sql::Value(0.0)), "");
    EXPECT_EQ(such_norm(sql::Value(120)), "120");
}

TEST(Suche, WoerterUndPhrasen) {
    // A quote opens a phrase only at the start of a word and only if a closing one follows;
    // otherwise it stays an ordinary character. Spaces inside a phrase are kept, but a phrase of
    // nothing but spaces is dropped. The closing quote also ends the word, so "a"b gives a and b.
    const std::vector<std::pair<std::string, Woerter>> faelle{
        {"", {}},
        {" \t\u00a0 ", {}},
        {"gerrit \"van der\"", {"gerrit", "van der"}},
        {"\" \" Müller", {"mueller"}},
        {"\"  van  \"", {"  van  "}},
        {"ab\"cd ef\"", {"ab\"cd", "ef\""}},
        {"\"\"abc\"", {"\"\"abc\""}},
        {"\"offen ohne ende", {"\"offen", "ohne", "ende"}},
        {"\"a\"b c", {"a", "b", "c"}},
        {"x x", {"x", "x"}},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(such_woerter(ein), aus) << ein;
}

TEST(Suche, Treffer) {
    // The number has a country code and spaces, so the local spellings below that match do so
    // through their digits alone.
    const Felder mueller{"Müller", "",      "+49 123 4567890", nullptr,
                         nullptr,  nullptr, nullptr,           nullptr};
    struct Fall {
        std::string anfrage;
        Felder felder;
        bool treffer;
    };
    // Every word must occur, though not all in the same field, and "ue" also matches as "u", so
    // "manul" finds "Manuel". A word with five or more digits and only phone punctuation is
    // compared by digits without leading zeros: 01234567890 becomes 1234567890, which is inside
    // 491234567890. Digits join across fields, so 12345 finds "12" and "345". Nothing is left of
    // 00000, so it matches even a record without digits.
    const std::vector<Fall> faelle{
        {"", mueller, true},
        {"   ", mueller, true},
        {"\" \"", mueller, true},
        {"Müller", mueller, true},
        {"mueller", mueller, true},
        {"muller", mueller, true},
        {"MULLER", mueller, true},
        {"Müller", {"Muller"}, true},
        {"Müller", {"Mueller"}, true},
        {"manul", {"Manuel"}, true},
        {"ller", mueller, true},
        {"müller berlin", mueller, false},
        {"müller berlin", {"Müller", "Berlin"}, true},
        {"gerrit \"van der\"", {"Gerrit Van der Berg"}, true},
        {"gerrit \"van der\"", {"Gerrit Vanderberg"}, false},
        {"José", {"JOSE"}, true},
        {"jose", {"José"}, true},
        // Phone numbers however typed.
        {"01234567890", mueller, true},
        {"0123-4567890", mueller, true},
        {"+49 (123) 4567890", mueller, false},  // "(123)" has fewer than five digits
        {"\"0123 4567890\"", mueller, true},
        {"0123 4567890", mueller, false},
        {"tel:0123/4567890", mueller, false},
        {"004912345", mueller, true},
        {"1234", mueller, false},
        {"1234", {"x 1234"}, true},
        {"12345", {"12", "345"}, true},
        {"00000", mueller, true},
        {"00000", {"ohne ziffern"}, true},
        {"4567890", {"Meier", 0, "45 67 890"}, true},
        {"98765", {"Meier"}, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(such_treffer(such_woerter(f.anfrage), f.felder), f.treffer) << f.anfrage;
        // the same with the record's text prepared once, as the search over all records has it
        std::vector<std::string> puffer(f.felder.size());
        // The buffers get their full number before this loop, so none moves while a view may still
        // refer to it.
        std::vector<std::string_view> texte;
        for (size_t i = 0; i < f.felder.size(); ++i)
            texte.push_back(feld_text(f.felder[i], puffer[i]));
        Suchliste l;
        l.anfuegen(7, "", such_text(texte));
        // The id must come back exactly when the direct match is expected, which keeps both ways
        // of searching in step.
        EXPECT_EQ(l.gefunden(Suchanfrage(such_woerter(f.anfrage))),
                  f.treffer ? std::vector<int64_t>{7} : std::vector<int64_t>{})
            << f.anfrage;
    }
}

TEST(Suche, Buchungsfelder) {
    // Guest, house and flights are the same in each row, so only the id and the three text
    // arguments can tell bookings apart.
    auto buchung = [](int id, std::string status, std::string quelle, std::string uid) {
        sql::Row b;
        b.set("id", id);
        b.set("gast", "Boeking 123 door Jan Smit");
        b.set("haus", "Seeblick");
        b.set("notizen", nullptr);
        b.set("flug_an", "KL1234");
        b.set("flug_ab", "");
        b.set("status", std::move(status));
        b.set("micazu_uid", std::move(uid));
        b.set("quelle", std::move(quelle));
        return b;
    };
    const auto b12 = buchung(12, "storniert", "excel", "abc@micazu");
    const Felder f = buchung_such_text(b12);
    // ASSERT ends the test on a wrong count, because the indexing below could otherwise run past
    // the end.
    ASSERT_EQ(f.size(), 12u);
    EXPECT_EQ(f[0].str(), "#12 12");
    EXPECT_EQ(f[2].str(), "Jan Smit");
    EXPECT_EQ(f[7].str(), "");
    EXPECT_EQ(f[9].str(), "storniert Storno");

    const auto b120 = buchung(120, "bestaetigt", "manuell", "");
    struct Fall {
        std::string anfrage;
        bool in12, in120;
    };
    // Words match as substrings, so "#12" also finds booking 120. "storno" is not part of
    // "storniert" and is found only through the label added to the status.
    const std::vector<Fall> faelle{
        {"#12", true, true},        {"12", true, true},         {"#120", false, true},
        {"storno", true, false},    {"excel", true, false},     {"micazu", true, false},
        {"bestatigt", false, true}, {"bestätigt", false, true}, {"bestaetigt", false, true},
        {"jan smit", true, true},   {"kl1234", true, true},     {"seeblick angebot", false, false},
    };
    for (const auto& fall : faelle) {
        const auto w = such_woerter(fall.anfrage);
        EXPECT_EQ(such_treffer(w, buchung_such_text(b12)), fall.in12) << fall.anfrage;
        EXPECT_EQ(such_treffer(w, buchung_such_text(b120)), fall.in120) << fall.anfrage;
    }

    sql::Row mit_kontakt = buchung(7, "angebot", "", "");
    mit_kontakt.set("telefon", "0171 2345678");
    EXPECT_TRUE(such_treffer(such_woerter("01712345678"), buchung_such_text(mit_kontakt)));

    // A row with only an id lacks required columns and must throw. A null column such as notizen,
    // or an absent telefon as in the first two bookings, is accepted.
    sql::Row ohne_haus;
    ohne_haus.set("id", 1);
    EXPECT_THROW(buchung_such_text(ohne_haus), std::out_of_range);
}

TEST(Suche, Datumsbegriffe) {
    using text::Date;
    const std::optional<Zeitraum> keiner;
    // A range includes its first day and excludes its end, so a single day ends on the next one.
    auto tag = [](int y, int m, int d) {
        const Date von{y, m, d};
        return std::optional<Zeitraum>(Zeitraum{von, von.plus_days(1)});
    };
    auto monat = [](int y, int m, int y2, int m2) {
        return std::optional<Zeitraum>(Zeitraum{Date{y, m, 1}, Date{y2, m2, 1}});
    };
    // Two-digit years count from 2000, so 99 is 2099, but three digits are taken literally, so 024
    // is the year 24. The end of the range must also be a valid date: 30.12.9999 works, while
    // 31.12.9999 would end in the year 10000 and gives none. A full date starting with the year
    // needs two-digit month and day, though 2024-5 is accepted as a month.
    const std::vector<std::pair<std::string, std::optional<Zeitraum>>> faelle{
        {"3.5.24", tag(2024, 5, 3)},
        {"03.05.2024", tag(2024, 5, 3)},
        {"31.12.24", tag(2024, 12, 31)},
        {"1.1.99", tag(2099, 1, 1)},
        {"1.1.024", tag(24, 1, 1)},
        {"1.1.000", keiner},
        {"29.2.2024", tag(2024, 2, 29)},
        {"29.2.2023", keiner},
        {"31.4.2024", keiner},
        {"5.13.2024", keiner},
        {"2024-05-03", tag(2024, 5, 3)},
        {"2024-5-3", keiner},
        {"5/2024", monat(2024, 5, 2024, 6)},
        {"5.2024", monat(2024, 5, 2024, 6)},
        {"05.2024", monat(2024, 5, 2024, 6)},
        {"2024-5", monat(2024, 5, 2024, 6)},
        {"2024-05", monat(2024, 5, 2024, 6)},
        {"12/2024", monat(2024, 12, 2025, 1)},
        {"13/2024", keiner},
        {"0/2024", keiner},
        {"2024-13", keiner},
        {"2024-0", keiner},
        {"März 2024", monat(2024, 3, 2024, 4)},
        {"MÄRZ 2024", monat(2024, 3, 2024, 4)},
        {"Marz 2024", monat(2024, 3, 2024, 4)},
        {"maart 2024", monat(2024, 3, 2024, 4)},
        {"March 2024", monat(2024, 3, 2024, 4)},
        {"mar. 2024", monat(2024, 3, 2024, 4)},
        {"Maerz 2024", keiner},
        {"Mrt 2024", keiner},
        {"Mai 2024", monat(2024, 5, 2024, 6)},
        {"mei 2024", monat(2024, 5, 2024, 6)},
        {"May 2024", monat(2024, 5, 2024, 6)},
        {"Okt. 2024", monat(2024, 10, 2024, 11)},
        {"oct 2024", monat(2024, 10, 2024, 11)},
        {"October 2024", monat(2024, 10, 2024, 11)},
        {"sept. 2024", monat(2024, 9, 2024, 10)},
        {"Dezember 2024", monat(2024, 12, 2025, 1)},
        {"dec 2024", monat(2024, 12, 2025, 1)},
        {"  5/2024  ", monat(2024, 5, 2024, 6)},
        {"\u0665/\u0662\u0660\u0662\u0664", monat(2024, 5, 2024, 6)},  // Arabic-Indic digits
        {"Mai", keiner},
        {"Mai 24", keiner},
        {"jan.2024", keiner},
        {"1. Mai 2024", keiner},
        {"2024", keiner},
        {"1/2/2024", keiner},
        {"3.5.24 Müller", keiner},
        {"31.12.9999", keiner},
        {"30.12.9999", tag(9999, 12, 30)},
        {"12/9999", keiner},
        {"Dez 9999", keiner},
        {"", keiner},
    };
    for (const auto& [ein, aus] : faelle) EXPECT_EQ(such_datum(ein), aus) << ein;
}
