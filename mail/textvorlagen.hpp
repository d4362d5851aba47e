#pragma once
// The catalogue of texts the landlord may reword per language, and the checks an edited text
// must pass before it is stored: correct braces, no placeholder its users do not fill.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/kern_fwd.hpp"

namespace textvorlagen {

struct Eintrag {
    std::string key;
    std::string label;
    std::string hinweis;
};

struct Gruppe {
    std::string id;
    std::string titel;
    std::string info;
    std::vector<Eintrag> eintraege;
};

// Five groups in page order; 74 text keys, each once.
extern const std::vector<Gruppe> GRUPPEN;
// The placeholders a guest message may use.
extern const std::set<std::string> NACHRICHT_FELDER;

// Names of the placeholders of `text`; nothing when its braces are broken.
std::optional<std::set<std::string>> platzhalter(std::string_view text);
// What the text `key` may use, in any language.
std::set<std::string> erlaubte_platzhalter(std::string_view key);
// Nothing when `text` may be stored as `key`, else the German reason.
std::optional<std::string> pruefen(std::string_view key, std::string_view text);
// Every text key in catalogue order.
std::vector<std::string> alle_schluessel();
// The label of a key, or nothing when it is not in the catalogue.
const Eintrag* eintrag(std::string_view key);

}  // namespace textvorlagen
