#pragma once
#include <optional>
#include <string>

// Font names of the engine. Documents name fonts by alias ("TL", "TL-Bold",
// "Helvetica"); pango finds the faces through fontconfig by family and weight.
namespace pdf {

struct FontFace {
    std::string family;
    int weight = 400;  // CSS/pango weight: 400 regular, 700 bold
    bool operator==(const FontFace&) const = default;
};

// Makes a TrueType/OpenType file known to fontconfig for this process (once per
// path) and returns its family and weight; nullopt for a missing, unreadable or
// malformed file.
std::optional<FontFace> add_font_file(const std::string& path);

// Registers `alias` for a face; the bold alias is what inline <b> uses inside
// text set in `alias`.
void register_font(const std::string& alias, const FontFace& face,
                   const std::string& bold_alias = "");

// The face behind an alias. Unregistered names are taken as fontconfig families;
// a "-Bold" suffix selects the bold weight (so "Helvetica-Bold" works unregistered).
FontFace font_face(const std::string& alias);
// The face that <b> selects inside text set in `alias`.
FontFace bold_face(const std::string& alias);

// Increases whenever a font file is added; font maps reload when it changed.
unsigned font_generation();

}  // namespace pdf
