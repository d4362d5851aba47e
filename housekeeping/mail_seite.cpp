// The mail page of the housekeeping list: drafted texts, per-stay edits, an own PDF, the
// preview, and sending through the landlord's account, the guest account or a draft for the
// desktop mail client.
#include <optional>
#include <stdexcept>

#include "core/fehler.hpp"
#include "core/flash.hpp"
#include "housekeeping/daten.hpp"
#include "housekeeping/hk_pdf.hpp"
#include "housekeeping/konten.hpp"
#include "housekeeping/mail_entwurf.hpp"
#include "housekeeping/parameter.hpp"
#include "housekeeping/routen.hpp"
#include "lib/platform/log.hpp"
#include "lib/text/unicode.hpp"
#include "lib/web/app.hpp"
#include "mail/gast_mail.hpp"
#include "mail/outlook.hpp"
#include "mail/versand.hpp"

namespace housekeeping {

namespace {

using json = nlohmann::ordered_json;

// An emptied field counts like a missing one, so clearing the subject or the body and posting
// brings back the draft.
std::string oder(const std::string& wert, const std::string& ersatz) {
    return wert.empty() ? ersatz : wert;
}

// The posted fields for refilling the edit fields: first values, `dabei` as the list.
json formular(const web::MultiDict& f) {
    // `dabei` is created before the loop, so it is an empty list when no box was ticked, and the
    // page can tell this from null on first opening. For other names the first value wins and
    // repeats are ignored.
    json out = json::object();
    out["dabei"] = json::array();
    for (const auto& [k, v] : f.items) {
        if (k == "dabei")
            out["dabei"].push_back(v);
        else if (!out.contains(k))
            out[k] = v;
    }
    return out;
}

// The state of one request, filled once by housekeeping_mail and handed to each rendering, so that
// the page after an error still shows what was typed. `benutzer` is the landlord's login, while
// `absender` is the address shown as sender and may be that of the guest account.
struct Anfrage {
    Parameter p;
    kern::Einstellungen s;
    bool gmail = false;
    std::string benutzer, absender;
    std::string an, betreff, text, notiz;
};

// Builds the plan anew from the database without the edits; after a post these travel separately
// in `f`, and it is null on a plain opening. `mail_ok_immer` reports sending as possible even if
// neither account is ready.
web::Response seite(const web::Request& r, const Anfrage& a, bool mail_ok_immer) {
    json w = {{"an", a.an}, {"betreff", a.betreff}, {"text", a.text}, {"notiz", a.notiz}};
    const bool gast = gast_bereit(a.s);
    return web::render_template(
        "housekeeping_mail.html",
        {{"von", a.p.von.iso()},
         {"bis", a.p.bis.iso()},
         {"haus", a.p.haus},
         {"angebote", a.p.angebote},
         {"lang", a.p.lang},
         {"w", std::move(w)},
         {"daten", to_json(housekeeping_daten(a.p.von, a.p.bis, a.p.haus, a.p.angebote))},
         {"f", r.method == "POST" ? formular(r.form) : json(nullptr)},
         {"absender", a.absender},
         {"gast_konto", !a.gmail && gast},
         {"mail_ok", mail_ok_immer || gast || a.gmail}});
}

}  // namespace

web::Response housekeeping_mail(web::Request& r) {
    const bool post = r.method == "POST";
    // Opening the page reads the query and posting reads the form; from here on both take the same
    // path.
    const web::MultiDict& src = post ? r.form : r.args;
    Anfrage a;
    a.p = hk_parameter(src);
    a.s = kern::get_settings();
    // Needs the parameters read above, since the draft names the period and follows the list
    // language.
    const auto [entwurf_betreff, entwurf_text] = hk_mail_entwurf(a.p.von, a.p.bis, a.p.lang);
    a.gmail = gmail_ok(a.s);
    a.benutzer = text::stripped(kern::einstellung(a.s, "smtp_benutzer"));
    // The landlord's account goes before the guest account. The sending branch below makes the
    // same choice, and the two have to agree, or the message and the log would name the wrong
    // sender.
    a.absender = a.gmail ? a.benutzer : text::stripped(kern::einstellung(a.s, "gast_absender"));
    // A typed address goes before the remembered one.
    a.an = std::string(
        text::stripped(oder(src.get("email"), kern::einstellung(a.s, "housekeeping_email"))));
    a.betreff = oder(src.get("betreff"), entwurf_betreff);
    a.text = oder(src.get("text"), entwurf_text);
    a.notiz = src.get("notiz");
    if (!post) return seite(r, a, false);

    // Address and upload are checked before the PDF is built or any mail is sent; each failure
    // shows the page again with the entries kept.
    if (!erste_adresse_gueltig(a.an)) {
        kern::flash("Bitte eine gültige E-Mail-Adresse für das Housekeeping eingeben.", "err");
        return seite(r, a, false);
    }
    const EigenePdf eigen = hk_eigene_pdf(r);
    if (eigen.art == EigenePdf::Art::kein_pdf) {
        kern::flash("Die hochgeladene Datei ist kein PDF.", "err");
        return seite(r, a, false);
    }
    // An own PDF replaces the generated list completely: the edits per stay and the note then do
    // not reach the attachment, and the list is not built at all.
    const bool eigenes = eigen.art == EigenePdf::Art::pdf;
    // (file name, bytes)
    const std::pair<std::string, std::string> anhang =
        eigenes ? std::pair{eigen.name, eigen.daten}
                : std::pair{pdf_name(a.p, true), hk_pdf(a.p, &r.form)};

    if (r.form.get("aktion") == "outlook") {
        try {
            const std::string weg = outlook::oeffnen(a.an, a.betreff, a.text, {anhang}, a.benutzer);
            // The recipient is remembered only once the draft has been opened; if that throws, the
            // old one stays.
            empfaenger_merken(a.an, a.p.lang);
            logging::info("Housekeeping-Liste in Outlook geöffnet (" + weg + ") für " + a.an);
            kern::flash(
                "Die E-Mail ist in Outlook geöffnet – dort können Sie sie bearbeiten und "
                "senden. Sie erscheint dann in Outlook unter „Gesendet“.",
                "ok");
            // The draft needs neither account, so the page goes on offering to send.
            return seite(r, a, true);
        } catch (const Fehler& e) {
            kern::flash(e.what(), "err");
        } catch (const std::invalid_argument&) {
            kern::flash("Betreff und Empfänger dürfen keinen Zeilenumbruch enthalten.", "err");
        }
        return seite(r, a, false);
    }

    // Remains empty on the landlord's path, where no copy is filed, and the final message then
    // names no folder.
    std::optional<std::string> ordner;
    versand::Zustellung z;
    try {
        if (!a.gmail && gast_bereit(a.s)) {
            const gast_mail::Konto k = gast_mail::konfig(a.s);
            // The same message object is sent and then filed, so the copy matches what the guest
            // account sent.
            const mailer::Message m =
                gast_mail::nachricht(k, a.an, "", a.betreff, a.text, {anhang});
            z = gast_mail::senden(k, m);
            // the mail has left: a failed filing only leaves the folder out of the message
            ordner = gast_mail::ablegen(k, m);
        } else {
            const mailer::Message m = versand::nachricht_mit_anhang(
                a.benutzer, a.an, a.betreff, a.text, anhang.second, anhang.first);
            z = versand::senden(a.s, m);
        }
    } catch (const Fehler& e) {
        // The page is shown instead of a redirect, so that text and edits survive for another try.
        kern::flash(e.what(), "err");
        return seite(r, a, false);
    }
    const std::string erreicht = versand::erreicht(a.an, z);
    logging::info("Housekeeping-Liste gesendet an " + erreicht + " über " + a.absender);
    // Comes after the delivery, so an address that failed does not become the default for the next
    // mail.
    empfaenger_merken(a.an, a.p.lang);
    std::string meldung = "Housekeeping-Liste von " + a.absender + " an " + erreicht + " gesendet" +
                          (eigenes ? " (eigenes PDF)" : "") + ".";
    if (ordner) meldung += " Kopie im Ordner „" + *ordner + "“ abgelegt.";
    kern::flash(versand::mit_abgelehnten(std::move(meldung), z), "ok");
    // After success a redirect follows, so that reloading the page does not send the mail again.
    // The plan opens with the same parameters.
    return web::redirect(web::url_for("housekeeping_seite", plan_werte(a.p)));
}

// Uses the same form reading and the same PDF builder as the sending, so the preview shows the
// edits and the note as they would be attached. No address is checked here.
web::Response housekeeping_mail_vorschau(web::Request& r) {
    const Parameter p = hk_parameter(r.form);
    // This switch comes from the query, while all other values come from the posted form.
    const bool herunterladen = r.args.get("download") == "1";
    // a file that is no PDF is passed over: the preview shows the generated list
    const EigenePdf eigen = hk_eigene_pdf(r);
    if (eigen.art == EigenePdf::Art::pdf)
        return web::bytes(eigen.daten, "application/pdf", eigen.name, herunterladen);
    return web::bytes(hk_pdf(p, &r.form), "application/pdf", pdf_name(p, false), herunterladen);
}

}  // namespace housekeeping
