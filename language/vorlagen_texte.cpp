/*
 * Holds the fixed wording of the guest messages in German, Dutch and English as one table that is
 * built on first use. Each language carries the same ten rows: six messages, the persons text and
 * three payment paragraphs. vorlagen.cpp copies the rows into an index by language and name, and
 * nachricht() fills the names in braces. Some of those values, such as {personen}, {anreise_lang}
 * and {zahlung_block}, are worked out there, while others such as {haus} or {bank} must come with
 * the caller's context.
 */
#include "language/vorlagen_texte.hpp"

namespace i18n {

// name, subject or first text, body or second text, pair?
const std::vector<VorlagenSprache>& vorlagen_texte() {
    // A new language needs all ten rows, because nachricht() uses "_personen" and the payment
    // paragraphs without testing for null. Keep the placeholder names identical across languages;
    // a name without a value makes the filling fail. Neighbouring string pieces are joined without
    // a space, so the space must stand inside one of them. Newlines around the payment paragraph
    // matter: "{gesamt}\n{zahlung_block}\n" plus a paragraph that starts and ends with "\n" gives
    // one blank line on either side. "_zahlung_nk" starts without one because nachricht() puts it
    // in front.
    static const std::vector<VorlagenSprache> v{
        {"de",
         {
             {"anfrage", "Ihre Anfrage für {haus}, {anreise} – {abreise}",
              "Guten Tag {name},\n\nvielen Dank für Ihre Anfrage! {haus} ist im gewünschten "
              "Zeitraum frei:\n\n"
              "Anreise: {anreise_lang} (ab {checkin} Uhr)\nAbreise: {abreise_lang} (bis {checkout} "
              "Uhr)\n"
              "{naechte} Tage, {personen}\n\nGesamtpreis: {gesamt}\n\nWenn Sie buchen möchten, "
              "antworten Sie "
              "einfach auf diese Nachricht. Ich sende Ihnen dann die Buchungsbestätigung.\n\nMit "
              "freundlichen "
              "Grüßen\n{vermieter}\n{kontakt}",
              true},
             {"bestaetigung", "Buchungsbestätigung {haus}, {anreise} – {abreise}",
              "Guten Tag {name},\n\nvielen Dank für Ihre Buchung! Hiermit bestätige ich Ihren "
              "Aufenthalt:\n\n"
              "Unterkunft: {haus}\nAnreise: {anreise_lang} (ab {checkin} Uhr)\nAbreise: "
              "{abreise_lang} (bis "
              "{checkout} Uhr)\n{naechte} Tage, {personen}\n\nGesamtpreis: "
              "{gesamt}\n{zahlung_block}\nEinige "
              "Tage vor Ihrer Anreise erhalten Sie von mir alle Informationen zur "
              "Schlüsselübergabe.\n\nIch "
              "freue mich auf Ihren Besuch!\n\nMit freundlichen Grüßen\n{vermieter}\n{kontakt}",
              true},
             {"zahlung", "Zahlungserinnerung – Ihr Aufenthalt in {haus}",
              "Guten Tag {name},\n\nich hoffe, es geht Ihnen gut. Für Ihren Aufenthalt in {haus} "
              "({anreise} – "
              "{abreise}) ist noch ein Betrag von {offen} offen.\n\nBitte überweisen Sie den "
              "Betrag bis zum "
              "{frist} auf folgendes Konto:\n{bank}\nVerwendungszweck: Buchung "
              "{buchungsnr}\n\nFalls Sie "
              "bereits bezahlt haben, betrachten Sie diese Nachricht bitte als "
              "gegenstandslos.\n\nMit "
              "freundlichen Grüßen\n{vermieter}",
              true},
             {"anreise", "Ihre Anreise am {anreise} – Informationen zu {haus}",
              "Guten Tag {name},\n\nbald ist es so weit! Hier die wichtigsten Informationen zu "
              "Ihrer "
              "Anreise:\n\nAnreise: {anreise_lang}, ab {checkin} Uhr\nAbreise: {abreise_lang}, bis "
              "{checkout} "
              "Uhr\n\n{anreise_info}\n\nBei Fragen erreichen Sie mich jederzeit: {kontakt}\n\nIch "
              "wünsche Ihnen "
              "eine gute Reise!\n\nMit freundlichen Grüßen\n{vermieter}",
              true},
             {"danke", "Vielen Dank für Ihren Aufenthalt in {haus}",
              "Guten Tag {name},\n\nvielen Dank, dass Sie bei uns zu Gast waren! Ich hoffe, Sie "
              "hatten eine "
              "wunderschöne Zeit in {haus} und sind gut nach Hause gekommen.\n\nÜber eine kurze "
              "Bewertung "
              "würde ich mich sehr freuen – sie hilft anderen Gästen bei der Entscheidung.\n\nSie "
              "sind "
              "jederzeit wieder herzlich willkommen!\n\nMit freundlichen Grüßen\n{vermieter}",
              true},
             {"geburtstag", "Herzlichen Glückwunsch zum Geburtstag!",
              "Hallo {name},\n\nzu Ihrem Geburtstag gratuliere ich Ihnen ganz herzlich! Ich "
              "wünsche Ihnen "
              "einen wunderschönen Tag, Gesundheit und viel Freude im neuen Lebensjahr.\n\nIch "
              "würde mich sehr "
              "freuen, Sie bald wieder bei uns begrüßen zu dürfen.\n\nHerzliche Grüße\n{vermieter}",
              true},
             {"_personen", "{erw} Erwachsene", "{erw} Erwachsene, {kinder_txt}", true},
             {"_zahlung_offen", "",
              "\nBitte überweisen Sie die Anzahlung von {anzahlung} bis zum {frist_anzahlung} und "
              "den "
              "Restbetrag von {rest} bis zum {frist_rest} auf folgendes "
              "Konto:\n{bank}\nVerwendungszweck: "
              "Buchung {buchungsnr}\n",
              false},
             {"_zahlung_voll", "",
              "\nBitte überweisen Sie den Betrag bis zum {frist} auf folgendes Konto:\n{bank}\n"
              "Verwendungszweck: Buchung {buchungsnr}\n",
              false},
             {"_zahlung_nk", "",
              "Nebenkosten-Vorauszahlung: {anzahlung} (zusätzlich zur Miete, wird nach Abreise mit "
              "Strom und "
              "Wasser verrechnet)\n\nBitte überweisen Sie die Vorauszahlung von {anzahlung} bis "
              "zum "
              "{frist_anzahlung} und die Miete von {gesamt} bis zum {frist_rest} auf folgendes "
              "Konto:\n{bank}\n"
              "Verwendungszweck: Buchung {buchungsnr}\n",
              false},
         }},
        {"nl",
         {
             {"anfrage", "Uw aanvraag voor {haus}, {anreise} – {abreise}",
              "Beste {name},\n\nhartelijk dank voor uw aanvraag! {haus} is in de gewenste periode "
              "beschikbaar:\n\nAankomst: {anreise_lang} (vanaf {checkin} uur)\nVertrek: "
              "{abreise_lang} "
              "(uiterlijk {checkout} uur)\n{naechte} dagen, {personen}\n\nTotaalprijs: "
              "{gesamt}\n\nWilt u "
              "boeken? Beantwoord dan gewoon dit bericht. Ik stuur u daarna de "
              "boekingsbevestiging.\n\nMet "
              "vriendelijke groet,\n{vermieter}\n{kontakt}",
              true},
             {"bestaetigung", "Boekingsbevestiging {haus}, {anreise} – {abreise}",
              "Beste {name},\n\nhartelijk dank voor uw boeking! Hierbij bevestig ik uw "
              "verblijf:\n\n"
              "Accommodatie: {haus}\nAankomst: {anreise_lang} (vanaf {checkin} uur)\nVertrek: "
              "{abreise_lang} "
              "(uiterlijk {checkout} uur)\n{naechte} dagen, {personen}\n\nTotaalprijs: {gesamt}\n"
              "{zahlung_block}\nEnkele dagen voor uw aankomst stuur ik u alle informatie over de "
              "sleuteloverdracht.\n\nIk verheug me op uw komst!\n\nMet vriendelijke "
              "groet,\n{vermieter}\n"
              "{kontakt}",
              true},
             {"zahlung", "Betalingsherinnering – uw verblijf in {haus}",
              "Beste {name},\n\nik hoop dat het goed met u gaat. Voor uw verblijf in {haus} "
              "({anreise} – "
              "{abreise}) staat nog een bedrag van {offen} open.\n\nGraag ontvang ik het bedrag "
              "uiterlijk "
              "{frist} op de volgende rekening:\n{bank}\nOmschrijving: boeking "
              "{buchungsnr}\n\nHeeft u "
              "inmiddels al betaald? Dan kunt u dit bericht als niet verzonden beschouwen.\n\nMet "
              "vriendelijke "
              "groet,\n{vermieter}",
              true},
             {"anreise", "Uw aankomst op {anreise} – informatie over {haus}",
              "Beste {name},\n\nbinnenkort is het zover! Hier vindt u de belangrijkste informatie "
              "over uw "
              "aankomst:\n\nAankomst: {anreise_lang}, vanaf {checkin} uur\nVertrek: "
              "{abreise_lang}, uiterlijk "
              "{checkout} uur\n\n{anreise_info}\n\nHeeft u vragen? U kunt mij altijd bereiken: "
              "{kontakt}\n\nIk "
              "wens u een goede reis!\n\nMet vriendelijke groet,\n{vermieter}",
              true},
             {"danke", "Hartelijk dank voor uw verblijf in {haus}",
              "Beste {name},\n\nhartelijk dank dat u bij ons te gast was! Ik hoop dat u een "
              "heerlijke tijd in "
              "{haus} heeft gehad en weer goed thuis bent gekomen.\n\nIk zou een korte beoordeling "
              "erg op prijs "
              "stellen – daarmee helpt u andere gasten bij hun keuze.\n\nU bent altijd weer van "
              "harte "
              "welkom!\n\nMet vriendelijke groet,\n{vermieter}",
              true},
             {"geburtstag", "Hartelijk gefeliciteerd met uw verjaardag!",
              "Beste {name},\n\nvan harte gefeliciteerd met uw verjaardag! Ik wens u een prachtige "
              "dag, een "
              "goede gezondheid en veel geluk in het nieuwe levensjaar.\n\nIk zou het erg leuk "
              "vinden u "
              "binnenkort weer bij ons te mogen verwelkomen.\n\nHartelijke groet,\n{vermieter}",
              true},
             {"_personen", "{erw} volwassenen", "{erw} volwassenen, {kinder_txt}", true},
             {"_zahlung_offen", "",
              "\nGraag ontvang ik de aanbetaling van {anzahlung} uiterlijk {frist_anzahlung} en "
              "het restbedrag "
              "van {rest} uiterlijk {frist_rest} op de volgende rekening:\n{bank}\nOmschrijving: "
              "boeking "
              "{buchungsnr}\n",
              false},
             {"_zahlung_voll", "",
              "\nGraag ontvang ik het bedrag uiterlijk {frist} op de volgende rekening:\n{bank}\n"
              "Omschrijving: boeking {buchungsnr}\n",
              false},
             {"_zahlung_nk", "",
              "Voorschot verbruikskosten: {anzahlung} (naast de huur, wordt na vertrek verrekend "
              "met stroom en "
              "water)\n\nGraag ontvang ik het voorschot van {anzahlung} uiterlijk "
              "{frist_anzahlung} en de huur "
              "van {gesamt} uiterlijk {frist_rest} op de volgende rekening:\n{bank}\nOmschrijving: "
              "boeking "
              "{buchungsnr}\n",
              false},
         }},
        {"en",
         {
             {"anfrage", "Your inquiry for {haus}, {anreise} – {abreise}",
              "Dear {name},\n\nthank you for your inquiry! {haus} is available for the dates you "
              "requested:\n\nCheck-in: {anreise_lang} (from {checkin})\nCheck-out: {abreise_lang} "
              "(by "
              "{checkout})\n{naechte} days, {personen}\n\nTotal price: {gesamt}\n\nIf you would "
              "like to book, "
              "simply reply to this message and I will send you the booking confirmation.\n\nBest "
              "regards,\n{vermieter}\n{kontakt}",
              true},
             {"bestaetigung", "Booking confirmation – {haus}, {anreise} – {abreise}",
              "Dear {name},\n\nthank you for your booking! I am pleased to confirm your stay:\n\n"
              "Accommodation: {haus}\nCheck-in: {anreise_lang} (from {checkin})\nCheck-out: "
              "{abreise_lang} (by "
              "{checkout})\n{naechte} days, {personen}\n\nTotal price: "
              "{gesamt}\n{zahlung_block}\nA few days "
              "before your arrival I will send you everything you need to know about the key "
              "handover.\n\nI "
              "look forward to welcoming you!\n\nBest regards,\n{vermieter}\n{kontakt}",
              true},
             {"zahlung", "Payment reminder – your stay at {haus}",
              "Dear {name},\n\nI hope you are well. For your stay at {haus} ({anreise} – "
              "{abreise}), an "
              "amount of {offen} is still outstanding.\n\nPlease transfer the amount by {frist} to "
              "the "
              "following account:\n{bank}\nReference: Booking {buchungsnr}\n\nIf you have already "
              "paid, "
              "please disregard this message.\n\nBest regards,\n{vermieter}",
              true},
             {"anreise", "Your arrival on {anreise} – information about {haus}",
              "Dear {name},\n\nyour stay is just around the corner! Here is the most important "
              "information "
              "for your arrival:\n\nCheck-in: {anreise_lang}, from {checkin}\nCheck-out: "
              "{abreise_lang}, by "
              "{checkout}\n\n{anreise_info}\n\nIf you have any questions, you can reach me at any "
              "time: "
              "{kontakt}\n\nHave a safe journey!\n\nBest regards,\n{vermieter}",
              true},
             {"danke", "Thank you for staying at {haus}",
              "Dear {name},\n\nthank you for staying with us! I hope you had a wonderful time at "
              "{haus} and "
              "arrived home safely.\n\nI would be very grateful for a short review – it helps "
              "other guests "
              "make their decision.\n\nYou are always welcome back!\n\nBest regards,\n{vermieter}",
              true},
             {"geburtstag", "Happy Birthday!",
              "Dear {name},\n\nhappy birthday! I wish you a wonderful day, good health and much "
              "joy in the "
              "year ahead.\n\nI would be delighted to welcome you back soon.\n\nWarm "
              "regards,\n{vermieter}",
              true},
             {"_personen", "{erw} adults", "{erw} adults, {kinder_txt}", true},
             {"_zahlung_offen", "",
              "\nPlease transfer the deposit of {anzahlung} by {frist_anzahlung} and the remaining "
              "balance "
              "of {rest} by {frist_rest} to the following account:\n{bank}\nReference: Booking "
              "{buchungsnr}\n",
              false},
             {"_zahlung_voll", "",
              "\nPlease transfer the amount by {frist} to the following "
              "account:\n{bank}\nReference: Booking "
              "{buchungsnr}\n",
              false},
             {"_zahlung_nk", "",
              "Utility prepayment: {anzahlung} (in addition to the rent, settled against "
              "electricity and "
              "water after departure)\n\nPlease transfer the prepayment of {anzahlung} by "
              "{frist_anzahlung} "
              "and the rent of {gesamt} by {frist_rest} to the following "
              "account:\n{bank}\nReference: Booking "
              "{buchungsnr}\n",
              false},
         }},
    };
    // Callers share this one constant table. The language order matters, because
    // vorlagen_schluessel() takes its names and their order from the first entry, so the table
    // must not be empty. The row order has no effect on vorlage(), which goes through the sorted
    // index. That index is a copy made on its first use. The language codes must equal what norm()
    // returns, otherwise the lookup finds nothing.
    return v;
}

}  // namespace i18n
