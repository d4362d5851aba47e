#pragma once
// Document and mail texts of the three document languages, with the landlord's own
// texts taking precedence over the built-in wording.
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace i18n {

using json = nlohmann::ordered_json;

// The document and guest languages, in display order.
inline const std::vector<std::string> SPRACHEN{"de", "nl", "en"};
// Language code -> label shown by language choices.
const std::vector<std::pair<std::string, std::string>>& sprachen_namen();
// Language code -> flag emoji.
const std::vector<std::pair<std::string, std::string>>& flaggen();
// Salutation key -> German label, in display order ("" is the automatic salutation).
const std::vector<std::pair<std::string, std::string>>& anreden();

// The code itself when it is one of SPRACHEN (exact comparison), else "de".
std::string norm(std::string_view lang);

// Text of `key` in `lang`: the user's own text first, then the built-in text of the
// language, then German, then the key. Filled from `werte` ({alter} defaults to the
// current child age limit); without any values the text comes back unfilled. A user
// text that cannot be filled gives way to the built-in text.
std::string t(std::string_view lang, std::string_view key, const json& werte = json::object());

// Built-in text of the table (no user text, no filling): language, then German, then
// nullptr when the table lacks the key.
const std::string* eingebaut(std::string_view lang, std::string_view key);

// The user's own texts: language -> key -> text. Readers get a snapshot that never
// changes; a refill swaps in a whole new map.
using Overrides =
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;
std::shared_ptr<const Overrides> overrides();
void overrides_setzen(Overrides neu);
// The user's text for (lang, key) when present and not empty (no normalising).
const std::string* override_text(const Overrides& o, std::string_view lang, std::string_view key);

// Refills the user's texts from every non-blank row of table `textvorlagen`.
void texte_laden();

}  // namespace i18n
