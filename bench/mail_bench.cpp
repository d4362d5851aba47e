// A guest mail with a 300 KB PDF built and serialised for SMTP, and the text page rendered
// through the web application (German interface, no own texts).
#include <benchmark/benchmark.h>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "language/filter.hpp"
#include "mail/einrichten.hpp"
#include "mail/gast_mail.hpp"
#include "mail/textvorlagen.hpp"

namespace {

// Times the building and serialising of one mail with an attachment, and one GET request handled
// inside the process by the application. The account, the attachment bytes and the started
// application are made before the timed loops, so the figures cover the work per mail and per
// request. The page benchmark reports an error when the answer is not a 200.
void nachricht_300kb(benchmark::State& state) {
    gast_mail::Konto k;
    k.absender = "vermieter@example.org";
    k.name = "Ferienhaus Möwe";
    std::string pdf(300 * 1024, '\0');
    // Varied bytes instead of zeros: i = 1 gives 2654435761 >> 13 = 324027, whose low byte, 187,
    // is kept.
    for (size_t i = 0; i < pdf.size(); ++i) pdf[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (auto _ : state) {
        const auto m = gast_mail::nachricht(k, "gast@example.nl", "", "Ihre Buchungsbestätigung",
                                            "Sehr geehrte Frau Berg,\n\nanbei die Bestätigung.",
                                            {{"Buchungsbestätigung R-2025-17.pdf", pdf}});
        const std::string roh = m.serialize(true);
        benchmark::DoNotOptimize(roh.data());
    }
}
BENCHMARK(nachricht_300kb)->Unit(benchmark::kMillisecond);

struct Seite {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    Seite() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module = {gast_mail::einrichten};
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
    }
};

void textseite(benchmark::State& state) {
    // Static, as the library may call this function several times while it looks for an iteration
    // count.
    static Seite s;
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = "/einstellungen/vorlagen";
        r.args.add("sprache", "nl");
        const web::Response antwort = s.A->app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        benchmark::DoNotOptimize(antwort.body.data());
    }
}
BENCHMARK(textseite)->Unit(benchmark::kMillisecond);

}  // namespace
