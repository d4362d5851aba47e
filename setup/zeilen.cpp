/*
 * Converts between the single fields of a form and the line blocks kept in the settings. Blocks
 * are built by dropping blank parts; a contact block is split back into lines, which the phone and
 * mail lookups search for the presence of "@". A separate lookup proposes a calendar storage from
 * the saved cloud folders.
 */
#include "setup/zeilen.hpp"

#include <nlohmann/json.hpp>

#include "lib/text/unicode.hpp"

namespace einrichtung {

std::string zeilen_verbinden(const std::vector<std::optional<std::string>>& teile) {
    std::string out;
    for (const std::optional<std::string>& t : teile) {
        if (!t) continue;
        const std::string_view s = text::strip(*t);
        if (s.empty()) continue;
        if (!out.empty()) out += '\n';
        out += s;
    }
    return out;
}

std::vector<std::string> kontakt_zeilen(std::string_view gespeichert) {
    static constexpr std::string_view ALT = " \u00b7 ";
    // Starting with one empty line means an empty text gives {""}, not an empty list; "a · b"
    // gives {"a", "b"}, and a trailing newline adds an empty last line.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < gespeichert.size();) {
        if (gespeichert.substr(i, ALT.size()) == ALT || gespeichert[i] == '\n') {
            out.emplace_back();
            i += gespeichert[i] == '\n' ? 1 : ALT.size();
            continue;
        }
        out.back() += gespeichert[i++];
    }
    return out;
}

std::string telefon_zeile(const std::vector<std::string>& kontakt) {
    for (const std::string& z : kontakt)
        if (z.find('@') == std::string::npos) return z;
    return "";
}

std::string mail_zeile(const std::vector<std::string>& kontakt) {
    for (const std::string& z : kontakt)
        if (z.find('@') != std::string::npos) return z;
    return "";
}

std::string kalender_vorschlag(const nlohmann::ordered_json& kal) {
    const auto cloud = kal.find("kal_cloud");
    for (const char* dienst : {"dropbox", "gdrive", "onedrive"}) {
        if (cloud == kal.end() || !cloud->is_object()) break;
        const auto ordner = cloud->find(dienst);
        if (ordner == cloud->end() || ordner->is_null()) continue;
        // json::empty() is false for any string, even "", so strings are tested on their own; {}
        // and [] count as no folder.
        if (ordner->is_string() ? !ordner->get_ref<const std::string&>().empty() : !ordner->empty())
            return dienst;
    }
    return "lokal";
}

std::vector<std::string> bank_zeilen(const web::MultiDict& f) {
    std::vector<std::string> out;
    for (const auto& [label, feld] :
         {std::pair{"IBAN", "iban"}, {"BIC", "bic"}, {"Bank", "bank"}}) {
        // roh must outlive wert, which can be a view into it.
        const std::string roh = f.get(feld);
        const std::string_view wert = text::strip(roh);
        if (!wert.empty()) out.push_back(std::string(label) + ": " + std::string(wert));
    }
    return out;
}

}  // namespace einrichtung
