#include "layout/schriften.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "lib/pdf/fonts.hpp"

namespace layout {

namespace {

// Candidate files (regular, bold) in search order; the Windows folder comes from
// WINDIR at the time of the call.
std::vector<Schriftpaar> schrift_kandidaten() {
    const char* windir = std::getenv("WINDIR");
    const std::string fonts = std::string(windir ? windir : "C:\\Windows") + "/Fonts/";
    return {
        {fonts + "arial.ttf", fonts + "arialbd.ttf"},
        {fonts + "segoeui.ttf", fonts + "segoeuib.ttf"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
         "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
        {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
         "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"},
        {"/Library/Fonts/Arial.ttf", "/Library/Fonts/Arial Bold.ttf"},
    };
}

}  // namespace

Schriftpaar schriften_aus(const std::vector<Schriftpaar>& kandidaten) {
    for (const auto& [regular, bold] : kandidaten) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(regular, ec) ||
            !std::filesystem::is_regular_file(bold, ec))
            continue;
        // A file that is no readable font makes the pair unusable.
        auto r = pdf::add_font_file(regular);
        if (!r) continue;
        auto b = pdf::add_font_file(bold);
        if (!b) continue;
        pdf::register_font("TL", *r, "TL-Bold");
        pdf::register_font("TL-Bold", *b, "TL-Bold");
        return {"TL", "TL-Bold"};
    }
    return {"Helvetica", "Helvetica-Bold"};
}

Schriftpaar schriften() {
    return schriften_aus(schrift_kandidaten());
}

}  // namespace layout
