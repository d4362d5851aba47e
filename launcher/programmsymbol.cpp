/*
 * Draws the program icon with cairo, encodes it as PNG in memory and wraps it in an ICO container,
 * which favicon delivers. ico keeps the finished bytes, so the drawing is done once and later
 * requests reuse it.
 */
#include "launcher/programmsymbol.hpp"

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "core/fehler.hpp"
#include "core/kern.hpp"
#include "lib/web/app.hpp"

namespace programmsymbol {

namespace {

// Goes into the ICO header as a single byte. The house in zeichnen has fixed coordinates for 32
// pixels, so only the background follows a change here.
constexpr int GROESSE = 32;

// Lets unique_ptr release the cairo object on every way out, including the throws below.
struct SurfaceFrei {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFrei {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Receives the PNG in pieces; `ziel` is the string that zeichnen_als_ico passes along.
cairo_status_t anhaengen(void* ziel, const unsigned char* daten, unsigned int laenge) {
    static_cast<std::string*>(ziel)->append(reinterpret_cast<const char*>(daten), laenge);
    return CAIRO_STATUS_SUCCESS;
}

// A white house on the accent colour of the pages, in a rounded square.
void zeichnen(cairo_t* c) {
    const double r = 6, g = GROESSE;
    cairo_new_sub_path(c);
    // The y axis points down, so -90 to 0 degrees is the top right corner, centred at (26, 6).
    // cairo joins the four arcs with straight lines.
    cairo_arc(c, g - r, r, r, -M_PI / 2, 0);
    cairo_arc(c, g - r, g - r, r, 0, M_PI / 2);
    cairo_arc(c, r, g - r, r, M_PI / 2, M_PI);
    cairo_arc(c, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(c);
    cairo_set_source_rgb(c, 0x2f / 255.0, 0x6f / 255.0, 0x73 / 255.0);
    cairo_fill(c);
    cairo_set_source_rgb(c, 1, 1, 1);
    cairo_move_to(c, 5, 16);  // roof
    cairo_line_to(c, 16, 6);
    cairo_line_to(c, 27, 16);
    cairo_close_path(c);
    cairo_fill(c);
    // Spans y 15 to 26 and so overlaps the roof, whose base is at 16, leaving no gap. The door
    // ends at 26 as well.
    cairo_rectangle(c, 8.5, 15, 15, 11);  // walls
    cairo_fill(c);
    cairo_set_source_rgb(c, 0x2f / 255.0, 0x6f / 255.0, 0x73 / 255.0);
    cairo_rectangle(c, 14, 19, 4, 7);  // door
    cairo_fill(c);
}

// Low byte first, as ICO requires: 32 becomes the bytes 20 00 in hex.
void le16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
}

void le32(std::string& s, uint32_t v) {
    le16(s, static_cast<uint16_t>(v & 0xffff));
    le16(s, static_cast<uint16_t>(v >> 16));
}

std::string zeichnen_als_ico() {
    const std::unique_ptr<cairo_surface_t, SurfaceFrei> flaeche(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, GROESSE, GROESSE));
    // cairo reports a failed creation through the status, not through a null pointer.
    if (cairo_surface_status(flaeche.get()) != CAIRO_STATUS_SUCCESS)
        throw Fehler("Das Programmsymbol konnte nicht gezeichnet werden.");
    {
        const std::unique_ptr<cairo_t, CairoFrei> c(cairo_create(flaeche.get()));
        zeichnen(c.get());
        // An error stays in the cairo context, so one check after drawing covers all the calls.
        if (cairo_status(c.get()) != CAIRO_STATUS_SUCCESS)
            throw Fehler("Das Programmsymbol konnte nicht gezeichnet werden.");
    }
    std::string png;
    if (cairo_surface_write_to_png_stream(flaeche.get(), anhaengen, &png) != CAIRO_STATUS_SUCCESS)
        throw Fehler("Das Programmsymbol konnte nicht gezeichnet werden.");
    // ICONDIR with one ICONDIRENTRY; the image follows as PNG
    std::string ico;
    le16(ico, 0);  // reserved
    le16(ico, 1);  // icon
    le16(ico, 1);  // one image
    ico += static_cast<char>(GROESSE);
    ico += static_cast<char>(GROESSE);
    ico += '\0';    // no palette
    ico += '\0';    // reserved
    le16(ico, 1);   // colour planes
    le16(ico, 32);  // bits per pixel
    le32(ico, static_cast<uint32_t>(png.size()));
    // The header above takes 6 bytes and its single entry 16, so the PNG begins at byte 22.
    le32(ico, 6 + 16);  // offset of the image
    return ico + png;
}

}  // namespace

const std::string& ico() {
    // Initialised at the first call, once even with several threads; if drawing throws, the next
    // call tries again.
    static const std::string bytes = zeichnen_als_ico();
    return bytes;
}

web::Response favicon(web::Request&) {
    web::Response res = web::bytes(ico(), "image/x-icon");
    // 86400 seconds, so the browser may reuse the icon for a day.
    res.set_header("Cache-Control", "max-age=86400");
    return res;
}

}  // namespace programmsymbol
