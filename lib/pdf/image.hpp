#pragma once
#include <cairo.h>

#include <memory>
#include <string>

// A JPEG picture kept as its bytes; the PDF embeds the bytes as they are.
namespace pdf {

struct JpegImage {
    std::shared_ptr<const std::string> bytes;
    int width = 0, height = 0;  // pixels
    // The picture for cairo: the bytes as MIME data over pixels that are never read.
    // Made once, so every PDF that draws it refers to it instead of copying pixels.
    std::shared_ptr<cairo_surface_t> surface;

    // Reads the picture size from the frame header; throws std::invalid_argument
    // for bytes that are no JPEG.
    static JpegImage read(std::string bytes);
};

}  // namespace pdf
