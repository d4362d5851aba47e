/*
 * Builds the mail proposal for a stored document, shows it as a form and, on POST, sends it with
 * the PDF and optionally the terms. A request first loads the document and its booking, then the
 * state of the mail account, then the proposal; the form is drawn from these, and input that fails
 * a check comes back in the same form. Records are written only after sending has succeeded, in
 * one transaction on the document, the booking and, where its address is empty, the guest. The
 * shortcut from a booking creates or refreshes the document and then redirects to this form.
 */
#include "documents/dokument_mail.hpp"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "core/transaktion.hpp"
#include "documents/agb.hpp"
#include "documents/ausstellen.hpp"
#include "documents/dokumente.hpp"
#include "documents/fristen.hpp"
#include "documents/gast_anzeige.hpp"
#include "documents/pdf_ausgabe.hpp"
#include "documents/schnappschuss.hpp"
#include "language/format.hpp"
#include "language/texte.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/text/date.hpp"
#include "lib/text/regex.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "mail/gast_mail.hpp"
#include "mail/versand.hpp"

namespace dokumente {

namespace {

using ojson = nlohmann::ordered_json;

// Turns a multi-line contact into one line: "A\r\nB" and "A\nB" both give "A · B". A carriage
// return with no newline after it is kept.
std::string kontakt_zeile(const std::string& k) {
    std::string r;
    for (size_t i = 0; i < k.size(); ++i) {
        if (k[i] == '\r' && i + 1 < k.size() && k[i + 1] == '\n') continue;  // a form's CRLF
        if (k[i] == '\n')
            r += " · ";
        else
            r += k[i];
    }
    return r;
}

// A missing key, a null or a value of another type gives an empty string, so a snapshot lacking
// the field does not throw here.
std::string text_aus(const ojson& x, const char* key) {
    const auto it = x.find(key);
    return it != x.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Items compared as they stand, without trimming.
bool in_liste(const std::string& liste, const std::string& art) {
    // Walks the comma pieces. For "rechnung,gesamt" the first comma is at 8, so "rechnung" is
    // compared and the search goes on at 9; there no comma is left and the rest, "gesamt", is the
    // last piece. In "rechnung, gesamt" the second piece is " gesamt" and does not match "gesamt".
    for (size_t a = 0;;) {
        const size_t k = liste.find(',', a);
        if (liste.substr(a, k == std::string::npos ? std::string::npos : k - a) == art) return true;
        if (k == std::string::npos) return false;
        a = k + 1;
    }
}

// Pads hours and minutes to two digits: 7 gives "07".
std::string zwei(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// The account as the page shows it; an unusable setting leaves the text fields without ports.
struct Kontostand {
    // Empty when the settings could not be read as an account; dokument_mail tests this before it
    // sends anything.
    std::optional<gast_mail::Konto> konto;
    ojson k;
    bool bereit = false;
    std::string fehler;
};

// Never lets the first failure out: the message is kept in `fehler`, so the form can still be
// shown with the reason in it.
Kontostand kontostand(const kern::Einstellungen& s) {
    Kontostand st;
    try {
        st.konto = gast_mail::konfig(s);
        st.bereit = gast_mail::bereit(s);
        st.k = gast_mail::vorlage_json(*st.konto);
        // Only whether a password is set goes to the template, not the password.
        st.k["passwort"] = !st.konto->passwort.empty();
    } catch (const std::exception& e) {
        // The account may already be filled when a later call in the try throws; clearing it keeps
        // "has an account" and "has an error" from both being true.
        st.konto.reset();
        st.fehler = e.what();
        // A second reading on a copy without the two ports and the password, so that the remaining
        // text fields can still be shown. The caller's settings stay unchanged.
        kern::Einstellungen ohne = s;
        for (const char* key : {"gast_smtp_port", "gast_imap_port", "gast_passwort"})
            ohne.erase(key);
        st.k = gast_mail::vorlage_json(gast_mail::konfig(ohne));
        st.k.erase("smtp_port");
        st.k.erase("imap_port");
        // Asked of `s`, because the key was erased from `ohne`.
        st.k["passwort"] = !kern::einstellung(s, "gast_passwort").empty();
    }
    return st;
}

// Also demands the booking, since the proposal throws when it is gone; a document without one is
// answered with 404 before that point.
sql::Row dokument_oder_404(const web::Request& r) {
    const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {r.view_int("did")});
    if (!d) throw web::HttpError(404);
    if (!kern::q1("SELECT id FROM bookings WHERE id=?", {(*d)["booking_id"]}))
        throw web::HttpError(404);
    return *d;
}

web::Response formular(const web::Request& r, const sql::Row& d, const ojson& e,
                       const Kontostand& st) {
    // Parses without exceptions: broken JSON gives a discarded value, which is not an object, and
    // the PDF name is then built with an empty guest name.
    const ojson x = ojson::parse(d["daten"].str(), nullptr, false);
    std::string gast;
    if (x.is_object())
        if (const auto g = x.find("gast"); g != x.end() && g->is_object())
            gast = text_aus(*g, "name");
    const std::string lang = e.value("sprache", "de");
    jinja::Context c{
        {"d", d.to_json()},
        {"e", e},
        {"cc", ""},
        {"k", st.k},
        {"bereit", st.bereit},
        {"k_fehler", st.fehler},
        {"pdf_name", pdf_dateiname(i18n::t(lang, d["art"].str()), d["nummer"].str(), gast)},
        {"einstellungen_da", r.app && r.app->is_bound("einstellungen")}};
    return web::render_template("dokument_mail.html", c);
}

// The proposal with what was posted: the recipient field and the fields that came.
ojson mit_eingaben(ojson e, const web::Request& r, const std::string& an) {
    // Keeps what the user typed when the form is shown again. A field that was posted empty stays
    // empty, while one that was not posted at all is removed, so the template does not see the
    // proposal's text as if it had been entered.
    e["an"] = an;
    for (const char* f : {"betreff", "text"}) {
        if (r.form.contains(f))
            e[f] = r.form.get(f);
        else
            e.erase(f);
    }
    return e;
}

// What the sending steps leave behind for the records and the closing message. An empty `ordner`
// means that no copy was filed.
struct Versand {
    std::string ordner;
    bool mit_agb = false;
    gast_mail::Zustellung zustellung;
};

// The proposal for document row `d`. Throws Fehler when its booking is gone.
MailEntwurf dokument_mail_entwurf(const sql::Row& d) {
    const kern::Einstellungen s = kern::get_settings();
    // This parse throws on broken JSON, unlike the one in formular; dokument_mail calls
    // gespeicherte_daten first and leaves when it yields nothing.
    const ojson x = ojson::parse(d["daten"].str());
    MailEntwurf e;
    e.sprache = sprache_von(x);
    const std::string& L = e.sprache;
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {d["booking_id"]});
    if (!b) throw Fehler("Die Buchung des Dokuments gibt es nicht mehr.");
    e.buchung = *b;
    // A missing guest is no error: the row stays empty, and the later update of the guest's
    // address is skipped because it has no "id".
    if (const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {(*b)["guest_id"]})) e.gast = *g;
    e.an = text::stripped(e.gast["email"].str());

