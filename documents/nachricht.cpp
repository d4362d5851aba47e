/*
 * Builds the ready-to-send messages for a booking or for a guest alone and shows both kinds on one
 * page template. A handler checks the template name, loads the rows, picks the language, has
 * i18n::nachricht fill in subject and text, and collects the result in a Seite that zeigen
 * renders. For bookings the placeholder values come from nachricht_kontext, which does the sums
 * once and returns a function that only formats them for a language. The page's links carry
 * template and language back into the same handler, so switching either one builds the message
 * anew.
 */
#include "documents/nachricht.hpp"

#include <algorithm>
#include <cmath>

#include "core/datenbank.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "language/format.hpp"
#include "language/parse.hpp"
#include "language/texte.hpp"
#include "language/vorlagen.hpp"
#include "lib/text/date.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "lib/web/url.hpp"
#include "payments/betraege.hpp"
#include "payments/fristen.hpp"
#include "payments/geburtstage.hpp"
#include "payments/teilzahlungen.hpp"
#include "pricing/preise.hpp"

namespace dokumente {

namespace {

using json = nlohmann::ordered_json;
using Vorlagen = std::vector<std::pair<std::string, std::string>>;

// The handlers call this with their own template list before any query, so an unknown name in the
// path ends in a 404.
bool enthalten(const Vorlagen& v, std::string_view key) {
    return std::any_of(v.begin(), v.end(), [&](const auto& p) { return p.first == key; });
}

// The JSON type keeps insertion order, so the page receives the templates in the order of the
// list.
json als_objekt(const Vorlagen& v) {
    json o = json::object();
    for (const auto& [k, t] : v) o[k] = t;
    return o;
}

// Puts the contact lines on one line for use inside a sentence: "A", line break, "B" becomes "A ·
// B".
std::string kontakt(const kern::Einstellungen& s) {
    std::string k = kern::einstellung(s, "vermieter_kontakt");
    std::string r;
    for (char c : k) {
        if (c == '\n')
            r += " · ";
        else
            r += c;
    }
    return r;
}

// A language in the query applies to this view only and wins over the one stored with the guest;
// both go through i18n::norm.
std::string sprache_von(const web::Request& r, const sql::Row& g) {
    const std::string q = r.args.get("sprache");
    return i18n::norm(q.empty() ? g["sprache"].str() : q);
}

// Reduces the value to "anzahlung", "rest" or empty. nachricht_kontext relies on this, because it
// builds a column name from the result and uses it as a key into the part payments.
std::string nur_art(std::string_view art) {
    return art == "anzahlung" || art == "rest" ? std::string(art) : std::string();
}

// "mailto:" for the guest's address with subject and text filled in.
std::string mailto(const sql::Row& g, const std::string& betreff, const std::string& text) {
    // Subject and text are quoted separately, so that an "&" or a line break in the message cannot
    // cut the link short.
    return "mailto:" + web::url_quote(text::stripped(g["email"].str()), "@,;+") +
           "?subject=" + web::url_quote(betreff) + "&body=" + web::url_quote(text);
}

// What zeigen needs for the page. `g` and `vorlagen` are references, so the guest row and the
// template list must outlive the object; the handlers keep to this by rendering before they
// return. The members with defaults are filled in after construction.
struct Seite {
    const sql::Row& g;
    std::string lang, vorlage, betreff, text;
    const Vorlagen& vorlagen;
    bool hinweis_info = false;
    std::string zurueck{}, zurueck_text{}, gast_link{}, sprache_post{}, weiter{};
    jinja::Value vorlage_url{};
};

// Derives the phone number and the mail link here, from the finished subject and text, so both
// handlers get them the same way and the link matches the message shown.
web::Response zeigen(const Seite& s) {
    const auto [tel, international] = whatsapp_nummer(s.g["telefon"].str());
    return web::render_template("nachricht.html", {{"g", s.g.to_json()},
                                                   {"lang", s.lang},
                                                   {"vorlage", s.vorlage},
                                                   {"betreff", s.betreff},
                                                   {"text", s.text},
                                                   {"tel", tel},
                                                   {"tel_international", international},
                                                   {"vorlagen", als_objekt(s.vorlagen)},
                                                   {"hinweis_info", s.hinweis_info},
                                                   {"zurueck", s.zurueck},
                                                   {"zurueck_text", s.zurueck_text},
                                                   {"gast_link", s.gast_link},
                                                   {"sprache_post", s.sprache_post},
                                                   {"weiter", s.weiter},
                                                   {"mailto", mailto(s.g, s.betreff, s.text)},
                                                   {"vorlage_url", s.vorlage_url}});
}

// A left-out argument or one that is no string counts as empty, which lets the page call
// `vorlage_url` with a template alone and get a link without a language.
std::string text_arg(const jinja::Args& a, size_t i, std::string_view name) {
    const jinja::Value* v = a.get(i, name);
    return v && v->is_string() ? v->string() : std::string();
}

}  // namespace

// Every check comes before the message is built: the template must be known and the booking must
// exist together with its guest and house, otherwise the answer is a 404.
web::Response nachricht(web::Request& r) {
    const std::string vorlage = r.view_str("vorlage");
    if (!enthalten(i18n::vorlagen_namen(), vorlage)) throw web::HttpError(404);
    const int64_t bid = r.view_int("bid");
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) throw web::HttpError(404);
    const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {(*b)["guest_id"]});
    const auto h = kern::q1("SELECT * FROM houses WHERE id=?", {(*b)["house_id"]});
    if (!g || !h) throw web::HttpError(404);
    const kern::Einstellungen s = kern::get_settings();
    const std::string lang = sprache_von(r, *g);
    const std::string art = nur_art(r.args.get("art"));

    // The function returned by nachricht_kontext is called at once, as this page needs a single
    // language.
    const json kontext = nachricht_kontext(*b, *g, *h, s, art)(lang);
    auto [betreff, text] = i18n::nachricht(vorlage, lang, kontext);

    const std::string id = std::to_string(bid);
    // Captures `id` and `art` by value because a copy of this lambda lives on in `vorlage_url`,
    // which the template calls. Passing `art` along keeps the chosen payment when the user changes
    // template or language.
    auto url = [id, art](const std::string& v, const std::string& l) {
        web::Pairs p{{"bid", id}, {"vorlage", v}};
        if (!l.empty()) p.emplace_back("sprache", l);
        if (!art.empty()) p.emplace_back("art", art);
        return web::url_for("nachricht", p);
    };
    Seite seite{.g = *g,
                .lang = lang,
                .vorlage = vorlage,
                .betreff = std::move(betreff),
                .text = std::move(text),
                .vorlagen = i18n::vorlagen_namen()};
    // Set only for the arrival message, when the arrival information in the language shown is
    // blank; other languages do not count.
    seite.hinweis_info = vorlage == "anreise" &&
                         text::stripped(kern::einstellung(s, "anreise_info_" + lang)).empty();
    seite.zurueck = web::url_for("buchung", {{"bid", id}});
    seite.zurueck_text = "zur Buchung #" + id;
    seite.gast_link =
        web::url_for("gast", {{"gid", std::to_string((*g)["id"].as_int())}, {"next", id}});
    seite.sprache_post = web::url_for("buchung_sprache", {{"bid", id}});
    // Leaves the language out, so the page behind this link goes by the guest's stored language
    // and not by one from the current query.
    seite.weiter = url(vorlage, "");
    seite.vorlage_url = jinja::Value::function([url](const jinja::Args& a) {
        return jinja::Value(url(text_arg(a, 0, "vorlage"), text_arg(a, 1, "sprache")));
    });
    return zeigen(seite);
}

