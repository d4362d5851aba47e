/*
 * Reads a workbook from its ZIP bytes and hands out sheet rows as typed values.
 * Workbook::from_memory follows the relationships to the workbook part and loads shared strings,
 * cell formats and the date system into one Shared, which every Worksheet holds as well. Sheet XML
 * is parsed only when each_row asks for it, and Shared keeps just the latest sheet. Even const
 * reads change that cache, so sheets of one workbook must not be read from two threads at once.
 * Damaged content is reported as ReadError, for sheets only while their rows are read.
 */
#include "lib/xlsx/reader.hpp"

#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

#include "lib/text/unicode.hpp"
#include "lib/xlsx/number_format.hpp"
#include "lib/xlsx/zip_archive.hpp"

namespace xlsx {

namespace {

constexpr int kMaxRow = 1'048'576;
constexpr int kMaxColumn = 16'384;

// Element and attribute names without their namespace prefix.
std::string_view local(const char* name) {
    const std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Gives the first match, or a null node. A null parent has no children in pugixml, so lookups can
// be chained without checks in between.
pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local(c.name()) == name) return c;
    return {};
}

template <class F>
void each_child(pugi::xml_node parent, std::string_view name, F&& f) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local(c.name()) == name) f(c);
}

// The relationship id of a <sheet>: the prefixed attribute "id" (r:id).
std::string rel_id(pugi::xml_node sheet) {
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view n(a.name());
        // Any prefix is accepted because the producer chooses it; an unprefixed "id" does not
        // count.
        if (n.find(':') != std::string_view::npos && local(a.name()) == "id") return a.value();
    }
    return {};
}

// Parses in place: the document's strings point into `xml`, so that buffer must outlive `doc` and
// must not be moved or changed. Callers therefore declare the string first. The whitespace flag
// keeps a blank that is the only content of an element, as in a <t> holding one space.
void parse(pugi::xml_document& doc, std::string& xml, const std::string& part) {
    const auto res = doc.load_buffer_inplace(xml.data(), xml.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!res) throw ReadError("Damaged XML in " + part + ": " + res.description());
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Target of a relationship, resolved against the folder of the part that names it.
std::string resolve(const std::string& source_part, std::string_view target) {
    // An absolute target starts at the archive root, whose entry names have no leading slash.
    if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
    std::vector<std::string> segs;
    std::string_view base(source_part);
    const auto slash = base.rfind('/');
    base = slash == std::string_view::npos ? std::string_view{} : base.substr(0, slash);
    auto push = [&](std::string_view path) {
        while (!path.empty()) {
            const auto p = path.find('/');
            const std::string_view seg = path.substr(0, p);
            // A ".." above the root is ignored. From "xl/workbook.xml", "worksheets/a.xml" gives
            // "xl/worksheets/a.xml" and "../a.xml" gives "a.xml".
            if (seg == "..") {
                if (!segs.empty()) segs.pop_back();
            } else if (!seg.empty() && seg != ".") {
                segs.emplace_back(seg);
            }
            if (p == std::string_view::npos) break;
            path.remove_prefix(p + 1);
        }
    };
    push(base);
    push(target);
    std::string out;
    for (const auto& s : segs) out += (out.empty() ? "" : "/") + s;
    return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; the empty name stands for the package
// itself and gives "_rels/.rels".
std::string rels_part_of(const std::string& part) {
    const auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

// `target` is already resolved to an archive entry name by relationships().
struct Relationship {
    std::string id, type, target;
};

// "_xHHHH_" at s[i], the way workbooks escape characters XML cannot carry.
std::optional<char32_t> escape_at(std::string_view s, std::size_t i) {
    // The length test comes first, so an `i` beyond the end is allowed; unescape relies on this
    // when it looks for a second escape.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return std::nullopt;
    unsigned v = 0;
    const auto r = std::from_chars(s.data() + i + 2, s.data() + i + 6, v, 16);
    // All four characters must be hex digits; from_chars would otherwise stop early and still
    // report success.
    if (r.ec != std::errc{} || r.ptr != s.data() + i + 6) return std::nullopt;
    return static_cast<char32_t>(v);
}

// Decodes from left to right and never looks at its own output again. "_x005F_x000A_" therefore
// gives the text "_x000A_": the first escape yields "_", and the rest, "x000A_", no longer starts
// with one.
std::string unescape(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = escape_at(s, i);
        if (!c) {
            out += s[i++];
            continue;
        }
        // Characters above U+FFFF are written as two escapes, a surrogate pair. "_xD83D__xDE00_"
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both escapes, 14 characters, are
        // consumed.
        if (*c >= 0xD800 && *c <= 0xDBFF) {
            const auto low = escape_at(s, i + 7);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                text::append_utf8(out, 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00));
                i += 14;
                continue;
            }
        }
        if (*c >= 0xD800 && *c <= 0xDFFF) {  // lone surrogate: keep the text as written
            out += s[i++];
            continue;
        }
        text::append_utf8(out, *c);
        i += 7;
    }
    return out;
}

