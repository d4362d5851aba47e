#pragma once
// Photos on libvips: decoding that refuses damaged data, upright RGB, shrinking into a box,
// fading towards white, JPEG encoding.
#include <stdexcept>
#include <string>
#include <string_view>

namespace image {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct JpegOptions {
    int quality = 85;
    bool optimize_coding = false;
};

// Any format libvips reads (JPEG, PNG, ...): turned upright by its EXIF orientation, 8-bit
// sRGB with three bands (transparency flattened onto white), shrunk to fit max_w × max_h
// keeping its aspect ratio (never enlarged), as JPEG. Throws Error for data that does not
// decode completely.
std::string upright_rgb_jpeg(std::string_view data, int max_w, int max_h, JpegOptions o);

// Every channel becomes a·x + 255·(1 − a), 0 ≤ a ≤ 1, as JPEG. Throws Error.
std::string faded_jpeg(std::string_view data, double a, JpegOptions o);

// `rgb`: w × h pixels of three bytes each, row by row from the top, as baseline JPEG.
// Throws Error.
std::string rgb_jpeg(std::string_view rgb, int w, int h, JpegOptions o);

struct Size {
    int width = 0;
    int height = 0;
    int bands = 0;
};
// Dimensions and bands of encoded data. Throws Error.
Size probe(std::string_view data);

}  // namespace image
