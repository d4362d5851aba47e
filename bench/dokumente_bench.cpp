// A document's PDF as the route answers it (no photo) on the ten-year database, and the faded
// house photo of a 1600 × 1200 picture.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <filesystem>
#include <fstream>

#include "bench/zehn_jahre.hpp"
#include "core/app.hpp"
#include "core/datenbank.hpp"
#include "documents/ausstellen.hpp"
#include "documents/einrichten.hpp"
#include "documents/schnappschuss.hpp"
#include "documents/wasserzeichen.hpp"
#include "language/filter.hpp"

namespace {

// Times the PDF route for one issued document and, separately, the fading of a house photo. Both
// use the shared Bestand, which issues the document for a stay from the middle of the table and
// remembers the house of that stay. The PDF is to be measured without a photo, so the photo
// benchmark writes its picture itself before its loop and removes it afterwards.
struct Bestand {
    bench_hilfe::Datenordner ordner;
    kern::Kern* A = nullptr;
    long long did = 0;  // a confirmation of a metered stay in the middle of the table
    long long hid = 0;

    Bestand() {
        kern::Registrierungen r;
        r.filter = i18n::einrichten_filter;
        r.module.push_back(dokumente::einrichten);
        A = &kern::initialisieren(r, TAVELUND_QUELLE);
        const size_t n = bench_hilfe::zehn_jahre_fuellen(text::today());
        // Read with SELECT * because the whole row is handed on to dokument_daten, not just the
        // id.
        const sql::Row b = *kern::q1(
            "SELECT * FROM bookings WHERE strom_ende IS NOT NULL AND status='bestaetigt' AND "
            "id>=? ORDER BY id LIMIT 1",
            {static_cast<long long>(n / 2)});
        hid = b["house_id"].as_int();
        did = dokumente::dokument_ausstellen(b["id"].as_int(), "rechnung",
                                             *dokumente::dokument_daten(b, "rechnung", "de"));
    }
};

Bestand& bestand() {
    static Bestand b;
    return b;
}

void BM_dokument_pdf_ohne_foto(benchmark::State& state) {
    const kern::Kern& A = *bestand().A;
    const std::string pfad = "/dokument/" + std::to_string(bestand().did) + ".pdf";
    for (auto _ : state) {
        web::Request r;
        r.method = "GET";
        r.path = pfad;
        const web::Response antwort = A.app.handle(r);
        if (antwort.status != 200) state.SkipWithError("Antwort nicht 200");
        benchmark::DoNotOptimize(antwort.body.data());
    }
}

// A photo-like 1600 × 1200 picture: noise compresses as badly as a real scene.
void foto_anlegen(long long hid) {
    if (VIPS_INIT("bench")) throw std::runtime_error("vips");
    VipsImage* rauschen = nullptr;
    // With mean 128 and sigma 40, three sigma reach from 8 to 248, so nearly all values fit the 0
    // to 255 of a JPEG channel and little is clipped.
    if (vips_gaussnoise(&rauschen, 1600, 1200, "mean", 128.0, "sigma", 40.0, nullptr))
        throw std::runtime_error("vips");
    VipsImage* drei = nullptr;
    // The one noise band is used three times, which gives a three-channel picture without
    // generating more noise.
    VipsImage* teile[] = {rauschen, rauschen, rauschen};
    if (vips_bandjoin(teile, &drei, 3, nullptr)) throw std::runtime_error("vips");
    void* buf = nullptr;
    size_t len = 0;
    if (vips_jpegsave_buffer(drei, &buf, &len, "Q", 82, nullptr)) throw std::runtime_error("vips");
    std::filesystem::create_directories(dokumente::wz_dir());
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before the function returns. The name carries the house id, under which
    // wasserzeichen_blass is then asked for the picture.
    std::ofstream(dokumente::wz_dir() / ("haus_" + std::to_string(hid) + ".jpg"), std::ios::binary)
        .write(static_cast<const char*>(buf), static_cast<std::streamsize>(len));
    // libvips allocates the buffer with GLib, so it is released with g_free, and the images by
    // dropping their references.
    g_free(buf);
    g_object_unref(drei);
    g_object_unref(rauschen);
}

void BM_wasserzeichen_blass_1600x1200(benchmark::State& state) {
    const long long hid = bestand().hid;
    // Runs before the loop, so making and encoding the noise is not timed.
    foto_anlegen(hid);
    for (auto _ : state) {
        const auto jpeg = dokumente::wasserzeichen_blass(hid, std::string("15"));
        if (!jpeg) state.SkipWithError("kein Bild");
        benchmark::DoNotOptimize(jpeg->data());
    }
    // The PDF benchmark uses the same folder and a document of the same house, so the picture must
    // not stay behind.
    std::filesystem::remove(dokumente::wz_dir() / ("haus_" + std::to_string(hid) + ".jpg"));
}

}  // namespace

BENCHMARK(BM_dokument_pdf_ohne_foto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wasserzeichen_blass_1600x1200)->Unit(benchmark::kMillisecond);
