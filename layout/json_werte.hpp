#pragma once
// Reading the JSON records that the PDF layouts receive.
#include <nlohmann/json.hpp>

namespace layout {

using json = nlohmann::ordered_json;

// Truth as the records mean it: nothing, false, 0, "" and empty lists or objects are false.
inline bool wahr(const json& v) {
    if (v.is_null()) return false;
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

// A key that may be missing: its value, or null.
inline const json& feld(const json& o, const char* key) {
    static const json nichts;
    if (!o.is_object()) return nichts;
    auto it = o.find(key);
    return it == o.end() ? nichts : *it;
}

}  // namespace layout
