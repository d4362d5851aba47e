/*
 * Reads a takeover file strictly as JSON and gives the takeovers their shared rules for picking
 * and converting its values. json_lesen turns read and parse failures into a Fehler that names the
 * file but quotes none of its content. The other functions work on the parsed tree; feld and
 * pflicht return references into it, so the tree must outlive them.
 */
#include "takeover/json_datei.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/fehler.hpp"
#include "lib/platform/read_file.hpp"
#include "lib/text/unicode.hpp"

namespace uebernahme {

namespace {

std::string lesen(const std::filesystem::path& p) {
    std::optional<std::string> text = platform::read_file(p);
    if (!text) throw Fehler("Datei „" + p.filename().string() + "“ kann nicht gelesen werden.");
    return std::move(*text);
}

// Only where parsing stopped: every event passes, the first error is noted.
struct Fehlerstelle : nlohmann::json_sax<Json> {
    size_t byte = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t stelle, const std::string&,
                     const nlohmann::detail::exception&) override {
        byte = stelle;
        // Returning false ends the parse, so the offset of the first error is kept.
        return false;
    }
};

}  // namespace

Json json_lesen(const std::filesystem::path& datei) {
    const std::string s = lesen(datei);
    const std::string name = datei.filename().string();
    // The JSON library skips this mark silently, so it has to be refused before parsing.
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0)
        throw Fehler("Datei „" + name + "“ ist kein gültiges JSON (Byte-Order-Mark am Anfang).");
    try {
        return Json::parse(s);
    } catch (const Json::parse_error& e) {
        throw Fehler("Datei „" + name + "“ ist kein gültiges JSON (Fehler bei Byte " +
                     std::to_string(e.byte) + ").");
    } catch (const Json::out_of_range&) {
        // a number past the range of a double; the exception names no place, a second pass
        // finds it
        Fehlerstelle stelle;
        Json::sax_parse(s, &stelle);
        throw Fehler("Datei „" + name + "“ ist kein gültiges JSON (Zahl zu groß bei Byte " +
                     std::to_string(stelle.byte) + ").");
    }
}

// Texts count by length alone, so "0" and "false" are set, while the number 0 and the value false
// are not.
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

// A member that exists comes back as it is, even 0 or "", so callers ask gesetzt themselves. The
// null for a missing member is static because a reference to it leaves the function.
const Json& feld(const Json& o, const char* name) {
    static const Json nichts;
    if (!o.is_object()) return nichts;
    const auto it = o.find(name);
    return it == o.end() ? nichts : *it;
}

std::string klartext(const Json& j) {
    // dump() would put quotes around a text and escape characters in it. Numbers keep their JSON
    // kind: 12 gives "12", but 12.0 gives "12.0".
    if (j.is_string()) return j.get<std::string>();
    return j.dump();
}

int64_t personenzahl(const Json& p, const std::string& wo) {
    if (!p.is_number()) throw Fehler(wo + ": „personen“ ist keine Zahl.");
    // The fraction is cut before the range check: 2.9 counts as 2 and 999.5 as 999, while 1000 is
    // refused. The check comes before the cast because converting a double that int64_t cannot
    // hold is undefined.
    const double n = std::trunc(p.get<double>());
    if (!(n >= 0 && n <= static_cast<double>(PERSONEN_MAX)))
        throw Fehler(wo + ": „personen“ " + klartext(p) + " ist keine Personenzahl (0 bis " +
                     std::to_string(PERSONEN_MAX) + ").");
    return static_cast<int64_t>(n);
}

const Json& pflicht(const Json& o, const char* name, const std::string& wo) {
    // A member holding null counts as present; callers that need a value test for null themselves.
    if (!o.is_object() || !o.contains(name))
        throw Fehler(wo + ": Angabe „" + std::string(name) + "“ fehlt.");
    return o.at(name);
}

}  // namespace uebernahme
