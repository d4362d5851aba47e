/*
 * Each probe takes the bytes of a PDF, puts them in a temporary file, runs one tool on it through
 * the shell and returns or parses what the tool prints. The file lives as long as the local File
 * object, so the tool must have finished before the function returns; run sees to that by reading
 * to the end of the output. Most probes send the tool's error output to /dev/null, so a PDF that
 * cannot be read shows up as empty text, an empty map or zero pages and not as an exception.
 */
#pragma once
// Reads PDFs back through poppler's command-line tools.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/text/regex.hpp"

namespace probe {

inline std::string run(const std::string& cmd) {
    // pclose as the deleter also waits for the child and runs when append throws. The exit status
    // is dropped, and popen succeeds even if the shell then finds no such tool.
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    if (!p) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p.get())) > 0) out.append(buf.data(), n);
    return out;
}

class File {
  public:
    explicit File(const std::string& bytes) {
        char tmpl[] = "/tmp/pdfprobeXXXXXX";
        int fd = mkstemp(tmpl);
        if (fd < 0) throw std::runtime_error("mkstemp");
        close(fd);
        path_ = tmpl;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a tool opens the path.
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~File() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Text of the whole document or of one page (1-based), in reading order.
inline std::string text(const std::string& pdf, int page = 0, bool layout = false) {
    File f(pdf);
    // Page 3 gives " -f 3 -l 3", first and last page alike; 0 leaves the range out and reads the
    // whole document.
    std::string range =
        page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return run("pdftotext -q" + std::string(layout ? " -layout" : "") + range + " '" + f.path() +
               "' - 2>/dev/null");
}

inline std::map<std::string, std::string> info(const std::string& pdf) {
    File f(pdf);
    std::string out = run("pdfinfo '" + f.path() + "' 2>/dev/null");
    std::map<std::string, std::string> m;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl - pos);
        // Only the first colon splits, so a value that holds a time of day keeps its own colons.
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t v = line.find_first_not_of(' ', colon + 1);
            m[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
        }
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return m;
}

inline int pages(const std::string& pdf) {
    auto m = info(pdf);
    // Zero also stands for a file that pdfinfo could not read.
    return m.count("Pages") ? std::stoi(m["Pages"]) : 0;
}

inline std::string fonts(const std::string& pdf) {
    File f(pdf);
    return run("pdffonts '" + f.path() + "' 2>/dev/null");
}

struct Word {
    int page;
    double x0, y0, x1, y1;  // points, y from the top of the page
    std::string text;
};

inline std::vector<Word> words(const std::string& pdf) {
    File f(pdf);
    std::string html = run("pdftotext -q -bbox '" + f.path() + "' - 2>/dev/null");
    std::vector<Word> out;
    // Goes up at each page tag met before the next word, so words of the first page get 1 and
    // empty pages still count.
    int page = 0;
    static const text::Regex word_re(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    size_t pos = 0;
    while (pos < html.size()) {
        size_t next_page = html.find("<page ", pos);
        size_t next_word = html.find("<word ", pos);
        if (next_word == std::string::npos) break;
        if (next_page != std::string::npos && next_page < next_word) {
            ++page;
            // One past the tag's start is enough for the next search not to find the same page
            // again.
            pos = next_page + 1;
            continue;
        }
        size_t end = html.find("</word>", next_word);
        // 7 is the length of "</word>"; the closing tag must be in the piece because fullmatch
        // covers it from end to end.
        const std::string_view chunk =
            std::string_view(html).substr(next_word, end + 7 - next_word);
        if (const auto m = word_re.fullmatch(chunk)) {
            const auto zahl = [&](size_t g) { return std::stod(std::string(m->group(g))); };
            out.push_back({page, zahl(1), zahl(2), zahl(3), zahl(4), std::string(m->group(5))});
        }
        pos = end + 7;
    }
    return out;
}

// Text with every run of white space as one blank.
inline std::string flat(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = c == ' ' || c == '\n' || c == '\f';
        // Leading blanks vanish, since nothing precedes them, but a trailing one stays: "\n a \f"
        // becomes "a ".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

inline size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    // Steps on by one character, so overlapping hits count: "aa" is found twice in "aaa".
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace probe
