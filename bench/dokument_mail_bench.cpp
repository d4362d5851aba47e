// A document mailed from its form on the ten-year database (no photo): the PDF rendered, the
// mail sent to aiosmtpd over STARTTLS and its copy filed in dovecot, the three records written.
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "core/einstellungen.hpp"
#include "core/geheimnisse.hpp"
#include "documents/ausstellen.hpp"
#include "documents/einrichten.hpp"
#include "documents/schnappschuss.hpp"
#include "language/filter.hpp"
#include "tests/hilfe/imapserver.hpp"
#include "tests/hilfe/mailserver.hpp"
#include "tests/hilfe/schluessel.hpp"

namespace {

// Times the mailing of one document, from the POST of its form to the redirect, against a mail and
// an IMAP server started for the run. The constructor of Bestand issues the document and points
// the mail settings at these two servers. The loop then posts the same form again and again, and
// the Sent folder is checked once at the end. The login here has to match the user and password
// stored in the settings below, or the server would refuse the mail.
const nlohmann::json KONTO = {{"user", "gaeste@example.org"}, {"password", "geheim"}};

struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    testhilfe::SmtpServer smtp{testhilfe::gemeinsame_ca(), "starttls", KONTO};
    // Both servers are members, so they are built before the constructor body runs and their port
    // numbers are known when the settings are written.
    testhilfe::ImapServer imap{testhilfe::gemeinsame_ca(), {{"Sent", true}}, "gaeste@example.org"};
    std::string pfad;

    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module = {dokumente::einrichten};
        testhilfe::schluesselordner_einstecken();
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        const size_t n = bench_hilfe::zehn_jahre_fuellen(text::today());
        const sql::Row b = *kern::q1(
            "SELECT * FROM bookings WHERE status='bestaetigt' AND id>=? ORDER BY id LIMIT 1",
            {static_cast<long long>(n / 2)});
        const auto did = dokumente::dokument_ausstellen(
            b["id"].as_int(), "rechnung", *dokumente::dokument_daten(b, "rechnung", "de"));
        // The id of the issued document goes into the path: 7 gives "/dokument/7/mail".
        pfad = "/dokument/" + std::to_string(did) + "/mail";
        for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
                 {"gast_absender", "gaeste@example.org"},
                 {"gast_benutzer", "gaeste@example.org"},
                 {"gast_passwort", geheimnisse::passwort_schuetzen("geheim")},
                 {"gast_smtp_server", "127.0.0.1"},
                 {"gast_smtp_port", std::to_string(smtp.port)},
                 {"gast_imap_server", "127.0.0.1"},
                 {"gast_imap_port", std::to_string(imap.port)}})
            kern::einstellung_setzen(k, v);
    }
};

void BM_dokument_mail_senden(benchmark::State& state) {
    // Static because the library may call this function several times while it looks for a
    // suitable number of iterations; the servers and the filled database are built once, before
    // the first timed loop.
    static Bestand b;
    for (auto _ : state) {
        web::Request r;
        r.method = "POST";
        r.path = b.pfad;
        r.form.add("an", "gast@example.nl");
        r.form.add("agb", "");
        const web::Response antwort = b.A->app.handle(r);
        if (antwort.status != 302) state.SkipWithError("Antwort nicht 302");
        benchmark::DoNotOptimize(antwort.body.data());
    }
    // A redirect alone does not show that a copy was filed, so the mailbox is searched as well,
    // after the loop and therefore untimed.
    if (b.imap.doveadm("search", "mailbox Sent all").empty())
        state.SkipWithError("keine Kopie im Gesendet-Ordner");
}
// Wall-clock time, because much of a pass is spent waiting for the servers, which the CPU time of
// this thread would not show.
BENCHMARK(BM_dokument_mail_senden)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