    // One set of values serves the subject, greeting, body and closing. Dates are formatted in the
    // document's language, and a date missing from the snapshot is passed on as null.
    const ojson werte = {
        {"nummer", d["nummer"].str()},
        {"haus", text_aus(x, "haus")},
        {"anreise", i18n::fmt_date(i18n::Wert(x.value("anreise", ojson())), L)},
        {"abreise", i18n::fmt_date(i18n::Wert(x.value("abreise", ojson())), L)},
        {"frist", i18n::fmt_date(dokument_frist(d, s), L)},
        {"name", gast_anzeige(e.gast["name"].str())},
        {"vermieter", kern::einstellung(s, "vermieter_name")},
        {"kontakt", kontakt_zeile(kern::einstellung(s, "vermieter_kontakt"))},
    };
    const std::string art = d["art"].str();
    // The text keys are built from the kind, so "rechnung" looks up "mail_betreff_rechnung" and
    // "mail_text_rechnung". A new kind needs both texts.
    e.betreff = i18n::t(L, "mail_betreff_" + art, werte);
    e.text = i18n::t(L, "mail_gruss_an", werte) + "\n\n" + i18n::t(L, "mail_text_" + art, werte) +
             "\n\n" + i18n::t(L, "mail_schluss", werte);

    if (const auto agb = agb_datei(L)) {
        e.agb_name = agb->second;
        // The language is read from the file name, as it can differ from the document's: if
        // "AGB_nl.pdf" is missing, agb_datei gives "AGB_de.pdf", and the two characters from
        // position 4 are "de". This relies on the names agb_datei builds.
        const std::string datei = agb->first.filename().string();
        e.agb_sprache = datei.size() >= 6 ? datei.substr(4, 2) : "de";
    }
    e.agb_vorgabe = in_liste(kern::einstellung(s, "agb_anhaengen", "rechnung"), art);
    return e;
}

}  // namespace