// Plain or rich text (<t> directly, or runs <r><t>); phonetic guides are left out.
std::string rich_text(pugi::xml_node n) {
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const auto name = local(c.name());
        if (name == "t") {
            out += c.text().get();
        } else if (name == "r") {
            if (const auto t = child(c, "t")) out += t.text().get();
        }
    }
    // Runs are joined without a separator and unescaped once, as a whole.
    return unescape(out);
}

// Splits "AB12" into column 1 * 26 + 2 = 28 and row 12, both counted from 1. `row` and `col` are
// written only on success, so the caller's defaults survive a failure.
bool parse_cell_ref(std::string_view ref, int& row, int& col) {
    std::size_t i = 0;
    int c = 0;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        // Checked after each letter, so a long run of letters cannot overflow c. The last valid
        // column, "XFD", gives exactly 16384.
        if (c > kMaxColumn) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    int r = 0;
    const auto res = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (res.ec != std::errc{} || res.ptr != ref.data() + ref.size()) return false;
    if (r < 1 || r > kMaxRow) return false;
    row = r;
    col = c;
    return true;
}

// The number must fill all n characters: "1:" read with n = 2 fails.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    const auto r = std::from_chars(s.data() + at, s.data() + at + n, out);
    return r.ec == std::errc{} && r.ptr == s.data() + at + n;
}

// ISO 8601 as cells of type "d" carry it.
std::optional<Value> parse_iso(std::string_view s) {
    auto time_at = [&](std::size_t at, Time& t) {
        // The length test stands before the first index into s, and && and || evaluation order
        // keeps it there. On failure `t` may be half filled, so callers drop it.
        if (!digits(s, at, 2, t.hour) || s.size() < at + 8 || s[at + 2] != ':' ||
            !digits(s, at + 3, 2, t.minute) || s[at + 5] != ':' || !digits(s, at + 6, 2, t.second))
            return false;
        std::size_t i = at + 8;
        if (i < s.size() && s[i] == '.') {
            // The first fraction digit counts 100000 microseconds: ".5" gives 500000. After six
            // digits scale is 0, so further digits are read but add nothing.
            int scale = 100000, us = 0;
            for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
                us += (s[i] - '0') * scale;
                scale /= 10;
            }
            t.microsecond = us;
        }
        // A "Z" is accepted and dropped without any conversion; an offset such as "+01:00" leaves
        // characters over and fails.
        if (i < s.size() && s[i] == 'Z') ++i;
        return i == s.size() && t.hour < 24 && t.minute < 60 && t.second < 60;
    };
    // A colon at index 2 marks a time without a date, since a date has year digits there.
    if (s.size() >= 8 && s[2] == ':') {
        Time t;
        if (time_at(0, t)) return t;
        return std::nullopt;
    }
    text::Date d;
    if (!digits(s, 0, 4, d.y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, d.m) ||
        s[7] != '-' || !digits(s, 8, 2, d.d) || !text::Date::valid(d.y, d.m, d.d))
        return std::nullopt;
    DateTime dt{d, {}};
    if (s.size() == 10) return dt;
    if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
    if (!time_at(11, dt.time)) return std::nullopt;
    return dt;
}

}  // namespace

