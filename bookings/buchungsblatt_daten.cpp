/*
 * Gathers a booking's guest, house, price lines, payment terms, meter readings and documents into
 * one JSON object and turns it into a PDF. buchung_pdf loads the booking row, hands it to
 * buchungsblatt_daten and passes the result on to buchungsblatt::erstellen. The small helpers
 * before them turn stored codes and texts into what the sheet displays. The nk_modus setting runs
 * through the whole record: it changes the payment labels, the prepayment and whether a utility
 * settlement is included.
 */
#include "bookings/buchungsblatt_daten.hpp"

#include <string>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/hausfarben.hpp"
#include "core/kern.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "layout/buchungsblatt.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "lib/web/app.hpp"
#include "payments/betraege.hpp"
#include "payments/fristen.hpp"
#include "payments/geburtstage.hpp"
#include "pricing/nebenkosten.hpp"
#include "pricing/preise.hpp"

namespace buchungen {

using json = nlohmann::ordered_json;

// Shown when the PDF layout cannot be loaded; with the layout linked in it never is.
[[maybe_unused]] constexpr const char* PDF_FEHLT =
    "Für PDF-Dateien fehlt das Paket „{}“ – bitte einmal start.bat ausführen.";

namespace {

std::string eur(double x) {
    return i18n::eur(i18n::Wert(x));
}

// A status without an entry in kern::STATUS is shown as its raw code.
std::string status_text(const std::string& s) {
    const auto it = kern::STATUS.find(s);
    return it == kern::STATUS.end() ? s : it->second;
}

// An unknown kind passes through unchanged, so a new document kind still appears on the sheet,
// under its code.
std::string art_text(const std::string& art) {
    if (art == "angebot") return "Angebot";
    if (art == "rechnung") return "Buchungsbestätigung";
    if (art == "nebenkosten") return "Nebenkostenabrechnung";
    if (art == "gesamt") return "Gesamtrechnung";
    return art;
}

// An empty code counts as German; a code that sprachen_namen does not list gives an empty text.
// The parameter is a copy because the default is written into it.
std::string sprache_text(std::string code) {
    if (code.empty()) code = "de";
    for (const auto& [k, name] : i18n::sprachen_namen())
        if (k == code) return name;
    return "";
}

// Joins the lines of a text with a middle dot. "\r\n" counts as one break, so "A\r\nB" becomes "A
// · B", while a blank line between two others leaves two dots in a row.
std::string einzeilig(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' || s[i] == '\r') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += " · ";
        } else {
            out += s[i];
        }
    }
    return out;
}

// Keeps a NULL column as JSON null, so an absent value stays distinct from an empty text.
json wert(const sql::Value& v) {
    return v.is_null() ? json(nullptr) : v.to_json();
}

}  // namespace