ojson als_json(const MailEntwurf& e) {
    ojson j = {
        {"an", e.an},           {"betreff", e.betreff},     {"text", e.text},
        {"sprache", e.sprache}, {"gast", e.gast.to_json()}, {"buchung", e.buchung.to_json()}};
    // Both terms keys are left out when no file was found, which lets the template tell this from
    // an empty name.
    if (e.agb_name) j["agb_name"] = *e.agb_name;
    if (e.agb_sprache) j["agb_sprache"] = *e.agb_sprache;
    j["agb_vorgabe"] = e.agb_vorgabe;
    return j;
}

namespace {

// True when the first comma piece of `an`, stripped, is one plain address.
bool empfaenger_gueltig(const std::string& an) {
    static const text::Regex ADRESSE(R"([^@\s,;]+@[^@\s,;]+\.[^@\s,;]+)");
    return ADRESSE.fullmatch(text::strip(std::string_view(an).substr(0, an.find(',')))).has_value();
}

}  // namespace

std::string zeile_anhaengen(const std::string& alt, const std::string& zeile) {
    // Stripping also removes the newline put in front when `alt` is empty, so the first entry does
    // not begin with a blank line.
    return text::stripped(alt + "\n" + zeile);
}

web::Response dokument_mail(web::Request& r) {
    const sql::Row d = dokument_oder_404(r);
    // nothing to attach until the document is refreshed
    if (!gespeicherte_daten(d)) return zur_dokumentseite(d);
    const kern::Einstellungen s = kern::get_settings();
    const Kontostand st = kontostand(s);
    const MailEntwurf entwurf = dokument_mail_entwurf(d);
    const ojson e = als_json(entwurf);
    // Every method other than POST only shows the proposal; nothing below this line runs for it.
    if (r.method != "POST") return formular(r, d, e, st);

    const std::string an(text::stripped(r.form.get("an")));
    // Checked before the address, because the code below dereferences the account.
    if (!st.konto) {
        kern::flash("Das Mail-Konto für Gäste ist fehlerhaft eingestellt (" + st.fehler +
                        "). Bitte unter Einstellungen → „E-Mail-Versand an Gäste“ prüfen.",
                    "err");
        return formular(r, d, mit_eingaben(e, r, an), st);
    }
    if (!empfaenger_gueltig(an)) {
        kern::flash("Bitte eine gültige Empfänger-Adresse eingeben.", "err");
        return formular(r, d, mit_eingaben(e, r, an), st);
    }

    // Declared outside the try because the records and the message after it still need the result.
    Versand v;
    try {
        std::vector<gast_mail::Anhang> anhaenge;
        {
            auto [pdf, name] = dokument_pdf_bytes(d);
            anhaenge.emplace_back(std::move(name), std::move(pdf));
        }
        // The terms go along only if the box was ticked, a file is found and it can be read.
        // Otherwise the mail goes without them, `mit_agb` stays false and the closing message does
        // not mention them.
        if (!r.form.get("agb").empty())
            if (const auto agb = agb_datei(entwurf.sprache))
                if (auto bytes = platform::read_file(agb->first)) {
                    anhaenge.emplace_back(agb->second, std::move(*bytes));
                    v.mit_agb = true;
                }
        // A subject or text left empty falls back to the proposal.
        const std::string betreff =
            r.form.get("betreff").empty() ? entwurf.betreff : r.form.get("betreff");
        const std::string text = r.form.get("text").empty() ? entwurf.text : r.form.get("text");
        const mailer::Message msg =
            gast_mail::nachricht(*st.konto, an, "", betreff, text, anhaenge);
        // An exception from here leads back to the form before any record is written. The copy is
        // filed after sending, from the same message.
        v.zustellung = gast_mail::senden(*st.konto, msg);
        v.ordner = gast_mail::ablegen(*st.konto, msg).value_or("");
    } catch (const web::HttpError&) {
        // Must stand before the general handler, which would otherwise turn an HTTP status into a
        // flash message if the type derives from std::exception.
        throw;
    } catch (const std::exception& ex) {
        kern::flash(ex.what(), "err");
        return formular(r, d, mit_eingaben(e, r, an), st);
    }

    // The mail has left: the three records, each read afresh so two mails at once both count.
    // They name only the addresses the server took.
    const std::string erreicht = versand::erreicht(an, v.zustellung);
    const std::string art = d["art"].str();
    const std::string titel = i18n::t("de", art);
    const text::DateTime jetzt = text::local_now();
    const int64_t bid = entwurf.buchung["id"].as_int();
    kern::transaktion([&](sql::Connection& con) {
        // q1 and ex take no connection argument; this binding puts them on the transaction's
        // connection, so it must live until the lambda ends.
        const kern::Bindung bindung(con);
        // A document deleted while the mail was being sent is passed over, and the booking's note
        // is still written.
        if (const auto neu = kern::q1("SELECT versendet FROM documents WHERE id=?", {d["id"]}))
            kern::ex("UPDATE documents SET versendet=? WHERE id=?",
                     {zeile_anhaengen((*neu)["versendet"].str(),
                                      i18n::fmt_date(jetzt.date) + " " + zwei(jetzt.hh) + ":" +
                                          zwei(jetzt.mm) + " an " + erreicht),
                      d["id"]});
        if (const auto b = kern::q1("SELECT notizen FROM bookings WHERE id=?", {bid}))
            kern::ex("UPDATE bookings SET notizen=? WHERE id=?",
                     {zeile_anhaengen((*b)["notizen"].str(), i18n::fmt_date(jetzt.date) + ": " +
                                                                 titel + " " + d["nummer"].str() +
                                                                 " per E-Mail an " + erreicht +
                                                                 " gesendet."),
                      bid});
        // With several recipients it is unclear which address is the guest's, so only a single one
        // is stored. The WHERE clause treats NULL like an empty address and leaves an existing one
        // alone.
        if (an.find(',') == std::string::npos && entwurf.gast.has("id"))
            kern::ex("UPDATE guests SET email=? WHERE id=? AND COALESCE(email,'')=''",
                     {an, entwurf.gast["id"]});
    });

    std::string meldung = titel + " " + d["nummer"].str() + (v.mit_agb ? " mit AGB" : "") + " an " +
                          erreicht + " gesendet.";
    meldung += v.ordner.empty() ? " (Kopie im Gesendet-Ordner konnte nicht abgelegt werden.)"
                                : " Kopie im Ordner „" + v.ordner + "“ abgelegt.";
    kern::flash(versand::mit_abgelehnten(std::move(meldung), v.zustellung), "ok");
    return web::redirect(
        web::url_for("buchung", {{"bid", std::to_string(bid)}, {"_anchor", "dokumente"}}));
}

// Kind and booking are checked first, so that an empty result further down can be reported as
// missing meter readings.
web::Response dokument_mail_aus_buchung(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const std::string art = r.view_str("art");
    if (!ist_art(art)) throw web::HttpError(404);
    if (!kern::q1("SELECT id FROM bookings WHERE id=?", {bid})) throw web::HttpError(404);
    // A "sprache" in the query wins over the form even when it is empty; sprache_fuer then takes
    // the guest's language.
    const std::string lang =
        r.args.contains("sprache") ? r.args.get("sprache") : r.form.get("sprache");
    const auto d = dokument_sicherstellen(bid, art, lang);
    if (!d) return ohne_zaehlerstaende(bid);
    return web::redirect(web::url_for("dokument_mail", {{"did", (*d)["id"].str()}}));
}

}  // namespace dokumente