// Everything the sheets of one workbook have in common. from_memory fills strings, xf_kinds and
// date1904 before any cell is read; later only the sheet cache changes. Cells refer to strings and
// xf_kinds by position, so entries must stay in file order.
struct Shared {
    Shared(std::shared_ptr<const std::string> bytes, std::size_t cap)
        : zip(std::move(bytes), cap) {}
    ZipArchive zip;
    std::vector<std::string> strings;
    std::vector<FormatKind> xf_kinds;
    bool date1904 = false;
    // The sheet read last stays parsed, so a header search followed by the data
    // rows reads its part once.
    std::string cached_part;
    // Declared before cached_doc, which points into it, so that the document is destroyed first.
    std::string cached_xml;
    pugi::xml_document cached_doc;

    std::vector<Relationship> relationships(const std::string& part) {
        std::vector<Relationship> out;
        const std::string rels = rels_part_of(part);
        auto xml = zip.read(rels);
        // A part without relationships is normal and gives an empty list.
        if (!xml) return out;
        pugi::xml_document doc;
        parse(doc, *xml, rels);
        each_child(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
            // External targets are no archive entries, so they are left out before their target is
            // resolved.
            if (std::string_view(r.attribute("TargetMode").value()) == "External") return;
            out.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                           resolve(part, r.attribute("Target").value())});
        });
        return out;
    }

    // Nodes handed out here live only until a different part is requested, because that resets the
    // document. A callback of each_row must therefore not read another sheet of the same workbook.
    pugi::xml_node sheet_root(const std::string& part) {
        if (cached_part != part) {
            // The name is cleared first and set last, so if reading or parsing throws, the next
            // call does not take a half-built document for a cached one.
            cached_part.clear();
            cached_doc.reset();
            cached_xml.clear();
            auto xml = zip.read(part);
            if (!xml) throw ReadError("The workbook lacks its sheet " + part);
            // The text moves to its final place before parsing, since the parsed nodes keep
            // pointers into it.
            cached_xml = std::move(*xml);
            parse(cached_doc, cached_xml, part);
            cached_part = part;
        }
        return cached_doc.document_element();
    }

    Value cell_value(pugi::xml_node c, std::string_view ref) const {
        // A cell without a type attribute is a number.
        const std::string_view t = c.attribute("t") ? c.attribute("t").value() : "n";
        if (t == "inlineStr") {
            if (const auto is = child(c, "is")) return rich_text(is);
            return {};
        }
        const auto v = child(c, "v");
        const std::string_view text = v ? v.text().get() : "";
        // This comes before the type checks, so a cell with a format but no content gives a
        // default Value, not an error.
        if (text.empty()) return {};
        if (t == "n") {
            Value num;
            // A point or exponent decides the type: "1e3" becomes the double 1000, while "1000"
            // stays an exact 64-bit integer.
            if (text.find_first_of(".eE") != std::string_view::npos) {
                double d = 0;
                const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
                if (r.ec != std::errc{} || r.ptr != text.data() + text.size())
                    throw ReadError("Invalid number in cell " + std::string(ref));
                num = d;
            } else {
                std::int64_t i = 0;
                const auto r = std::from_chars(text.data(), text.data() + text.size(), i);
                // On overflow from_chars still moves ptr past all digits, so stray characters are
                // caught here and a merely too long integer goes on to be read as a double.
                if (r.ptr != text.data() + text.size() ||
                    (r.ec != std::errc{} && r.ec != std::errc::result_out_of_range))
                    throw ReadError("Invalid number in cell " + std::string(ref));
                if (r.ec == std::errc::result_out_of_range) {
                    double d = 0;
                    std::from_chars(text.data(), text.data() + text.size(), d);
                    num = d;
                } else
                    num = i;
            }
            // "s" is a position in xf_kinds, 0 when absent; one past the end leaves a plain
            // number. Only Date formats convert, so elapsed times stay numeric.
            const unsigned s = c.attribute("s").as_uint(0);
            if (s < xf_kinds.size() && xf_kinds[s] == FormatKind::Date) {
                const double serial = std::holds_alternative<double>(num)
                                          ? std::get<double>(num)
                                          : static_cast<double>(std::get<std::int64_t>(num));
                return from_serial(serial, date1904);
            }
            return num;
        }
        if (t == "s") {
            std::size_t idx = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), idx);
            // Without a shared strings part the list is empty, and every such cell with content
            // fails here.
            if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || idx >= strings.size())
                throw ReadError("Invalid shared string in cell " + std::string(ref));
            return strings[idx];
        }
        if (t == "b") {
            if (text == "1" || text == "true") return true;
            if (text == "0" || text == "false") return false;
            throw ReadError("Invalid truth value in cell " + std::string(ref));
        }
        if (t == "e") return CellError{std::string(text)};
        if (t == "d") {
            if (auto d = parse_iso(text)) return *d;
            throw ReadError("Invalid date in cell " + std::string(ref));
        }
        // Any type not handled above ends here too.
        return std::string(text);  // "str": text result of a formula
    }
};

