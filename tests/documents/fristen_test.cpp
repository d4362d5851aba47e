/*
 * Checks how payment and validity dates are derived from the kind of document, its issue date, the
 * booking and the settings. The functions get all of these as arguments, so the tables here build
 * booking rows and settings by hand and need no database. A booking may be absent, as when it was
 * deleted after the document was issued, and the dates must still come out.
 */
#include "documents/fristen.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/fehler.hpp"

namespace {

using dokumente::anzahlung_angebot;
using dokumente::dokument_frist;
using text::Date;

// The defaults describe a booking without its own due dates or deposit: dates are empty strings,
// the deposit is null. Only these four columns exist in the row.
sql::Row buchung(const std::string& anreise, const std::string& rest_frist = "",
                 sql::Value anzahlung = nullptr, const std::string& anzahlung_frist = "") {
    sql::Row b;
    b.set("anreise", anreise);
    b.set("rest_frist", rest_frist);
    b.set("anzahlung", anzahlung);
    b.set("anzahlung_frist", anzahlung_frist);
    return b;
}

// The text must be a valid ISO date, since the result is dereferenced unchecked.
Date tag(const char* iso) {
    return *Date::parse_iso(iso);
}

TEST(DokumentFrist, ByKindAndMode) {
    struct Fall {
        const char* name;
        const char* art;
        const char* datum;
        std::optional<sql::Row> b;
        kern::Einstellungen s;
        const char* frist;
    };
    const kern::Einstellungen standard{
        {"zahlungsziel_tage", "14"}, {"angebot_gueltig_tage", "14"}, {"rest_frist_tage", "14"}};
    // Copies the standard settings and overrides the given keys, so the other periods stay at 14
    // days.
    auto mit = [&](std::initializer_list<std::pair<const std::string, std::string>> p) {
        kern::Einstellungen s = standard;
        for (const auto& [k, v] : p) s[k] = v;
        return s;
    };
    // The automatic rest date is arrival less 14 days: 1 June gives 18 May. A confirmation issued
    // on 25 May is past that, so arrival itself becomes the due date. In ab_rechnung mode 25 May
    // plus 14 days would be 8 June, which is capped at 1 June. A rest date entered in the booking
    // beats both and still counts on the issue date itself. Empty or fractional periods are read
    // as 14 days.
    const Fall faelle[] = {
        {"offer", "angebot", "2025-03-01", buchung("2025-06-01"), standard, "2025-03-15"},
        {"offer, setting emptied",
         "angebot",
         "2025-03-01",
         {},
         mit({{"angebot_gueltig_tage", ""}}),
         "2025-03-15"},
        {"offer, no whole number",
         "angebot",
         "2025-03-01",
         {},
         mit({{"angebot_gueltig_tage", "7,5"}}),
         "2025-03-15"},
        {"statement ignores due dates", "nebenkosten", "2025-03-01",
         buchung("2025-03-05", "2025-03-02"), mit({{"zahlungsziel_tage", "10"}}), "2025-03-11"},
        {"overall invoice", "gesamt", "2025-08-01", buchung("2025-07-01"), standard, "2025-08-15"},
        {"confirmation, automatic rest date", "rechnung", "2025-03-01", buchung("2025-06-01"),
         standard, "2025-05-18"},
        {"confirmation after the rest date", "rechnung", "2025-05-25", buchung("2025-06-01"),
         standard, "2025-06-01"},
        {"after invoice", "rechnung", "2025-03-01", buchung("2025-06-01"),
         mit({{"zahlungsziel_modus", "ab_rechnung"}}), "2025-03-15"},
        {"after invoice, capped at arrival", "rechnung", "2025-05-25", buchung("2025-06-01"),
         mit({{"zahlungsziel_modus", "ab_rechnung"}}), "2025-06-01"},
        {"own rest date wins over the mode", "rechnung", "2025-03-01",
         buchung("2025-06-01", "2025-04-20"), mit({{"zahlungsziel_modus", "ab_rechnung"}}),
         "2025-04-20"},
        {"own rest date on the issue date", "rechnung", "2025-03-01",
         buchung("2025-06-01", "2025-03-01"), standard, "2025-03-01"},
        {"booking gone", "rechnung", "2025-03-01", std::nullopt, standard, "2025-03-15"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(dokument_frist(f.art, tag(f.datum), f.b, f.s).iso(), f.frist);
    }
    // The arrival is not in ISO form, so no rest date can be worked out from it; this has to raise
    // an error and not fall back to a default.
    EXPECT_THROW(dokument_frist("rechnung", tag("2025-03-01"), buchung("01.06.2025"), standard),
                 Fehler);
}

TEST(AnzahlungAngebot, AmountAndDueDate) {
    const kern::Einstellungen s{{"anzahlung_frist_tage", "10"}};
    struct Fall {
        const char* name;
        std::optional<sql::Row> b;
        double betrag;
        const char* frist;  // "" for none
    };
    // A deposit of 0 and a null one both mean no deposit, and then there is no due date either.
    // Otherwise the date is the issue date plus 10 days, 1 March to 11 March, unless the booking
    // has its own.
    const Fall faelle[] = {
        {"no deposit", buchung("2025-06-01", "", 0), 0, ""},
        {"deposit empty", buchung("2025-06-01"), 0, ""},
        {"deposit by the setting", buchung("2025-06-01", "", 300), 300, "2025-03-11"},
        {"own due date", buchung("2025-06-01", "", 300, "2025-04-01"), 300, "2025-04-01"},
        {"booking gone", std::nullopt, 0, ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto a = anzahlung_angebot(tag("2025-03-01"), f.b, s);
        EXPECT_EQ(a.betrag, f.betrag);
        EXPECT_EQ(a.frist ? a.frist->iso() : "", f.frist);
    }
    // With no settings at all the period is 14 days, so 1 March becomes 15 March.
    EXPECT_EQ(anzahlung_angebot(tag("2025-03-01"), buchung("2025-06-01", "", 300), {}).frist->iso(),
              "2025-03-15");
}

}  // namespace
