/*
 * Turns encoded pictures or raw RGB bytes into JPEG through libvips. Encoded input is first
 * decoded whole into a Pixel, then wrapped again as a libvips image, brought to 8-bit three-band
 * sRGB where needed, changed and encoded. libvips pipelines are lazy: the steps between decoding
 * and encoding mostly do their work inside the JPEG save, so the decoded bytes must live until
 * then. Failing libvips calls become an Error carrying the library's own message.
 */
#include "lib/image/image.hpp"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace image {

namespace {

// Gives up one GObject reference. Images built from this one hold references of their own, so a
// handle may be replaced as soon as the next step exists.
struct Unref {
    void operator()(VipsImage* p) const { g_object_unref(p); }
};
using Img = std::unique_ptr<VipsImage, Unref>;

// libvips appends to its error buffer until it is cleared; without the clear the next failure
// would repeat this message.
[[noreturn]] void fail(const char* what) {
    std::string msg = std::string(what) + ": " + vips_error_buffer();
    vips_error_clear();
    throw Error(msg);
}

void start() {
    static std::once_flag once;
    // If the initialisation throws, call_once leaves the flag unset and the next caller tries
    // again.
    std::call_once(once, [] {
        if (VIPS_INIT("tavelund")) fail("vips init");
        // Results are never reused: a cache could hand out a decoded picture whose file
        // was replaced since.
        vips_cache_set_max(0);
    });
}

template <class F>
Img step(const Img& in, const char* what, F&& f) {
    VipsImage* out = nullptr;
    if (f(in.get(), &out)) fail(what);
    return Img(out);
}

struct UnrefRegion {
    void operator()(VipsRegion* p) const { g_object_unref(p); }
};

// Decoded pixels with what a pipeline needs to know about them.
struct Pixel {
    std::string daten;
    int w = 0, h = 0, baender = 0;
    VipsBandFormat format = VIPS_FORMAT_UCHAR;
    VipsInterpretation deutung = VIPS_INTERPRETATION_sRGB;
    int orientierung = 0;
};

Pixel decode(std::string_view data) {
    start();
    if (data.empty()) throw Error("no image data");
    // sequential: the loader decodes straight into our region, not into a copy of its own
    VipsImage* p =
        vips_image_new_from_buffer(data.data(), data.size(), "", "fail_on", VIPS_FAIL_ON_WARNING,
                                   "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!p) fail("decode");
    const Img lazy(p);
    // A truncated or corrupt file is an error, not a half-grey picture. The pixels are
    // decoded here in this thread: worker threads only warn about a failing decoder.
    const std::unique_ptr<VipsRegion, UnrefRegion> region(vips_region_new(lazy.get()));
    // Opening read little more than the header; preparing this full-size rectangle is what decodes
    // the pixels, from the top down as sequential access demands.
    VipsRect alles{0, 0, lazy->Xsize, lazy->Ysize};
    if (!region || vips_region_prepare(region.get(), &alles)) fail("decode");
    Pixel px;
    px.w = lazy->Xsize;
    px.h = lazy->Ysize;
    px.baender = lazy->Bands;
    px.format = lazy->BandFmt;
    px.deutung = vips_image_get_interpretation(lazy.get());
    if (vips_image_get_typeof(lazy.get(), VIPS_META_ORIENTATION) &&
        vips_image_get_int(lazy.get(), VIPS_META_ORIENTATION, &px.orientierung))
        px.orientierung = 0;
    const size_t zeile = VIPS_IMAGE_SIZEOF_LINE(lazy.get());
    px.daten.resize(zeile * static_cast<size_t>(px.h));
    // Copied row by row because lines in a region may lie further apart than `zeile`. 8-bit RGB of
    // 100 × 50 gives 300 bytes a line and 15000 in all.
    for (int y = 0; y < px.h; ++y)
        std::memcpy(px.daten.data() + zeile * static_cast<size_t>(y),
                    VIPS_REGION_ADDR(region.get(), 0, y), zeile);
    return px;
}

// An image over the decoded pixels (no copy: `px` must outlive it).
Img bild(const Pixel& px) {
    VipsImage* roh = vips_image_new_from_memory(px.daten.data(), px.daten.size(), px.w, px.h,
                                                px.baender, px.format);
    if (!roh) fail("memory image");
    const Img speicher(roh);
    // Raw bytes do not say what their colours mean, so the image is tagged with the interpretation
    // decode noted; rgb decides by it.
    Img out = step(speicher, "copy", [&](VipsImage* i, VipsImage** o) {
        return vips_copy(i, o, "interpretation", px.deutung, nullptr);
    });
    if (px.orientierung) vips_image_set_int(out.get(), VIPS_META_ORIENTATION, px.orientierung);
    return out;
}

// 8-bit sRGB, three bands; alpha flattened onto white.
Img rgb(Img im) {
    // Converted before flattening, so that 255 is white: on a 16-bit scale it would be almost
    // black.
    if (vips_image_get_interpretation(im.get()) != VIPS_INTERPRETATION_sRGB ||
        im->BandFmt != VIPS_FORMAT_UCHAR)
        im = step(im, "colourspace", [](VipsImage* i, VipsImage** o) {
            return vips_colourspace(i, o, VIPS_INTERPRETATION_sRGB, nullptr);
        });
    if (vips_image_hasalpha(im.get())) {
        im = step(im, "flatten", [](VipsImage* i, VipsImage** o) {
            VipsArrayDouble* weiss = vips_array_double_newv(3, 255.0, 255.0, 255.0);
            const int r = vips_flatten(i, o, "background", weiss, nullptr);
            vips_area_unref(VIPS_AREA(weiss));
            return r;
        });
    }
    if (im->Bands > 3)
        im = step(im, "extract", [](VipsImage* i, VipsImage** o) {
            return vips_extract_band(i, o, 0, "n", 3, nullptr);
        });
    if (im->Bands == 1)
        im = step(im, "bandjoin", [](VipsImage* i, VipsImage** o) {
            VipsImage* drei[] = {i, i, i};
            return vips_bandjoin(drei, o, 3, nullptr);
        });
    if (im->BandFmt != VIPS_FORMAT_UCHAR)
        im = step(im, "cast", [](VipsImage* i, VipsImage** o) {
            return vips_cast(i, o, VIPS_FORMAT_UCHAR, nullptr);
        });
    return im;
}

std::string encode(const Img& im, JpegOptions o) {
    void* buf = nullptr;
    size_t n = 0;
    // The pending steps run here. strip drops the metadata, the orientation tag included; the
    // buffer is allocated by GLib and belongs to the caller, hence g_free.
    if (vips_jpegsave_buffer(im.get(), &buf, &n, "Q", o.quality, "optimize_coding",
                             o.optimize_coding ? TRUE : FALSE, "strip", TRUE, nullptr))
        fail("jpeg");
    std::string out(static_cast<const char*>(buf), n);
    g_free(buf);
    return out;
}

}  // namespace

std::string upright_rgb_jpeg(std::string_view data, int max_w, int max_h, JpegOptions o) {
    const Pixel px = decode(data);
    Img im = bild(px);
    // Turned before measuring, since a quarter turn swaps width and height.
    im = step(im, "autorotate",
              [](VipsImage* i, VipsImage** out) { return vips_autorot(i, out, nullptr); });
    im = rgb(std::move(im));
    const int w = im->Xsize, h = im->Ysize;
    if (w > max_w || h > max_h) {
        // The tighter side decides: 4000 × 3000 into 1600 × 1600 gives f = 0.4 and 1600 × 1200.
        // The lower bound of 1 keeps very narrow pictures from rounding to 0.
        const double f = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
        const int tw = std::max(1, static_cast<int>(std::lround(w * f)));
        const int th = std::max(1, static_cast<int>(std::lround(h * f)));
        im = step(im, "resize", [&](VipsImage* i, VipsImage** out) {
            return vips_resize(i, out, static_cast<double>(tw) / w, "vscale",
                               static_cast<double>(th) / h, nullptr);
        });
    }
    return encode(im, o);
}

std::string faded_jpeg(std::string_view data, double a, JpegOptions o) {
    a = std::clamp(a, 0.0, 1.0);
    Pixel px = decode(data);
    if (px.format == VIPS_FORMAT_UCHAR && px.baender == 3 &&
        px.deutung == VIPS_INTERPRETATION_sRGB) {
        // the common case, a photo in 8-bit RGB: one table lookup per byte
        unsigned char tabelle[256];
        // With a = 0.4, 100 becomes 40 + 153 = 193, while 255 stays 255.
        for (int x = 0; x < 256; ++x)
            tabelle[x] = static_cast<unsigned char>(std::lround(a * x + 255.0 * (1.0 - a)));
        // char may be signed; without the inner cast, bytes above 127 could index before the
        // table.
        for (char& c : px.daten) c = static_cast<char>(tabelle[static_cast<unsigned char>(c)]);
        return encode(bild(px), o);
    }
    Img im = rgb(bild(px));
    im = step(im, "fade", [a](VipsImage* i, VipsImage** out) {
        return vips_linear1(i, out, a, 255.0 * (1.0 - a), "uchar", TRUE, nullptr);
    });
    return encode(im, o);
}

std::string rgb_jpeg(std::string_view rgb, int w, int h, JpegOptions o) {
    start();
    // The signs are tested first, as a negative size would turn into a huge size_t. 2 × 2 pixels
    // need 12 bytes.
    if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3)
        throw Error("rgb: the data does not match the size");
    VipsImage* roh = vips_image_new_from_memory(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    if (!roh) fail("memory image");
    const Img speicher(roh);
    const Img im = step(speicher, "copy", [](VipsImage* i, VipsImage** out) {
        return vips_copy(i, out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    });
    return encode(im, o);
}

// Decodes all pixels, so damaged data throws here too. The size is the stored one, before the
// orientation tag is applied.
Size probe(std::string_view data) {
    const Pixel px = decode(data);
    return {px.w, px.h, px.baender};
}

}  // namespace image
