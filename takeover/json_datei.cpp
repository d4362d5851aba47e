#include "takeover/json_datei.hpp"

#include <fstream>
#include <iterator>

#include "core/fehler.hpp"
#include "lib/text/unicode.hpp"

namespace uebernahme {

namespace {

std::string lesen(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw Fehler("Datei „" + p.filename().string() + "“ kann nicht gelesen werden.");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

Json json_lesen(const std::filesystem::path& datei) {
    const std::string s = lesen(datei);
    const std::string name = datei.filename().string();
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
        throw Fehler("Datei „" + name + "“ ist kein gültiges JSON (Byte-Order-Mark am Anfang).");
    try {
        return Json::parse(s);
    } catch (const Json::parse_error& e) {
        throw Fehler("Datei „" + name + "“ ist kein gültiges JSON (Fehler bei Byte " +
                     std::to_string(e.byte) + ").");
    }
}

bool gesetzt(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return j.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return j.get<double>() != 0;
        case Json::value_t::string:
            return !j.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !j.empty();
        default:
            return true;
    }
}

const Json& feld(const Json& o, const char* name) {
    static const Json nichts;
    if (!o.is_object()) return nichts;
    const auto it = o.find(name);
    return it == o.end() ? nichts : *it;
}

std::string klartext(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    return j.dump();
}

const Json& pflicht(const Json& o, const char* name, const std::string& wo) {
    if (!o.is_object() || !o.contains(name))
        throw Fehler(wo + ": Angabe „" + std::string(name) + "“ fehlt.");
    return o.at(name);
}

}  // namespace uebernahme