// Sharing ownership keeps the archive and the strings alive, so a Worksheet can outlive its
// Workbook.
Worksheet::Worksheet(std::shared_ptr<Shared> shared, std::string title, std::string part)
    : shared_(std::move(shared)), title_(std::move(title)), part_(std::move(part)) {}

// Calls fn with rising row numbers until it returns false; a last_row of 0 or less means no upper
// end. Missing rows before a row in the range are handed out empty: with first_row 2 and only rows
// 1 and 4 in the file, fn gets 2 and 3 empty, then 4. Nothing follows the last row found. The Row
// is a buffer reused for the next call, so fn must copy what it keeps.
void Worksheet::each_row(int first_row, int last_row,
                         const std::function<bool(int, const Row&)>& fn) const {
    if (first_row < 1) first_row = 1;
    const pugi::xml_node data = child(shared_->sheet_root(part_), "sheetData");
    const Row empty;
    int next = first_row;  // the next row number to hand out
    int counter = 0;       // rows without a number follow the one before
    Row cells;
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || local(r.name()) != "row") continue;
        int number = counter + 1;
        if (const auto a = r.attribute("r")) {
            number = a.as_int(0);
            if (number < 1 || number > kMaxRow)
                throw ReadError("Invalid row number " + std::string(a.value()));
        }
        if (number > kMaxRow) throw ReadError("Too many rows in sheet " + title_);
        // Set before the range check, so that rows without a number also count on from skipped
        // ones.
        counter = number;
        // A repeated row number ends here as well; the first row with it wins.
        if (number < next) continue;  // before the range, or out of order
        if (last_row > 0 && number > last_row) break;
        for (; next < number; ++next)
            if (!fn(next, empty)) return;
        cells.clear();
        int col = 0;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || local(c.name()) != "c") continue;
            const char* ref = c.attribute("r").value();
            // A cell without a reference goes right after the previous one. The row in a reference
            // is parsed but not used; the enclosing row counts.
            int cell_row = number, cell_col = col + 1;
            if (*ref && !parse_cell_ref(ref, cell_row, cell_col))
                throw ReadError("Invalid cell reference " + std::string(ref));
            if (cell_col > kMaxColumn) throw ReadError("Too many columns in sheet " + title_);
            col = cell_col;
            Value v = shared_->cell_value(c, ref);
            // A column already covered, by a repeated or out-of-order cell, is overwritten in
            // place. Otherwise the gap is filled with default values: after A, a cell in D resizes
            // to 3 and is pushed as the 4th. A Row ends at its highest cell, so callers must check
            // its size before indexing.
            if (static_cast<std::size_t>(cell_col) <= cells.size()) {
                cells[static_cast<std::size_t>(cell_col) - 1] = std::move(v);
            } else {
                cells.resize(static_cast<std::size_t>(cell_col) - 1);
                cells.push_back(std::move(v));
            }
        }
        ++next;
        if (!fn(number, cells)) return;
    }
}

