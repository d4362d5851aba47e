#include "lib/pdf/image.hpp"

#include <memory>
#include <new>
#include <stdexcept>

namespace pdf {

namespace {

void free_bytes(void* p) {
    std::unique_ptr<std::shared_ptr<const std::string>>(
        static_cast<std::shared_ptr<const std::string>*>(p));
}

// cairo's PDF output takes size and content of the picture from the JPEG data, so
// the surface itself is a single pixel: cairo copies a surface's pixels when it
// records a page, and megabytes per picture cost more than the rest of a letter.
std::shared_ptr<cairo_surface_t> jpeg_surface(const JpegImage& img) {
    std::shared_ptr<cairo_surface_t> surf(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1),
                                          cairo_surface_destroy);
    auto keep = std::make_unique<std::shared_ptr<const std::string>>(img.bytes);
    const std::string& b = *img.bytes;
    if (cairo_surface_set_mime_data(surf.get(), CAIRO_MIME_TYPE_JPEG,
                                    reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                                    free_bytes, keep.get()) != CAIRO_STATUS_SUCCESS)
        throw std::bad_alloc();
    (void)keep.release();
    return surf;
}

}  // namespace

JpegImage JpegImage::read(std::string bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 4 || s[0] != 0xFF || s[1] != 0xD8) throw std::invalid_argument("not a JPEG image");
    size_t i = 2;
    while (i + 4 <= n) {
        if (s[i] != 0xFF) throw std::invalid_argument("broken JPEG image");
        unsigned char marker = s[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        size_t len = (s[i + 2] << 8) | s[i + 3];
        if (len < 2 || i + 2 + len > n) break;
        bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && len >= 7) {
            JpegImage img;
            img.height = (s[i + 5] << 8) | s[i + 6];
            img.width = (s[i + 7] << 8) | s[i + 8];
            if (img.width <= 0 || img.height <= 0) break;
            img.bytes = std::make_shared<const std::string>(std::move(bytes));
            img.surface = jpeg_surface(img);
            return img;
        }
        i += 2 + len;
    }
    throw std::invalid_argument("JPEG image without size");
}

}  // namespace pdf