namespace {

// The age reached at the next birthday; nothing without a birthday, its year, or at 0.
json alter_von(const sql::Row& g) {
    // The result is a number or an empty string, never null, so the placeholder can always be
    // filled in.
    const std::string geb = g["geburtstag"].str();
    if (geb.empty()) return "";
    try {
        const auto n = geburtstage::naechster_geburtstag(geb, text::today());
        if (n.alter && *n.alter != 0) return *n.alter;
    } catch (const Fehler&) {
        // a stored value in no known form: no age rather than no greeting
    }
    return "";
}

}  // namespace

// The counterpart of nachricht for a guest without a booking. It has its own list of templates and
// offers them only name, landlord, contact and age, so a text using booking figures does not
// belong in that list.
web::Response gast_nachricht(web::Request& r) {
    const std::string vorlage = r.view_str("vorlage");
    if (!enthalten(i18n::gast_vorlagen(), vorlage)) throw web::HttpError(404);
    const int64_t gid = r.view_int("gid");
    const auto g = kern::q1("SELECT * FROM guests WHERE id=?", {gid});
    if (!g) throw web::HttpError(404);
    const kern::Einstellungen s = kern::get_settings();
    const std::string lang = sprache_von(r, *g);
    const json kontext = {{"name", (*g)["name"].str()},
                          {"vermieter", kern::einstellung(s, "vermieter_name")},
                          {"kontakt", kontakt(s)},
                          {"alter", alter_von(*g)}};
    auto [betreff, text] = i18n::nachricht(vorlage, lang, kontext);

    const std::string id = std::to_string(gid);
    auto url = [id](const std::string& v, const std::string& l) {
        web::Pairs p{{"gid", id}, {"vorlage", v}};
        if (!l.empty()) p.emplace_back("sprache", l);
        return web::url_for("gast_nachricht", p);
    };
    Seite seite{.g = *g,
                .lang = lang,
                .vorlage = vorlage,
                .betreff = std::move(betreff),
                .text = std::move(text),
                .vorlagen = i18n::gast_vorlagen()};
    seite.zurueck = web::url_for("index");
    seite.zurueck_text = "zur Übersicht";
    seite.gast_link = web::url_for("gast", {{"gid", id}});
    seite.sprache_post = web::url_for("gast_sprache", {{"gid", id}});
    // No language here either, for the same reason as on the booking's message page.
    seite.weiter = url(vorlage, "");
    seite.vorlage_url = jinja::Value::function([url](const jinja::Args& a) {
        return jinja::Value(url(text_arg(a, 0, "vorlage"), text_arg(a, 1, "sprache")));
    });
    return zeigen(seite);
}

