// Template loaders: a folder on disk and an in-memory map.
#include <fstream>
#include <sstream>

#include "lib/jinja/jinja.hpp"

namespace jinja {

namespace fs = std::filesystem;

// The folder is not checked here, so a missing one shows up later as TemplateNotFound or as an
// empty listing.
FileSystemLoader::FileSystemLoader(fs::path dir) : dir_(std::move(dir)) {}

namespace {
// Only plain relative names below the folder: no "..", no absolute paths, no empty parts.
bool safe_name(const std::string& name) {
    // Emptiness is tested first because name[0] is read next. A NUL would cut the path short at
    // the system call, so that another file could be opened than the one checked.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
        return false;
    if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    // The bound is <= so that a trailing slash yields one more, empty part: for "a/" start becomes
    // 2, equal to the size, and the name is refused. Whole parts are compared, so "..a" passes.
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string part =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == ".." || part.empty()) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}
}  // namespace

Source FileSystemLoader::get_source(const Environment&, const std::string& name) const {
    if (!safe_name(name)) throw TemplateNotFound(name);
    const fs::path path = dir_ / name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw TemplateNotFound(name);
    // The time is taken before the text is read, so a write in between makes uptodate report a
    // change instead of pairing old text with the new time.
    const auto mtime = fs::last_write_time(path, ec);
    if (ec) throw TemplateNotFound(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TemplateNotFound(name);
    std::ostringstream ss;
    ss << in.rdbuf();
    Source s;
    s.text = ss.str();
    s.filename = path.string();
    // Captured by value because the function outlives this call. A file that has vanished sets e
    // and counts as changed.
    s.uptodate = [path, mtime] {
        std::error_code e;
        const auto now = fs::last_write_time(path, e);
        return !e && now == mtime;
    };
    return s;
}

// A folder that can't be opened gives an empty list. Names are relative and use "/", the form
// get_source accepts, and are sorted because directory order is unspecified.
std::vector<std::string> FileSystemLoader::list_templates() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec))
            out.push_back(fs::relative(it->path(), dir_, ec).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

MapLoader::MapLoader(std::map<std::string, std::string> templates)
    : templates_(std::move(templates)) {}

Source MapLoader::get_source(const Environment&, const std::string& name) const {
    auto it = templates_.find(name);
    if (it == templates_.end()) throw TemplateNotFound(name);
    // The empty third field leaves uptodate unset, and the map key doubles as the filename.
    return Source{it->second, name, {}};
}

std::vector<std::string> MapLoader::list_templates() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : templates_) out.push_back(k);
    return out;
}

}  // namespace jinja
