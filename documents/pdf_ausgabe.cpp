/*
 * Turns documents into PDF answers. One route renders a stored document by its id; the other
 * starts from a booking and a kind, writes the document first and then renders that row. Both end
 * in pdf_antwort, which calls dokument_pdf_bytes: it takes the stored snapshot, adds the deadline,
 * deposit and watermark of the moment, and hands everything to the layout.
 */
#include "documents/pdf_ausgabe.hpp"

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "documents/ausstellen.hpp"
#include "documents/dokumente.hpp"
#include "documents/fristen.hpp"
#include "documents/schnappschuss.hpp"
#include "documents/wasserzeichen.hpp"
#include "language/texte.hpp"
#include "layout/dokument_pdf.hpp"
#include "lib/text/regex.hpp"
#include "lib/web/app.hpp"

namespace dokumente {

namespace {

// A request value of the booking-level route: the query wins over the form.
std::string wert(const web::Request& r, std::string_view key) {
    // Presence decides, not content: an empty value in the query still hides the one in the form.
    if (r.args.contains(key)) return r.args.get(key);
    return r.form.get(key);
}

}  // namespace

std::string pdf_dateiname(const std::string& titel, const std::string& nummer,
                          const std::string& gast) {
    // Cleans the joined text and trims afterwards, because an empty guest name leaves a "_" at the
    // end. "Rechnung", "2024/7" and "Jan de Vries" become "Rechnung_2024_7_Jan_de_Vries.pdf".
    static const text::Regex anderes("[^\\w\\-]+");
    std::string name = anderes.sub(titel + "_" + nummer + "_" + gast, "_");
    const size_t a = name.find_first_not_of('_');
    if (a == std::string::npos) return ".pdf";
    name = name.substr(a, name.find_last_not_of('_') - a + 1);
    return name + ".pdf";
}

web::Response zur_dokumentseite(const sql::Row& d) {
    return web::redirect(web::url_for("dokument", {{"did", d["id"].str()}}));
}

std::pair<std::string, std::string> dokument_pdf_bytes(const sql::Row& d) {
    const kern::Einstellungen s = kern::get_settings();
    std::optional<json> gespeichert = gespeicherte_daten(d);
    if (!gespeichert)
        throw Fehler("Die gespeicherten Daten von " + d["nummer"].str() +
                     " sind nicht lesbar – bitte das Dokument neu berechnen.");
    json x = std::move(*gespeichert);
    const std::string art = d["art"].str();
    // The keys with a leading underscore go into this copy only and are not written back, so the
    // next rendering works them out afresh.
    x["_frist"] = dokument_frist(d, s).iso();
    if (art == "angebot") {
        const Angebotsanzahlung a = anzahlung_angebot(d, s);
        x["_anz"] = a.betrag;
        x["_anz_frist"] = a.frist ? json(a.frist->iso()) : json(nullptr);
    } else {
        // Other kinds get the same two keys with neutral values, so the layout finds them for each
        // kind.
        x["_anz"] = 0;
        x["_anz_frist"] = nullptr;
    }
    std::string wz;
    // Without a booking there is no house to take a photo from; `wz` then stays empty and the PDF
    // is still made.
    if (const auto b = kern::q1("SELECT house_id FROM bookings WHERE id=?", {d["booking_id"]})) {
        const auto staerke = s.find("wasserzeichen_staerke");
        if (auto bild = wasserzeichen_blass(
                (*b)["house_id"].as_int(),
                staerke != s.end() ? std::optional(staerke->second) : std::nullopt))
            wz = std::move(*bild);
    }
    std::string pdf = layout::dokument_pdf(d.to_json(), x, s, wz);

    const auto sprache = x.find("sprache");
    // Used for the title in the file name; a snapshot without a language counts as German.
    const std::string lang =
        sprache != x.end() && sprache->is_string() ? sprache->get<std::string>() : "de";
    std::string gast;
    if (const auto g = x.find("gast"); g != x.end() && g->is_object())
        if (const auto n = g->find("name"); n != g->end() && n->is_string())
            gast = n->get<std::string>();
    return {std::move(pdf), pdf_dateiname(i18n::t(lang, art), d["nummer"].str(), gast)};
}

namespace {

// The PDF of row `d` as an answer: inline, or as a download.
web::Response pdf_antwort(const sql::Row& d, bool download) {
    auto [pdf, name] = dokument_pdf_bytes(d);
    web::Response res = web::bytes(std::move(pdf), "application/pdf", name, download);
    // The same address can give a different PDF after a refresh or a changed setting, so a cached
    // copy must be checked with the server before reuse.
    res.set_header("Cache-Control", "no-cache");
    return res;
}

}  // namespace

web::Response dokument_pdf_route(web::Request& r) {
    const auto d = kern::q1("SELECT * FROM documents WHERE id=?", {r.view_int("did")});
    if (!d) throw web::HttpError(404);
    // Checked before rendering, since dokument_pdf_bytes would throw; the user lands on the
    // document's page instead.
    if (!gespeicherte_daten(*d)) return zur_dokumentseite(*d);
    return pdf_antwort(*d, r.args.get("download") == "1");
}

web::Response dokument_als_pdf(web::Request& r) {
    const int64_t bid = r.view_int("bid");
    const std::string art = r.view_str("art");
    if (!ist_art(art)) throw web::HttpError(404);
    const auto b = kern::q1("SELECT * FROM bookings WHERE id=?", {bid});
    if (!b) throw web::HttpError(404);
    const std::string lang = sprache_fuer(*b, wert(r, "sprache"));
    // The snapshot is built before anything is written, so a failure here leaves the documents as
    // they were.
    const auto x = dokument_daten(*b, art, lang);
    if (!x) return ohne_zaehlerstaende(bid);
    const sql::Row d = dokument_schreiben(bid, art, *x, !wert(r, "neu").empty());
    return pdf_antwort(d, wert(r, "download") == "1");
}

}  // namespace dokumente
