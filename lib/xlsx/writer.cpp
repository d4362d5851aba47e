#include "lib/xlsx/writer.hpp"

#include <xlsxwriter.h>

#include <type_traits>
#include <utility>

#include "lib/platform/read_file.hpp"
#include "lib/platform/temp_dir.hpp"

namespace xlsx {

namespace {

void check(lxw_error e, const char* what) {
    if (e != LXW_NO_ERROR) throw WriteError(std::string(what) + ": " + lxw_strerror(e));
}

uint8_t border(Line l) {
    switch (l) {
        case Line::thin:
            return LXW_BORDER_THIN;
        case Line::medium:
            return LXW_BORDER_MEDIUM;
        default:
            return LXW_BORDER_NONE;
    }
}

// 0 means "not set" to the library; black has a code of its own.
lxw_color_t color(std::uint32_t rgb) {
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

}  // namespace

std::string column_name(int col) {
    std::string name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

std::optional<std::uint32_t> parse_rgb(std::string_view hex) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

void Sheet::write(int row, int col, const Value& v, Format f) {
    const auto r = static_cast<lxw_row_t>(row);
    const auto c = static_cast<lxw_col_t>(col);
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                if (f.f_) check(worksheet_write_blank(ws_, r, c, f.f_), "write_blank");
            } else if constexpr (std::is_same_v<T, bool>) {
                check(worksheet_write_boolean(ws_, r, c, x, f.f_), "write_boolean");
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
                check(worksheet_write_number(ws_, r, c, static_cast<double>(x), f.f_),
                      "write_number");
            } else if constexpr (std::is_same_v<T, std::string>) {
                // never as a formula, whatever it begins with
                check(worksheet_write_string(ws_, r, c, x.c_str(), f.f_), "write_string");
            } else if constexpr (std::is_same_v<T, DateTime>) {
                lxw_datetime d{x.date.y,      x.date.m,
                               x.date.d,      x.time.hour,
                               x.time.minute, x.time.second + x.time.microsecond / 1e6};
                check(worksheet_write_datetime(ws_, r, c, &d, f.f_), "write_datetime");
            } else if constexpr (std::is_same_v<T, Time>) {
                const double serial =
                    (x.hour * 3600.0 + x.minute * 60.0 + x.second + x.microsecond / 1e6) / 86400.0;
                check(worksheet_write_number(ws_, r, c, serial, f.f_), "write_number");
            } else {
                throw WriteError("error values cannot be written: " + x.code);
            }
        },
        v);
}

void Sheet::write_formula(int row, int col, const std::string& formula, double result, Format f) {
    check(worksheet_write_formula_num(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                      formula.c_str(), f.f_, result),
          "write_formula");
}

void Sheet::set_column_width(int first_col, int last_col, double width) {
    // libxlsxwriter adds Excel's 5 pixels of padding (7-pixel digits of the default font) to
    // the width it stores; taken off beforehand, the file holds `width` as other writers do.
    const double given = width >= 2 ? width - 5.0 / 7.0 : width;
    check(worksheet_set_column(ws_, static_cast<lxw_col_t>(first_col),
                               static_cast<lxw_col_t>(last_col), given, nullptr),
          "set_column");
}

void Sheet::set_row_height(int row, double points) {
    check(worksheet_set_row(ws_, static_cast<lxw_row_t>(row), points, nullptr), "set_row");
}

void Sheet::freeze_panes(int row, int col) {
    worksheet_freeze_panes(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col));
}

void Sheet::autofilter(int first_row, int first_col, int last_row, int last_col) {
    check(worksheet_autofilter(ws_, static_cast<lxw_row_t>(first_row),
                               static_cast<lxw_col_t>(first_col), static_cast<lxw_row_t>(last_row),
                               static_cast<lxw_col_t>(last_col)),
          "autofilter");
}

void Sheet::repeat_rows(int first_row, int last_row) {
    check(worksheet_repeat_rows(ws_, static_cast<lxw_row_t>(first_row),
                                static_cast<lxw_row_t>(last_row)),
          "repeat_rows");
}

void Sheet::set_landscape() {
    worksheet_set_landscape(ws_);
}

void Sheet::set_paper(int code) {
    worksheet_set_paper(ws_, static_cast<uint8_t>(code));
}

void Sheet::fit_to_pages(int wide, int tall) {
    worksheet_fit_to_pages(ws_, static_cast<uint16_t>(wide), static_cast<uint16_t>(tall));
}

struct Writer::Impl {
    platform::TempDir dir;
    std::string file = (dir.path() / "book.xlsx").string();
    std::string tmpdir = dir.path().string();
    lxw_workbook* wb = nullptr;
    std::vector<std::pair<Style, lxw_format*>> formats;

    explicit Impl(const WriterOptions& options) {
        lxw_workbook_options o{};
        o.tmpdir = tmpdir.data();
        o.constant_memory = options.rows_in_order ? LXW_TRUE : LXW_FALSE;
        wb = workbook_new_opt(file.c_str(), &o);
        if (!wb) throw WriteError("workbook_new failed");
    }
    ~Impl() {
        if (wb) lxw_workbook_free(wb);
    }
};

Writer::Writer(WriterOptions options) : impl_(std::make_unique<Impl>(options)) {}
Writer::~Writer() = default;

Sheet Writer::add_sheet(const std::string& name) {
    if (!impl_->wb) throw WriteError("workbook already finished");
    lxw_worksheet* ws = workbook_add_worksheet(impl_->wb, name.c_str());
    if (!ws) throw WriteError("invalid sheet name: " + name);
    return Sheet(ws);
}

Format Writer::format(const Style& s) {
    for (const auto& [style, f] : impl_->formats)
        if (style == s) return Format(f);
    lxw_format* f = workbook_add_format(impl_->wb);
    if (!f) throw WriteError("workbook_add_format failed");
    if (s.bold) format_set_bold(f);
    if (s.font_size > 0) format_set_font_size(f, s.font_size);
    if (s.font_color) format_set_font_color(f, color(*s.font_color));
    if (s.fill) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        // for a solid pattern the library stores the background as the foreground colour
        format_set_bg_color(f, color(*s.fill));
    }
    if (s.top.line != Line::none) {
        format_set_top(f, border(s.top.line));
        format_set_top_color(f, color(s.top.color));
    }
    if (s.bottom.line != Line::none) {
        format_set_bottom(f, border(s.bottom.line));
        format_set_bottom_color(f, color(s.bottom.color));
    }
    if (s.wrap) format_set_text_wrap(f);
    if (s.vertical_center) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (!s.number_format.empty()) format_set_num_format(f, s.number_format.c_str());
    impl_->formats.emplace_back(s, f);
    return Format(f);
}

std::string Writer::finish() {
    if (!impl_->wb) throw WriteError("workbook already finished");
    // workbook_close frees the workbook whether or not it could write the file
    const lxw_error e = workbook_close(std::exchange(impl_->wb, nullptr));
    check(e, "workbook_close");
    auto bytes = platform::read_file(impl_->file);
    if (!bytes) throw WriteError("the written workbook cannot be read back");
    return std::move(*bytes);
}

}  // namespace xlsx