// Copies each row out of the shared buffer. As gaps are filled, element i is row first_row + i,
// with a first_row below 1 taken as 1.
std::vector<Row> Worksheet::rows(int first_row, int last_row) const {
    std::vector<Row> out;
    each_row(first_row, last_row, [&](int, const Row& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

bool Workbook::date1904() const {
    return shared_->date1904;
}

Workbook Workbook::from_file(const std::string& path, Limits limits) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ReadError("Cannot open file " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) throw ReadError("Cannot read file " + path);
    return from_memory(std::move(ss).str(), limits);
}

// Loads all but the sheets themselves: a sheet entry whose part is absent from the archive is
// noticed only when its rows are read.
Workbook Workbook::from_memory(std::string bytes, Limits limits) {
    auto data = std::make_shared<const std::string>(std::move(bytes));
    Workbook wb;
    wb.shared_ = std::make_shared<Shared>(data, limits.max_inflated);
    Shared& sh = *wb.shared_;

    std::string book_part;
    // Types are compared by their ending because the strict and transitional forms of the format
    // differ in what comes before it.
    for (const auto& r : sh.relationships(""))
        if (ends_with(r.type, "/officeDocument")) book_part = r.target;
    if (book_part.empty()) book_part = "xl/workbook.xml";
    auto book_xml = sh.zip.read(book_part);
    if (!book_xml) throw ReadError("File is not a workbook: it has no workbook part");
    pugi::xml_document book;
    parse(book, *book_xml, book_part);
    const pugi::xml_node root = book.document_element();
    if (local(root.name()) != "workbook") throw ReadError("File is not a workbook");
    if (const auto pr = child(root, "workbookPr")) {
        const std::string_view v = pr.attribute("date1904").value();
        sh.date1904 = v == "1" || v == "true";
    }

    const auto rels = sh.relationships(book_part);
    for (const auto& r : rels) {
        if (ends_with(r.type, "/sharedStrings")) {
            auto xml = sh.zip.read(r.target);
            // Strings and styles are optional parts.
            if (!xml) continue;
            pugi::xml_document doc;
            parse(doc, *xml, r.target);
            // Each <si> adds one entry, even an empty one; otherwise later indexes would point to
            // the wrong string.
            each_child(doc.document_element(), "si",
                       [&](pugi::xml_node si) { sh.strings.push_back(rich_text(si)); });
        } else if (ends_with(r.type, "/styles")) {
            auto xml = sh.zip.read(r.target);
            if (!xml) continue;
            pugi::xml_document doc;
            parse(doc, *xml, r.target);
            const pugi::xml_node ss = doc.document_element();
            std::vector<std::pair<int, FormatKind>> custom;
            // Custom formats are collected first because the xf entries below look them up by id.
            each_child(child(ss, "numFmts"), "numFmt", [&](pugi::xml_node f) {
                custom.emplace_back(f.attribute("numFmtId").as_int(-1),
                                    format_kind(f.attribute("formatCode").value()));
            });
            each_child(child(ss, "cellXfs"), "xf", [&](pugi::xml_node xf) {
                const int id = xf.attribute("numFmtId").as_int(0);
                // A format code in the file overrides the built-in meaning of its id, and the last
                // one wins if an id repeats.
                FormatKind kind = builtin_format_kind(id);
                for (const auto& [cid, ck] : custom)
                    if (cid == id) kind = ck;
                sh.xf_kinds.push_back(kind);
            });
        }
    }

    // Keeps the order of the workbook's list. Entries whose relationship is of another type, such
    // as chart sheets, are left out.
    each_child(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
        const std::string id = rel_id(s);
        for (const auto& r : rels) {
            if (r.id == id && ends_with(r.type, "/worksheet")) {
                wb.sheets_.push_back(Worksheet(wb.shared_, s.attribute("name").value(), r.target));
                break;
            }
        }
    });
    return wb;
}

}  // namespace xlsx
