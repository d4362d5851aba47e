/*
 * Turns a list of cell styles into the text of the workbook's style sheet. Each style is split
 * into font, fill, border pair and number format; a Table per kind returns the id of an equal
 * earlier element or adds a new one, and those ids make up the style's xf element. The xf text is
 * gathered apart because the tables fill up during that loop, while their counts and elements have
 * to stand before the cellXfs in the output. Equal styles are not merged here, so xf n belongs to
 * styles[n - 1].
 */
#include "lib/xlsx/styles_part.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "lib/xlsx/xml_text.hpp"

namespace xlsx {

namespace {

constexpr int kFirstCustomFormat = 164;  // the numbers below belong to the built-in formats

// Drops the top byte of c and writes FF as opaque alpha: 0x1F4E78 gives "FF1F4E78".
std::string rgb(std::uint32_t c) {
    return fmt::format("FF{:06X}", c & 0xFFFFFF);
}

// Each distinct element once, numbered in order of first use after the fixed first ones.
template <class T>
struct Table {
    std::vector<T> items;
    int offset = 0;
    // A linear search, so the cost per style grows with the number of distinct elements. With
    // offset 164 the first format gets 164, a second one 165, and the first again 164.
    int index(const T& t) {
        const auto it = std::find(items.begin(), items.end(), t);
        if (it != items.end()) return offset + static_cast<int>(it - items.begin());
        items.push_back(t);
        return offset + static_cast<int>(items.size()) - 1;
    }
};

using Font = std::tuple<bool, double, std::optional<std::uint32_t>>;

void font(std::string& out, const Font& f) {
    const auto& [bold, size, color] = f;
    out += "<font>";
    if (bold) out += "<b/>";
    out += "<sz val=\"";
    append_number(out, size > 0 ? size : 11.0);
    out += "\"/>";
    if (color) out += "<color rgb=\"" + rgb(*color) + "\"/>";
    out += "<name val=\"Calibri\"/><family val=\"2\"/></font>";
}

void edge(std::string& out, const char* side, const Edge& e) {
    if (e.line == Line::none) {
        out += fmt::format("<{}/>", side);
        return;
    }
    out += fmt::format("<{} style=\"{}\"><color rgb=\"{}\"/></{}>", side,
                       e.line == Line::thin ? "thin" : "medium", rgb(e.color), side);
}

}  // namespace

std::string styles_part(const std::vector<Style>& styles) {
    // Fonts and borders start with their plain element, so that id 0, which the default xf refers
    // to, is taken before the first style; a style that is not bold, with size 0 and no color,
    // finds it again.
    Table<Font> fonts{{Font{false, 0, std::nullopt}}};
    Table<std::uint32_t> fills{{}, 2};  // 0 none and 1 gray125 are required first
    Table<std::pair<Edge, Edge>> borders{{{Edge{}, Edge{}}}};
    Table<std::string> formats{{}, kFirstCustomFormat};

    std::string xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (const Style& s : styles) {
        const int font_id = fonts.index({s.bold, s.font_size, s.font_color});
        const int fill_id = s.fill ? fills.index(*s.fill) : 0;
        const int border_id = borders.index({s.top, s.bottom});
        const int format_id = s.number_format.empty() ? 0 : formats.index(s.number_format);
        xfs += fmt::format(
            "<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\" xfId=\"0\"", format_id,
            font_id, fill_id, border_id);
        // Id 0 is the default of its kind, so a flag is set only where the style departs from it.
        if (format_id) xfs += " applyNumberFormat=\"1\"";
        if (font_id) xfs += " applyFont=\"1\"";
        if (fill_id) xfs += " applyFill=\"1\"";
        if (border_id) xfs += " applyBorder=\"1\"";
        // An alignment is a child element, so this branch needs an end tag for the xf.
        if (s.wrap || s.vertical_center) {
            xfs += " applyAlignment=\"1\"><alignment";
            if (s.vertical_center) xfs += " vertical=\"center\"";
            if (s.wrap) xfs += " wrapText=\"1\"";
            xfs += "/></xf>";
        } else {
            xfs += "/>";
        }
    }

    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The schema fixes the order of the lists from here on: number formats, fonts, fills, borders,
    // then the cell formats.
    if (!formats.items.empty()) {
        out += fmt::format("<numFmts count=\"{}\">", formats.items.size());
        for (size_t i = 0; i < formats.items.size(); ++i) {
            out += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"", kFirstCustomFormat + i);
            append_attribute(out, formats.items[i]);
            out += "\"/>";
        }
        out += "</numFmts>";
    }
    out += fmt::format("<fonts count=\"{}\">", fonts.items.size());
    for (const Font& f : fonts.items) font(out, f);
    out += fmt::format(
        "</fonts><fills count=\"{}\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>",
        fills.items.size() + 2);
    for (const std::uint32_t c : fills.items)
        out += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + rgb(c) +
               "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    out += fmt::format("</fills><borders count=\"{}\">", borders.items.size());
    for (const auto& [top, bottom] : borders.items) {
        out += "<border>";
        edge(out, "left", {});
        edge(out, "right", {});
        edge(out, "top", top);
        edge(out, "bottom", bottom);
        out += "<diagonal/></border>";
    }
    out += fmt::format(
        "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs><cellXfs count=\"{}\">{}</cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles></styleSheet>",
        styles.size() + 1, xfs);
    return out;
}

}  // namespace xlsx
