/*
 * Sends the day's reminders as one mail and runs the background thread that checks for them. A
 * pass goes from lauf() through mail_faellig_senden(), which decides whether a mail is due, to
 * erinnerungs_mail(), which builds and sends it and, outside a test, stores the day in the
 * settings. The next pass reads that stored day, so a successful send settles the day while a
 * failed one is tried again after the wait. To stop, anhalten() or the end event comes first, then
 * abwarten() joins the thread.
 */
#include "payments/erinnerungsdienst.hpp"

#include <algorithm>
#include <chrono>

#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "lib/platform/log.hpp"
#include "lib/text/unicode.hpp"
#include "mail/versand.hpp"
#include "payments/erinnerung_mail.hpp"
#include "payments/erinnerungen.hpp"

namespace erinnerung_mail {

using versand::Versand;
using versand::Zustellung;

namespace {

std::string trimmen(std::string_view s) {
    return std::string(text::strip(s));
}

Hausnamen hausnamen() {
    Hausnamen h;
    for (const auto& r : kern::q("SELECT id, name FROM houses"))
        h[r["id"].as_int()] = r["name"].str();
    return h;
}

}  // namespace

Ergebnis erinnerungs_mail(bool test, const Versand& v) {
    const kern::Einstellungen s = kern::get_settings();
    const text::Date heute = text::today();
    const auto liste = test ? std::make_shared<const std::vector<zahlungen::Erinnerung>>()
                            : zahlungen::erinnerungen_aktuell();
    mailer::Message m =
        nachricht_bauen(*liste, hausnamen(), heute, trimmen(kern::einstellung(s, "smtp_benutzer")),
                        trimmen(kern::einstellung(s, "mail_an")));
    if (test) m.replace_text("Subject", "Tavelund: Test-Mail – der E-Mail-Versand funktioniert");
    Zustellung z;
    try {
        z = versand::senden(s, m, v);
    } catch (const Fehler& f) {
        return {false, f.what()};
    }
    std::string text =
        "E-Mail an " + versand::erreicht(kern::einstellung(s, "mail_an"), z) + " gesendet";
    if (!test) {
        // Reached after a send that threw nothing, so a failed mail leaves the old day in place.
        // heute was read before building, so a send that crosses midnight still counts for the day
        // it was built for.
        kern::ex("INSERT OR REPLACE INTO settings(key,value) VALUES('mail_letzter_versand',?)",
                 {heute.iso()});
        text += " (" + std::to_string(liste->size()) + " Erinnerungen).";
    }
    return {true, versand::mit_abgelehnten(std::move(text), z)};
}

namespace {

// Nothing when the service is off, already sent today or nothing is due; else the result of
// the reminder mail.
std::optional<Ergebnis> mail_faellig_senden(const Versand& v) {
    const kern::Einstellungen s = kern::get_settings();
    if (kern::einstellung(s, "mail_aktiv") != "1" ||
        kern::einstellung(s, "mail_letzter_versand") == text::today().iso())
        return std::nullopt;
    // An empty list does not mark the day, so an entry that turns up later today still gets its
    // mail.
    if (zahlungen::erinnerungen_aktuell()->empty()) return std::nullopt;
    return erinnerungs_mail(false, v);
}

}  // namespace

Dienst::Dienst(kern::Ereignis& ende, double intervall, long zeitlimit_s)
    : ende_(ende), intervall_(intervall), zeitlimit_s_(zeitlimit_s) {}

Dienst::~Dienst() {
    // The stop flag must come before the join, or the join would wait on a loop still running.
    // Destroying a std::thread that is still joinable would end the program.
    anhalten();
    abwarten();
}

void Dienst::starten() {
    if (faden_.joinable()) return;
    faden_ = std::thread([this] { lauf(); });
}

void Dienst::anhalten() {
    halt_ = true;
}

void Dienst::abwarten() {
    if (faden_.joinable()) faden_.join();
}

void Dienst::lauf() {
    while (!ende_.is_set() && !halt_) {
        // An exception leaving the thread function would end the program, so a failed pass is
        // logged, counted and followed by the normal wait.
        try {
            const Versand v{.zeitlimit_s = zeitlimit_s_,
                            .abbrechen = [this] { return halt_ || ende_.is_set(); }};
            if (const auto r = mail_faellig_senden(v))
                logging::info("Erinnerungs-Mail: " + r->second);
        } catch (...) {
            logging::error("Erinnerungs-Mail fehlgeschlagen", logging::current_exception_text());
        }
        ++durchlaeufe_;
        warten();
    }
}

// On the end event, in slices so that anhalten() is seen within a second.
void Dienst::warten() {
    using Uhr = std::chrono::steady_clock;
    const auto bis = Uhr::now() + std::chrono::duration<double>(intervall_);
    // With an interval of 2.5 the waits are about 1, 1 and 0.5 seconds.
    while (!halt_) {
        const double rest = std::chrono::duration<double>(bis - Uhr::now()).count();
        if (rest <= 0 || ende_.wait(std::min(rest, 1.0))) return;
    }
}

kern::Dienst erinnerungsdienst(double intervall) {
    // Static, so that the captureless lambdas can reach it after the return. It is built on the
    // first call; the interval of a later call has no effect.
    static Dienst dienst(kern::A.ENDE, intervall);
    return {
        .startfehler = "Erinnerungsdienst",
        .stoppfehler = "Erinnerungsdienst beim Beenden",
        .starten = [] { dienst.starten(); },
        .stoppen = [] { dienst.anhalten(); },
        .abwarten = [] { dienst.abwarten(); },
    };
}

}  // namespace erinnerung_mail
