/*
 * Works out when a document's offer or payment term ends and which deposit an offer asks for, from
 * the issue date, the booking and the settings. The overloads taking a `documents` row parse its
 * date, fetch the booking and pass both to the overloads that do the calculation.
 */
#include "documents/fristen.hpp"

#include <algorithm>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "payments/fristen.hpp"

namespace dokumente {

namespace {

// `was` names the date in the error text, so the user can tell a bad document date from a bad
// arrival date.
text::Date datum_von(const sql::Value& v, std::string_view was) {
    const auto d = text::Date::parse_iso(v.str());
    if (!d) throw Fehler("Das Datum „" + v.str() + "“ (" + std::string(was) + ") ist ungültig.");
    return *d;
}

// A term setting that is no whole number counts as the default, so no page fails.
long tage(const kern::Einstellungen& s, std::string_view key) {
    return zahlungen::tage_einstellung(s, key, 14);
}

std::optional<sql::Row> buchung_von(const sql::Row& d) {
    return kern::q1("SELECT * FROM bookings WHERE id=?", {d["booking_id"]});
}

}  // namespace

text::Date dokument_frist(std::string_view art, const text::Date& datum,
                          const std::optional<sql::Row>& buchung, const kern::Einstellungen& s) {
    const bool zahlung = art == "rechnung" || art == "nebenkosten" || art == "gesamt";
    const text::Date ziel =
        datum.plus_days(tage(s, zahlung ? "zahlungsziel_tage" : "angebot_gueltig_tage"));
    // Only invoices look at the booking; other kinds, and invoices whose booking is gone, end with
    // the plain term.
    if (art != "rechnung" || !buchung) return ziel;

    const text::Date anreise = datum_von((*buchung)["anreise"], "Anreise");
    // an unreadable date on the booking counts as none, as in the payments list
    const std::optional<text::Date> rest_frist = zahlungen::gesetzte_frist(*buchung, "rest_frist");
    // A deadline set on the booking itself outranks this mode. Without one, the term counts from
    // the invoice date but ends on arrival at the latest.
    if (!rest_frist && kern::einstellung(s, "zahlungsziel_modus") == "ab_rechnung")
        return std::min(ziel, anreise);
    const text::Date rest =
        rest_frist ? *rest_frist : anreise.plus_days(-tage(s, "rest_frist_tage"));
    // A deadline before the issue date could not be met, so the plain term, capped at arrival,
    // replaces it. With both terms at 14 days and arrival on 20 June, the rest is due on 6 June:
    // an invoice of 1 June keeps that date, one of 10 June gets 20 June.
    return rest >= datum ? rest : std::min(ziel, anreise);
}

text::Date dokument_frist(const sql::Row& d, const kern::Einstellungen& s) {
    const std::string art = d["art"].str();
    return dokument_frist(art, datum_von(d["datum"], "Dokument"),
                          art == "rechnung" ? buchung_von(d) : std::nullopt, s);
}

Angebotsanzahlung anzahlung_angebot(const text::Date& datum, const std::optional<sql::Row>& buchung,
                                    const kern::Einstellungen& s) {
    if (!buchung) return {};
    const double betrag = (*buchung)["anzahlung"].as_double();
    if (!(betrag > 0)) return {};
    if (const auto frist = zahlungen::gesetzte_frist(*buchung, "anzahlung_frist"))
        return {betrag, *frist};
    return {betrag, datum.plus_days(tage(s, "anzahlung_frist_tage"))};
}

Angebotsanzahlung anzahlung_angebot(const sql::Row& d, const kern::Einstellungen& s) {
    return anzahlung_angebot(datum_von(d["datum"], "Dokument"), buchung_von(d), s);
}

}  // namespace dokumente