// The row needs all columns of bookings, since the pricing and payment functions receive it whole.
// Its guest and house must exist, as both lookups are dereferenced at once.
json buchungsblatt_daten(const sql::Row& b) {
    const sql::Row g = *kern::q1("SELECT * FROM guests WHERE id=?", {b["guest_id"]});
    const sql::Row h = *kern::q1("SELECT * FROM houses WHERE id=?", {b["house_id"]});
    const kern::Einstellungen s = kern::get_settings();
    // The lines are built as for an offer, whatever documents the booking already has.
    const preise::Preiszeilen lines = preise::build_lines(b, h, s, "angebot");
    const preise::Summen tot = preise::totals(lines, preise::Zahl(0));
    const zahlungen::Termine fr = zahlungen::fristen(b, s);
    const double rest = zahlungen::offene_zahlungen(b, h, s).second;
    // An ISO date, so that it can be compared as text with the due dates below.
    const std::string heute = text::today().iso();
    const bool nk_modus = preise::nk_modus(s);

    json zahlungen = json::array();
    // Adds one payment. The prefix art selects both the deadline in fr and the paid column, so
    // "rest" reads "rest_bezahlt". An amount of zero or less is skipped unless a payment date is
    // recorded. A payment is overdue only when unpaid and due before today; one due today is not
    // yet overdue.
    const auto posten = [&](const char* art, const char* label, double betrag) {
        const std::string bezahlt = b[std::string(art) + "_bezahlt"].str();
        if (!(betrag > 0) && bezahlt.empty()) return;
        const zahlungen::Termin& t = fr[art];
        const std::string frist = t.first ? t.first->iso() : "";
        zahlungen.push_back({{"label", label},
                             {"betrag", betrag},
                             {"frist", t.first ? json(frist) : json(nullptr)},
                             {"auto", t.second},
                             {"bezahlt", wert(b[std::string(art) + "_bezahlt"])},
                             {"ueberfaellig", t.first && frist < heute && bezahlt.empty()}});
    };
    // In nk_modus the same two columns mean something else: the advance covers the utilities and
    // the rest is the rent.
    posten("anzahlung", nk_modus ? "Nebenkosten-Vorauszahlung" : "Anzahlung",
           b["anzahlung"].as_double());
    posten("rest", nk_modus ? "Miete" : "Restzahlung", rest);

    const preise::Nebenkosten u = preise::utility_calc(b);
    json zaehler = json::array();
    // z points to an optional reading: a meter without a result is left out, and the list stays
    // empty when neither has one.
    for (const auto& [z, name] : {std::pair{&u.strom, "Strom"}, std::pair{&u.wasser, "Wasser"}}) {
        if (!*z) continue;
        json r = preise::to_json(**z);
        r["name"] = name;
        zaehler.push_back(std::move(r));
    }
    const auto nk = nk_modus ? preise::nk_abrechnung(b, s, "de") : std::nullopt;

    std::string preisart;
    // A flat price for the stay wins over a daily flat rate, and that wins over the normal price
    // per day, so a booking with both flat values shows only the first.
    if (b["pauschale"].truthy()) {
        preisart = "Pauschalpreis für den Aufenthalt";
    } else if (b["tagespauschale"].truthy()) {
        preisart = "Langzeit-Tagespauschale " + eur(b["tagespauschale"].as_double()) + " pro Tag";
    } else {
        preisart = "Preis pro Tag " + eur(b["preis_nacht"].as_double()) + " (für " +
                   kern::einstellung(s, "personen_inklusive", "2") + " Personen)";
    }
    // The booked-on date goes before the creation time. Ten characters keep just the date of an
    // ISO timestamp: "2024-05-01 10:30" becomes "2024-05-01".
    std::string erstellt = b["gebucht_am"].str();
    if (erstellt.empty()) erstellt = b["erstellt"].str();
    erstellt = erstellt.substr(0, 10);

    json dokumente = json::array();
    for (const auto& d : kern::q(
             "SELECT art, nummer, datum FROM documents WHERE booking_id=? ORDER BY id", {b["id"]}))
        dokumente.push_back({{"art", art_text(d["art"].str())},
                             {"nummer", wert(d["nummer"])},
                             {"datum", wert(d["datum"])}});

    // The keys are the contract with the PDF layout, and ordered_json keeps them in this order.
    // The prepayment is 0 outside nk_modus, and the hint on missing readings is filled only while
    // zaehler is empty, which is why zaehler is copied here and not moved.
    return {{"id", b["id"].as_int()},
            {"haus", h["name"].str()},
            {"hausfarbe", kern::hausfarbe(h)},
            {"micazu", !b["micazu_uid"].str().empty()},
            {"status", status_text(b["status"].str())},
            {"vermieter", kern::einstellung(s, "vermieter_name")},
            {"vermieter_kontakt", einzeilig(kern::einstellung(s, "vermieter_kontakt"))},
            {"gast", g.to_json()},
            {"sprache", sprache_text(g["sprache"].str())},
            {"geburtstag", geburtstage::geb_anzeige(g["geburtstag"].str())},
            {"anreise", b["anreise"].str()},
            {"abreise", b["abreise"].str()},
            {"tage", i18n::nights(b)},
            {"erwachsene", b["erwachsene"].as_int()},
            {"flug_an", b["flug_an"].str()},
            {"zeit_an", b["zeit_an"].str()},
            {"flug_ab", b["flug_ab"].str()},
            {"zeit_ab", b["zeit_ab"].str()},
            {"kinder", b["kinder"].as_int()},
            {"checkin", kern::einstellung(s, "checkin_zeit")},
            {"checkout", kern::einstellung(s, "checkout_zeit")},
            {"preisart", preisart},
            {"erstellt", erstellt},
            {"lines", preise::to_json(lines)},
            {"tot", preise::to_json(tot)},
            {"vorauszahlung", nk_modus ? b["anzahlung"].as_double() : 0.0},
            {"zahlungen", std::move(zahlungen)},
            {"zaehler", zaehler},
            {"nk", nk ? preise::to_json(*nk) : json(nullptr)},
            {"nk_erledigt", wert(b["nk_erledigt"])},
            {"nk_hinweis",
             zaehler.empty() ? "Zählerstände bei Anreise und Abreise noch nicht erfasst." : ""},
            {"dokumente", std::move(dokumente)},
            {"notizen", wert(b["notizen"])}};
}

web::Response buchung_pdf(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) throw web::HttpError(404);
    std::string pdf = buchungsblatt::erstellen(buchungsblatt_daten(*b));
    const auto g = kern::q1("SELECT name FROM guests WHERE id=?", {(*b)["guest_id"]});
    static const text::Regex unerlaubt("[^\\w-]+");
    // Each run of characters other than word characters and hyphens becomes one underscore, and
    // underscores at the ends are cut. Booking 12 of "Anna Muster" gives "Buchung_12_Anna_Muster";
    // without a guest row it is "Buchung_12".
    std::string name = unerlaubt.sub(
        "Buchung_" + std::to_string(bid) + "_" + (g ? (*g)["name"].str() : std::string()), "_");
    const size_t a = name.find_first_not_of('_');
    const size_t e = name.find_last_not_of('_');
    name = a == std::string::npos ? "" : name.substr(a, e - a + 1);
    return web::bytes(std::move(pdf), "application/pdf", name + ".pdf",
                      r.args.get("download") == "1");
}

}  // namespace buchungen
