/*
 * Supplies the built-in wording for mails, offers, confirmations, utility statements and final
 * invoices in three languages. Each row pairs a lookup key with its texts, and the rows are copied
 * into one map per language when a text is first looked up. From then on lookups go through those
 * maps, where a user's own text takes precedence and an empty translation gives way to German.
 * Names in braces are filled from the caller's values, so they form a contract between a row and
 * the code that asks for it.
 */
#include "language/texte_tabelle.hpp"

namespace i18n {

// key, German, Dutch, English
const std::vector<TextZeile>& text_tabelle() {
    // Columns are positional, so swapped texts compile and show the wrong language. Keep
    // placeholder names equal across a row: callers pass one set of values for all languages, and
    // a name missing from it makes formatting fail. Adjacent literals join without a blank, so a
    // piece must end in one where words meet. In l_steuer, {g}{zp}{rab} stand side by side;
    // fragments like zp_1 and kt_rab_p therefore start with a comma and blank. Go by the text, not
    // the key: "naechte" and "u_nacht" hold words for days.
    static const std::vector<TextZeile> z{
        // Document mails
        {"mail_gruss_an", "Guten Tag {name},", "Beste {name},", "Dear {name},"},
        {"mail_schluss", "Mit freundlichen Grüßen\n{vermieter}\n{kontakt}",
         "Met vriendelijke groet,\n{vermieter}\n{kontakt}",
         "Kind regards,\n{vermieter}\n{kontakt}"},
        {"mail_betreff_angebot", "Ihr Angebot {nummer} – {haus}, {anreise} – {abreise}",
         "Uw offerte {nummer} – {haus}, {anreise} – {abreise}",
         "Your quote {nummer} – {haus}, {anreise} – {abreise}"},
        {"mail_text_angebot",
         "vielen Dank für Ihre Anfrage. Anbei erhalten Sie unser Angebot {nummer} für Ihren "
         "Aufenthalt in "
         "der {haus} vom {anreise} bis {abreise}.\n\nWenn Sie buchen möchten, antworten Sie "
         "einfach auf "
         "diese E-Mail. Bei Fragen bin ich gern für Sie da.",
         "hartelijk dank voor uw aanvraag. In de bijlage vindt u onze offerte {nummer} voor uw "
         "verblijf in "
         "{haus} van {anreise} tot {abreise}.\n\nWilt u boeken? Beantwoord dan gewoon deze e-mail. "
         "Heeft u "
         "nog vragen, dan help ik u graag verder.",
         "thank you for your inquiry. Please find attached our quote {nummer} for your stay at "
         "{haus} from "
         "{anreise} to {abreise}.\n\nIf you would like to book, simply reply to this email. If you "
         "have "
         "any questions, I will be glad to help."},
        {"mail_betreff_rechnung",
         "Ihre Buchungsbestätigung {nummer} – {haus}, {anreise} – {abreise}",
         "Uw boekingsbevestiging {nummer} – {haus}, {anreise} – {abreise}",
         "Your booking confirmation {nummer} – {haus}, {anreise} – {abreise}"},
        {"mail_text_rechnung",
         "vielen Dank für Ihre Buchung! Anbei erhalten Sie die Buchungsbestätigung {nummer} für "
         "Ihren "
         "Aufenthalt in der {haus} vom {anreise} bis {abreise}.\n\nBitte überweisen Sie den Betrag "
         "bis zum "
         "{frist} auf das in der Buchungsbestätigung angegebene Konto. Vielen Dank!",
         "hartelijk dank voor uw boeking! In de bijlage vindt u de boekingsbevestiging {nummer} "
         "voor uw "
         "verblijf in {haus} van {anreise} tot {abreise}.\n\nWilt u het bedrag uiterlijk {frist} "
         "overmaken "
         "op de rekening die in de boekingsbevestiging staat vermeld? Hartelijk dank!",
         "thank you for your booking! Please find attached the booking confirmation {nummer} for "
         "your stay "
         "at {haus} from {anreise} to {abreise}.\n\nPlease transfer the amount by {frist} to the "
         "account "
         "given in the booking confirmation. Thank you!"},
        {"mail_betreff_nebenkosten", "Ihre Nebenkostenabrechnung {nummer} – {haus}",
         "Uw afrekening verbruikskosten {nummer} – {haus}",
         "Your utility statement {nummer} – {haus}"},
        {"mail_text_nebenkosten",
         "anbei erhalten Sie die Abrechnung der Strom- und Wasserkosten {nummer} für Ihren "
         "Aufenthalt in "
         "der {haus} vom {anreise} bis {abreise}. Den Verbrauch und den Ausgleich mit Ihrer "
         "Vorauszahlung "
         "finden Sie im Anhang.",
         "in de bijlage vindt u de afrekening van de stroom- en waterkosten {nummer} voor uw "
         "verblijf in "
         "{haus} van {anreise} tot {abreise}. Het verbruik en de verrekening met uw voorschot "
         "vindt u in de "
         "bijlage.",
         "please find attached the statement of electricity and water costs {nummer} for your stay "
         "at "
         "{haus} from {anreise} to {abreise}. The attachment shows your consumption and how it is "
         "settled "
         "against your prepayment."},
        {"mail_betreff_gesamt", "Ihre Gesamtrechnung {nummer} – {haus}",
         "Uw totaalfactuur {nummer} – {haus}", "Your final invoice {nummer} – {haus}"},
        {"mail_text_gesamt",
         "anbei erhalten Sie die Gesamtabrechnung {nummer} (Reisepreis und Nebenkosten) für Ihren "
         "Aufenthalt in der {haus} vom {anreise} bis {abreise}.\n\nVielen Dank für Ihren Besuch – "
         "wir "
         "würden uns freuen, Sie wieder begrüßen zu dürfen!",
         "in de bijlage vindt u de totaalafrekening {nummer} (reissom en verbruikskosten) voor uw "
         "verblijf "
         "in {haus} van {anreise} tot {abreise}.\n\nHartelijk dank voor uw bezoek – we zouden het "
         "fijn "
         "vinden u nog eens te mogen verwelkomen!",
         "please find attached the final invoice {nummer} (travel price and utilities) for your "
         "stay at "
         "{haus} from {anreise} to {abreise}.\n\nThank you for your visit – we would be delighted "
         "to "
         "welcome you again!"},
        // Titles and head labels
        {"angebot", "Angebot", "Offerte", "Quote"},
        {"rechnung", "Buchungsbestätigung", "Boekingsbevestiging", "Booking confirmation"},
        {"nebenkosten", "Nebenkostenabrechnung", "Afrekening verbruikskosten", "Utility statement"},
        {"gesamt", "Gesamtrechnung", "Totaalfactuur", "Final invoice"},
        {"nr", "Nr.", "nr.", "No."},
        {"datum", "Datum", "Datum", "Date"},
        {"aufenthalt", "Aufenthalt", "Verblijf", "Stay"},
        {"naechte", "Tage", "dagen", "days"},
        {"nacht_1", "Tag", "dag", "day"},
        {"erw", "Pers. über {alter}", "pers. ouder dan {alter}", "guests over {alter}"},
        {"kinder", "Kinder", "kinderen", "children"},
        {"kind_1", "Kind", "kind", "child"},
        // Openings and closing
        {"intro_angebot",
         "{anrede}\n\nvielen Dank für Ihre Anfrage. Gerne unterbreite ich Ihnen folgendes Angebot:",
         "{anrede}\n\nhartelijk dank voor uw aanvraag. Graag doe ik u de volgende offerte:",
         "{anrede}\n\nthank you for your inquiry. I am pleased to make you the following offer:"},
        {"intro_rechnung",
         "{anrede}\n\nvielen Dank für Ihre Buchung. Die Anzahlung in Höhe von {anzahlung} ist am "
         "{datum} "
         "eingegangen. Bitte teilen Sie mir nach der Buchung Ihrer Flüge Ihre Flugdaten mit.",
         "{anrede}\n\nhartelijk dank voor uw boeking. De aanbetaling van {anzahlung} is op {datum} "
         "ontvangen. Wilt u mij uw vluchtgegevens doorgeven zodra u uw vluchten heeft geboekt?",
         "{anrede}\n\nthank you for your booking. Your deposit of {anzahlung} was received on "
         "{datum}. "
         "Once you have booked your flights, please send me your flight details."},
        {"intro_rechnung_offen",
         "{anrede}\n\nvielen Dank für Ihre Buchung. Bitte teilen Sie mir nach der Buchung Ihrer "
         "Flüge Ihre "
         "Flugdaten mit.",
         "{anrede}\n\nhartelijk dank voor uw boeking. Wilt u mij uw vluchtgegevens doorgeven zodra "
         "u uw "
         "vluchten heeft geboekt?",
         "{anrede}\n\nthank you for your booking. Once you have booked your flights, please send "
         "me your "
         "flight details."},
        {"intro_nebenkosten", "Für Ihren Aufenthalt rechne ich die Verbrauchskosten wie folgt ab:",
         "Voor uw verblijf reken ik de verbruikskosten als volgt af:",
         "For your stay, I am charging the utility costs as follows:"},
        {"intro_gesamt",
         "Für Ihren Aufenthalt erhalten Sie hiermit die Gesamtabrechnung aus Reisepreis und "
         "Nebenkosten:",
         "Voor uw verblijf ontvangt u hierbij de totaalafrekening van reissom en verbruikskosten:",
         "For your stay, please find below the final invoice covering the travel price and "
         "utilities:"},
        {"dank_gesamt",
         "Vielen Dank für Ihren Aufenthalt in unserem Haus {haus}. Wir würden uns sehr freuen, Sie "
         "einmal "
         "wieder als unsere Gäste begrüßen zu dürfen.",
         "Hartelijk dank voor uw verblijf in ons huis {haus}. We zouden het erg fijn vinden u nog "
         "eens als "
         "onze gasten te mogen verwelkomen.",
         "Thank you for staying at our house {haus}. We would be delighted to welcome you as our "
         "guests "
         "again."},
        // Price table
        {"pos", "Pos.", "Pos.", "#"},
        {"beschreibung", "Beschreibung", "Omschrijving", "Description"},
        {"menge", "Menge", "Aantal", "Quantity"},
        {"einzelpreis", "Einzelpreis", "Prijs per eenheid", "Unit price"},
        {"betrag", "Betrag", "Bedrag", "Amount"},
        {"anzahlung_angebot", "Anzahlung zur Reservierung", "Aanbetaling ter reservering",
         "Deposit to secure the booking"},
        {"anzahlung_rechnung", "abzgl. geleistete Anzahlung", "min. betaalde aanbetaling",
         "less deposit paid"},
        {"zu_zahlen", "Zu zahlender Betrag", "Te betalen bedrag", "Amount due"},
        {"ust_enthalten", "Enthaltene Umsatzsteuer:", "Inbegrepen btw:", "VAT included:"},
        {"ust_auf", "auf", "over", "on"},
        {"netto", "netto", "excl. btw", "net"},
        {"keine_ust", "Es wird keine Umsatzsteuer berechnet.",
         "Er wordt geen btw in rekening gebracht.", "No VAT is charged."},
        // Deadline, payment, bank, closing
        {"gueltig_bis", "Dieses Angebot ist gültig bis {frist}.",
         "Deze offerte is geldig tot {frist}.", "This quote is valid until {frist}."},
        {"anzahlung_hinweis",
         "Bei Buchung wird eine Anzahlung in Höhe von {betrag} fällig, zahlbar bis zum "
         "{frist}.\nNach "
         "Zahlungseingang erhalten Sie eine Buchungsbestätigung.",
         "Bij boeking is een aanbetaling van {betrag} verschuldigd, te betalen uiterlijk "
         "{frist}.\nNa "
         "ontvangst van de betaling ontvangt u een boekingsbevestiging.",
         "A deposit of {betrag} is due on booking, payable by {frist}.\nOnce your payment has "
         "arrived, you "
         "will receive a booking confirmation."},
        {"bitte_ueberweisen",
         "Bitte überweisen Sie den Betrag bis zum {frist} auf folgendes Konto:",
         "Graag ontvang ik het bedrag uiterlijk {frist} op de volgende rekening:",
         "Please transfer the amount by {frist} to the following account:"},
        {"verwendungszweck", "Verwendungszweck", "Omschrijving", "Reference"},
        {"steuernr", "Steuernr.", "Fiscaal nr.", "Tax No."},
        {"gruss", "Mit freundlichen Grüßen", "Met vriendelijke groet", "Best regards,"},
        {"nk_voraus_hinweis",
         "Zusätzlich zum Mietpreis wird eine Nebenkosten-Vorauszahlung von {betrag} fällig. Sie "
         "wird nach "
         "Ihrer Abreise mit dem tatsächlichen Strom- und Wasserverbrauch verrechnet; ein Guthaben "
         "erhalten "
         "Sie zurück.",
         "Naast de huurprijs is een voorschot op de verbruikskosten van {betrag} verschuldigd. Dit "
         "wordt na "
         "uw vertrek verrekend met het werkelijke stroom- en waterverbruik; een eventueel tegoed "
         "krijgt u "
         "terug.",
         "In addition to the rent, a utility prepayment of {betrag} is due. After your departure "
         "it is "
         "settled against your actual electricity and water consumption; any credit will be "
         "refunded to "
         "you."},
        {"plus_nk_voraus",
         "zzgl. Nebenkosten-Vorauszahlung (wird nach Abreise mit Strom/Wasser verrechnet)",
         "plus voorschot verbruikskosten (wordt na vertrek verrekend met stroom/water)",
         "plus utility prepayment (settled against electricity/water after departure)"},
        {"gesamt_inkl_voraus", "Gesamtbetrag inkl. Vorauszahlung", "Totaalbedrag incl. voorschot",
         "Total incl. prepayment"},
        // Price lines and units
        {"l_uebernachtung", "Übernachtung {haus}, {von} – {bis}", "Verblijf {haus}, {von} – {bis}",
         "Stay at {haus}, {von} – {bis}"},
        {"u_nacht", "Tag", "dag", "day"},
        {"u_naechte", "Tage", "dagen", "days"},
        {"l_langzeit", "Langzeitmiete {haus}, {von} – {bis} (Tagespauschale)",
         "Langdurige huur {haus}, {von} – {bis} (dagtarief)",
         "Long-term rental {haus}, {von} – {bis} (daily rate)"},
        {"u_tag", "Tag", "dag", "day"},
        {"u_tage", "Tage", "dagen", "days"},
        {"l_pauschale", "Übernachtung {haus}, {von} – {bis} (Pauschalpreis)",
         "Verblijf {haus}, {von} – {bis} (vaste prijs)",
         "Stay at {haus}, {von} – {bis} (flat rate)"},
        {"u_pauschal", "pauschal", "vast bedrag", "flat rate"},
        {"l_zusatzperson", "Zuschlag weitere Person über {alter} Jahre ({anz} Pers.)",
         "Toeslag extra persoon ouder dan {alter} jaar ({anz} pers.)",
         "Extra guest over {alter} ({anz} pers.)"},
        {"u_pers_tag", "Pers./Tag", "pers./dag", "person/day"},
        {"menge_pers_tage", "{p} Pers. × {t} {tage}", "{p} pers. × {t} {tage}",
         "{p} pers. × {t} {tage}"},
        {"l_zusatzkind_1", "Kinderpreis (1 Kind bis {alter} Jahre)",
         "Kinderprijs (1 kind t/m {alter} jaar)", "Child rate (1 child up to age {alter})"},
        {"l_zusatzkind", "Kinderpreis ({anz} Kinder bis {alter} Jahre)",
         "Kinderprijs ({anz} kinderen t/m {alter} jaar)",
         "Child rate ({anz} children up to age {alter})"},
        {"l_reinigung", "Endreinigung", "Eindschoonmaak", "Final cleaning"},
        {"l_kurtaxe", "Kurtaxe / Ortstaxe (Erwachsene)", "Toeristenbelasting (volwassenen)",
         "Tourist tax (adults)"},
        {"u_pers_nacht", "Pers./Nacht", "pers./nacht", "person/night"},
        {"l_steuer", "Kurtaxe {p} % auf den Übernachtungspreis ({g}{zp}{rab})",
         "Toeristenbelasting {p} % over de verblijfsprijs ({g}{zp}{rab})",
         "Tourist tax {p} % of the accommodation price ({g}{zp}{rab})"},
        {"kt_pers_1", "{n} Person × {t} {tage}", "{n} persoon × {t} {tage}",
         "{n} person × {t} {tage}"},
        {"kt_pers_n", "{n} Personen × {t} {tage}", "{n} personen × {t} {tage}",
         "{n} persons × {t} {tage}"},
        {"zp_1", ", {n} Zusatzperson × {t} {tage}", ", {n} extra persoon × {t} {tage}",
         ", {n} extra guest × {t} {tage}"},
        {"zp_n", ", {n} Zusatzpersonen × {t} {tage}", ", {n} extra personen × {t} {tage}",
         ", {n} extra guests × {t} {tage}"},
        {"kt_rab_p", ", abzgl. {r} % Rabatt", ", min. {r} % korting", ", less {r} % discount"},
        {"kt_rab", ", abzgl. Rabatt", ", min. korting", ", less discount"},
        {"rabatt", "Rabatt", "Korting", "Discount"},
        {"zuschlag", "Zusatzleistung", "Extra dienst", "Additional service"},
        {"auf_uebernachtung", "auf die Übernachtung", "op het verblijf", "on the accommodation"},
        {"auf_ueb_zusatz", "auf Übernachtung und Zusatzperson", "op verblijf en extra persoon",
         "on accommodation and extra guest"},
        {"l_strom", "Stromverbrauch", "Stroomverbruik", "Electricity usage"},
        {"l_wasser", "Wasserverbrauch", "Waterverbruik", "Water usage"},
        {"zaehler", "Zählerstand", "meterstand", "meter reading"},
        {"abzgl_inkl", "abzgl. {menge} {einheit} inklusive", "min {menge} {einheit} inbegrepen",
         "less {menge} {einheit} included"},
        // Utility statement
        {"v_titel", "Ihr Verbrauch im Überblick", "Uw verbruik in één oogopslag",
         "Your consumption at a glance"},
        {"v_tag", "pro Tag ({g} Gäste)", "per dag ({g} gasten)", "per day ({g} guests)"},
        {"v_person", "pro Gast und Tag", "per gast per dag", "per guest per day"},
        {"v_schnitt", "Durchschnitt aller Gäste in {haus} (pro Gast und Tag)",
         "Gemiddelde van alle gasten in {haus} (per gast per dag)",
         "Average of all guests at {haus} (per guest per day)"},
        {"v_strom", "Strom", "Stroom", "Electricity"},
        {"v_wasser", "Wasser", "Water", "Water"},
        {"v_kosten", "Kosten", "Kosten", "Cost"},
        {"v_liter", "Liter", "Liter", "Liters"},
        {"v_hinweis_mehr", "Ihr Verbrauch lag {p} % über dem Durchschnitt.",
         "Uw verbruik lag {p} % boven het gemiddelde.",
         "Your consumption was {p} % above average."},
        {"v_hinweis_weniger",
         "Ihr Verbrauch lag {p} % unter dem Durchschnitt – vielen Dank für Ihren sparsamen Umgang!",
         "Uw verbruik lag {p} % onder het gemiddelde – hartelijk dank voor uw zuinige verbruik!",
         "Your consumption was {p} % below average – thank you for using energy and water so "
         "sparingly!"},
        {"v_hinweis_gleich", "Ihr Verbrauch entsprach etwa dem Durchschnitt.",
         "Uw verbruik kwam ongeveer overeen met het gemiddelde.",
         "Your consumption was about average."},
        {"v_vgl", "Pro Gast und Tag im Vergleich zum Durchschnitt – Strom: {s} · Wasser: {w}",
         "Per gast per dag vergeleken met het gemiddelde – stroom: {s} · water: {w}",
         "Per guest per day compared with the average – electricity: {s} · water: {w}"},
        {"v_ueber", "{p} % mehr", "{p} % meer", "{p} % more"},
        {"v_unter", "{p} % weniger", "{p} % minder", "{p} % less"},
        {"v_gleich", "wie der Durchschnitt", "gelijk aan het gemiddelde", "same as average"},
        {"nk_gesamt", "Nebenkosten gesamt", "Verbruikskosten totaal", "Total utility costs"},
        {"nk_voraus", "abzgl. Nebenkosten-Vorauszahlung", "min. voorschot verbruikskosten",
         "less utility prepayment"},
        {"nk_rueck", "Rückzahlung an Sie", "Terugbetaling aan u", "Refund to you"},
        {"nk_nach", "Nachzahlung", "Bijbetaling", "Additional payment"},
        {"nk_ausgeglichen", "Ausgeglichen – keine Zahlung offen", "Verrekend – geen betaling open",
         "Settled – nothing outstanding"},
        {"nk_rueck_text",
         "Den Betrag von {betrag} überweise ich Ihnen in den nächsten Tagen zurück. Bitte teilen "
         "Sie mir "
         "dafür Ihre Bankverbindung (IBAN) mit, falls noch nicht geschehen.",
         "Het bedrag van {betrag} maak ik de komende dagen aan u over. Wilt u mij daarvoor uw "
         "bankgegevens (IBAN) doorgeven, als u dat nog niet heeft gedaan?",
         "I will transfer the amount of {betrag} back to you within the next few days. If you have "
         "not "
         "done so yet, please let me know your bank details (IBAN)."},
        // Overall invoice
        {"g_reise", "Reisepreis", "Reissom", "Travel price"},
        {"g_nk", "Nebenkosten (Strom/Wasser)", "Verbruikskosten (stroom/water)",
         "Utilities (electricity/water)"},
        {"g_nk_fehlt", "Nebenkosten: Zählerstände noch nicht erfasst",
         "Verbruikskosten: meterstanden nog niet ingevoerd",
         "Utilities: meter readings not yet recorded"},
        {"g_gesamt", "Gesamtbetrag", "Totaalbedrag", "Total amount"},
        {"g_plus_voraus", "zzgl. Nebenkosten-Vorauszahlung", "plus voorschot verbruikskosten",
         "plus utility prepayment"},
        {"g_nk_abr", "Abrechnungsbetrag laut Nebenkostenabrechnung",
         "Bedrag volgens afrekening verbruikskosten", "Amount as per utility statement"},
        {"g_nk_nach", "Nachzahlung Nebenkosten", "Bijbetaling verbruikskosten",
         "Additional utility payment"},
        {"g_nk_erst", "Erstattung Nebenkosten", "Terugbetaling verbruikskosten", "Utility refund"},
        {"g_gesamtpreis", "Gesamtpreis", "Totaalprijs", "Total price"},
        {"zg_titel", "Zahlungen", "Betalingen", "Payments"},
        {"zg_ein", "Eingang", "Ontvangen", "Received"},
        {"zg_aus", "Ausgang", "Uitbetaald", "Paid out"},
        {"zg_voraus", "Nebenkosten-Vorauszahlung", "Voorschot verbruikskosten",
         "Utility prepayment"},
        {"zg_anz", "Anzahlung", "Aanbetaling", "Deposit"},
        {"zg_miete", "Reisepreis", "Reissom", "Travel price"},
        {"zg_teil", "Teilzahlung", "Deelbetaling", "Partial payment"},
        {"zg_summe", "Summe der Zahlungen", "Totaal betalingen", "Total payments"},
        {"abz_voraus", "abzgl. gezahlte Nebenkosten-Vorauszahlung",
         "min. betaald voorschot verbruikskosten", "less utility prepayment paid"},
        {"abz_anz_vom", "abzgl. Anzahlung vom {datum}", "min. aanbetaling van {datum}",
         "less deposit of {datum}"},
        {"abz_anz", "abzgl. Anzahlung", "min. aanbetaling", "less deposit"},
        {"abz_teil", "abzgl. Teilzahlung", "min. deelbetaling", "less partial payment"},
        {"abz_anzahlung", "abzgl. gezahlte Anzahlung", "min. betaalde aanbetaling",
         "less deposit paid"},
        {"abz_miete", "abzgl. gezahlter Reisepreis", "min. betaalde reissom",
         "less travel price paid"},
        {"bezahlt_am", "bezahlt am", "betaald op", "paid on"},
        {"g_offen", "Noch zu zahlen", "Nog te betalen", "Balance due"},
        {"g_guthaben", "Guthaben – Rückzahlung an Sie", "Tegoed – terugbetaling aan u",
         "Credit – refund to you"},
        {"g_ausgeglichen", "Vollständig bezahlt – vielen Dank!",
         "Volledig betaald – hartelijk dank!", "Paid in full – thank you!"},
    };
    // Returns a reference to the one vector, built on the first call and kept until the program
    // ends, so callers need no copy. Row order has no effect on lookups except for a repeated key,
    // where the earlier row wins. A new row needs a key of its own, and a renamed key must be
    // changed at its callers too: a key absent here and from the user's texts is printed itself
    // instead of a text.
    return z;
}

}  // namespace i18n
