#pragma once
#include <memory>
#include <string>

// A JPEG picture kept as its bytes; the PDF embeds the bytes as they are.
namespace pdf {

struct JpegImage {
    std::shared_ptr<const std::string> bytes;
    int width = 0, height = 0;  // pixels

    // Reads the picture size from the frame header; throws std::invalid_argument
    // for bytes that are no JPEG.
    static JpegImage read(std::string bytes);
};

}  // namespace pdf