// Everything that needs the database or the price calculation happens before the return; the
// function handed back only formats.
NachrichtKontext nachricht_kontext(const sql::Row& b, const sql::Row& g, const sql::Row& h,
                                   const kern::Einstellungen& s, std::string_view art_) {
    const preise::Preiszeilen lines = preise::build_lines(b, h, s, "rechnung");
    const preise::Summen tot = preise::totals(lines, preise::anz_abzug(b, s));

    // Stands in for a deposit or rest deadline that zahlungen::fristen does not give: today plus
    // the payment term, so with 14 days a message written on 1 June names 15 June.
    const text::Date standard =
        text::today().plus_days(zahlungen::tage_einstellung(s, "zahlungsziel_tage", 14));
    const zahlungen::Termine fr = zahlungen::fristen(b, s);
    const text::Date frist_anzahlung = fr.anzahlung.first.value_or(standard);
    const text::Date frist_rest = fr.rest.first.value_or(standard);

    const auto [anz_offen, rest_offen] = zahlungen::offene_zahlungen(b, h, s);
    std::string art = nur_art(art_);
    // Without an explicit choice the deposit comes first while any of it is open; after that the
    // message is about the rest.
    if (art.empty()) art = anz_offen > 0 ? "anzahlung" : "rest";

    // The deposit uses its own open amount. For the rest, `strom_ende` decides: while that reading
    // is blank the amount from offene_zahlungen applies, and once it is filled in the open amount
    // of the invoice totals does.
    double offen = art == "anzahlung"                              ? anz_offen
                   : text::stripped(b["strom_ende"].str()).empty() ? rest_offen
                                                                   : tot.offen.wert;
    // Part payments are deducted only while the matching "_bezahlt" column is empty. The
    // difference is rounded to cents to remove floating-point residue and never drops below zero:
    // 300 less 120.50 leaves 179.50, and 300 less 320 gives 0.
    if (b[art + "_bezahlt"].str().empty()) {
        const zahlungen::Teilzahlungen tz = zahlungen::teilzahlungen_von(b["id"].as_int());
        offen = std::max(0.0, std::round((offen - tz.at(art).summe) * 100.0) / 100.0);
    }
    const text::Date frist = art == "anzahlung" ? frist_anzahlung : frist_rest;
    const double anzahlung = preise::zahl_oder_0(b["anzahlung"]).wert;

    // Taken from the row's JSON so that the guest counts keep their stored type; a missing column
    // becomes null.
    const json roh = b.to_json();
    // The null entries hold the place of values that depend on the language; the returned function
    // overwrites each of them. A new placeholder of that sort has to be added in both places.
    json fest = {
        {"name", g["name"].str()},
        {"haus", h["name"].str()},
        {"buchungsnr", b["id"].as_int()},
        {"anreise", nullptr},
        {"abreise", nullptr},
        {"anreise_iso", b["anreise"].str()},
        {"abreise_iso", b["abreise"].str()},
        {"naechte", i18n::nights(b)},
        {"erwachsene", roh.value("erwachsene", json())},
        {"kinder", roh.value("kinder", json())},
        {"gesamt", nullptr},
        {"gesamt_wert", tot.brutto.wert},
        {"anzahlung", nullptr},
        {"anzahlung_wert", anzahlung},
        {"rest", nullptr},
        {"offen", nullptr},
        {"nk_modus", preise::nk_modus(s)},
        {"frist", nullptr},
        {"frist_anzahlung", nullptr},
        {"frist_rest", nullptr},
        {"checkin", kern::einstellung(s, "checkin_zeit")},
        {"checkout", kern::einstellung(s, "checkout_zeit")},
        {"anreise_info", nullptr},
        {"bank", kern::einstellung(s, "bank")},
        {"vermieter", kern::einstellung(s, "vermieter_name")},
        {"kontakt", kontakt(s)},
    };
    const text::Date anreise = i18n::pdate(b["anreise"]);
    const text::Date abreise = i18n::pdate(b["abreise"]);
    const double brutto = tot.brutto.wert, rest = tot.offen.wert;
    // Captures copies, including the settings, so the function can still be called after the rows
    // and settings passed in are gone.
    return [=, s = s](std::string_view lang) {
        // Each call fills its own copy, so one language leaves no trace in the next.
        json c = fest;
        c["anreise"] = i18n::fmt_date(anreise, lang);
        c["abreise"] = i18n::fmt_date(abreise, lang);
        c["gesamt"] = i18n::fmt_eur(brutto, lang);
        c["anzahlung"] = i18n::fmt_eur(anzahlung, lang);
        c["rest"] = i18n::fmt_eur(rest, lang);
        c["offen"] = i18n::fmt_eur(offen, lang);
        c["frist"] = i18n::fmt_date(frist, lang);
        c["frist_anzahlung"] = i18n::fmt_date(frist_anzahlung, lang);
        c["frist_rest"] = i18n::fmt_date(frist_rest, lang);
        c["anreise_info"] = kern::einstellung(s, "anreise_info_" + std::string(lang));
        return c;
    };
}

// The prefix is read from the trimmed text, as "+" is lost once only digits are kept. "+49 12" and
// "0049 12" both give "4912" and true, while "012 34" gives "01234" and false. A text without
// digits or prefix gives an empty number and false.
std::pair<std::string, bool> whatsapp_nummer(std::string_view telefon) {
    const std::string_view t = text::strip(telefon);
    std::string ziffern;
    for (char c : t)
        if (c >= '0' && c <= '9') ziffern += c;
    if (t.starts_with("+")) return {ziffern, true};
    if (ziffern.starts_with("00")) return {ziffern.substr(2), true};
    return {ziffern, false};
}

}  // namespace dokumente
