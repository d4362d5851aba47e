/*
 * Paints a beach scene with cairo, converts it to packed RGB bytes and stores it as a JPEG for
 * each of the first two houses. `wasserzeichen_bilder` drives this: `strandbild` owns the surface
 * and reads its pixels back, and `zeichnen` paints on it from back to front with the small shape
 * helpers. Coordinates are pixels with y growing downwards, and smoothing is off, so shapes have
 * hard edges.
 */
#include "setup/bilder.hpp"

#include <cairo.h>

#include <array>
#include <filesystem>
#include <memory>

#include "core/fehler.hpp"
#include "documents/wasserzeichen.hpp"
#include "lib/image/image.hpp"
#include "lib/platform/atomic_file.hpp"

namespace beispieldaten {

namespace fs = std::filesystem;

namespace {

// Channels run from 0 to 255. They are signed so that a gradient may also fall from one colour to
// the other.
struct Farbe {
    int r, g, b;
};

// `palme_x` is the foot of the trunk. The fronds reach from 180 left of it to 270 right of it, so
// values from about 180 to 1330 keep the palm inside the picture.
struct Variante {
    Farbe oben, horizont;
    double palme_x;
};
constexpr std::array<Variante, 2> VARIANTEN = {{
    {{60, 120, 200}, {250, 180, 120}, 352},
    {{40, 90, 160}, {150, 200, 230}, 1280},
}};

constexpr int HORIZONT = 550;
constexpr Farbe SONNE{255, 215, 120}, MEER{30, 110, 160}, SAND{230, 205, 160}, STAMM{90, 60, 35},
    WEDEL{40, 110, 50};
// Offsets from the top of the trunk to the frond tips; a negative second value points up.
constexpr std::array<std::array<double, 2>, 5> WEDEL_ENDEN = {
    {{-220, 60}, {-160, -40}, {0, -90}, {170, -40}, {230, 60}}};

struct SurfaceFrei {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFrei {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

void farbe(cairo_t* c, Farbe f) {
    cairo_set_source_rgb(c, f.r / 255.0, f.g / 255.0, f.b / 255.0);
}

// Pixel (x, y) covers [x, x + 1) × [y, y + 1); its centre is what the unsmoothed
// rasteriser tests, so a box from corner to corner includes both corner pixels.
void kasten(cairo_t* c, double x1, double y1, double x2, double y2, Farbe f) {
    farbe(c, f);
    cairo_rectangle(c, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    cairo_fill(c);
}

// Takes corner pixels like `kasten`, both included: x from 992 to 1184 gives centre 1088.5 and
// radius 96.5.
void ellipse(cairo_t* c, double x1, double y1, double x2, double y2, Farbe f) {
    farbe(c, f);
    // The scaling applies only while the unit circle is added. cairo keeps the path across the
    // restore, so the fill still finds the ellipse and later shapes are not distorted.
    cairo_save(c);
    cairo_translate(c, (x1 + x2 + 1) / 2, (y1 + y2 + 1) / 2);
    cairo_scale(c, (x2 - x1 + 1) / 2, (y2 - y1 + 1) / 2);
    cairo_arc(c, 0, 0, 1, 0, 2 * 3.141592653589793);
    cairo_restore(c);
    cairo_fill(c);
}

// The half pixel moves both ends to pixel centres.
void strich(cairo_t* c, double x1, double y1, double x2, double y2, double breite, Farbe f) {
    farbe(c, f);
    cairo_set_line_width(c, breite);
    cairo_move_to(c, x1 + 0.5, y1 + 0.5);
    cairo_line_to(c, x2 + 0.5, y2 + 0.5);
    cairo_stroke(c);
}

void zeichnen(cairo_t* c, const Variante& v) {
    cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(c, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(c, 1);
    // One line of width 1 through the centre of each row fills just that row. `t` stays below 1:
    // in the first variant red is 60 at the top, 155 at y=275 and 249 in the last row, not 250.
    for (int y = 0; y < HORIZONT; ++y) {
        const double t = static_cast<double>(y) / HORIZONT;
        // cut towards zero, not rounded
        const auto kanal = [t](int oben, int unten) {
            return static_cast<int>(oben + (unten - oben) * t);
        };
        farbe(c, {kanal(v.oben.r, v.horizont.r), kanal(v.oben.g, v.horizont.g),
                  kanal(v.oben.b, v.horizont.b)});
        cairo_move_to(c, 0, y + 0.5);
        cairo_line_to(c, BILD_BREITE, y + 0.5);
        cairo_stroke(c);
    }
    ellipse(c, 0.62 * BILD_BREITE, 280, 0.74 * BILD_BREITE, 470, SONNE);
    // Sea and sand both include row 750; the sand is painted later and wins.
    kasten(c, 0, HORIZONT, BILD_BREITE, 750, MEER);
    kasten(c, 0, 750, BILD_BREITE, BILD_HOEHE, SAND);
    const double x0 = v.palme_x;
    strich(c, x0, 950, x0 + 40, 450, 26, STAMM);
    for (const auto& [dx, dy] : WEDEL_ENDEN)
        strich(c, x0 + 40, 450, x0 + 40 + dx, 450 + dy, 30, WEDEL);
}

}  // namespace

std::string strandbild(int position) {
    const std::unique_ptr<cairo_surface_t, SurfaceFrei> flaeche(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, BILD_BREITE, BILD_HOEHE));
    // cairo reports a failed creation through the status of the returned object and not by a null
    // pointer.
    if (cairo_surface_status(flaeche.get()) != CAIRO_STATUS_SUCCESS)
        throw Fehler("Das Hausbild konnte nicht gezeichnet werden.");
    {
        const std::unique_ptr<cairo_t, CairoFrei> c(cairo_create(flaeche.get()));
        zeichnen(c.get(), VARIANTEN[position == 0 ? 0 : 1]);
        // A cairo context keeps its first error, so one check after all the drawing covers every
        // call.
        if (cairo_status(c.get()) != CAIRO_STATUS_SUCCESS)
            throw Fehler("Das Hausbild konnte nicht gezeichnet werden.");
    }
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(flaeche.get());
    const unsigned char* daten = cairo_image_surface_get_data(flaeche.get());
    // Rows are found by the stride in bytes, as cairo may pad them beyond the pixels.
    const int schritt = cairo_image_surface_get_stride(flaeche.get());
    std::string rgb(static_cast<size_t>(BILD_BREITE) * BILD_HOEHE * 3, '\0');
    size_t o = 0;
    for (int y = 0; y < BILD_HOEHE; ++y) {
        const auto* zeile =
            reinterpret_cast<const uint32_t*>(daten + static_cast<size_t>(y) * schritt);
        for (int x = 0; x < BILD_BREITE; ++x) {
            // one native-endian word per pixel: 0x00RRGGBB
            const uint32_t p = zeile[x];
            // The top pixel of the first variant, 0x003C78C8, becomes the bytes 60, 120, 200.
            rgb[o++] = static_cast<char>((p >> 16) & 0xff);
            rgb[o++] = static_cast<char>((p >> 8) & 0xff);
            rgb[o++] = static_cast<char>(p & 0xff);
        }
    }
    return rgb;
}

void wasserzeichen_bilder(kern::Kern&, const std::vector<int64_t>& hids) {
    const fs::path ordner = dokumente::wz_dir();
    fs::create_directories(ordner);
    // `p` is the place in the list, not the id: it chooses the variant, while the id names the
    // file.
    for (size_t p = 0; p < hids.size() && p < 2; ++p) {
        const fs::path ziel = ordner / ("haus_" + std::to_string(hids[p]) + ".jpg");
        std::error_code ec;
        // symlink_status doesn't follow links, so even a link to a missing target counts as
        // existing and is kept. If the status can't be read, the picture is drawn and written.
        if (fs::exists(fs::symlink_status(ziel, ec))) continue;
        const std::string jpeg =
            image::rgb_jpeg(strandbild(static_cast<int>(p)), BILD_BREITE, BILD_HOEHE, {82, false});
        platform::write_file_atomic(ziel, jpeg);
    }
}

}  // namespace beispieldaten
