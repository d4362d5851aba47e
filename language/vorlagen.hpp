#pragma once
// Guest messages (inquiry answer, confirmation, payment reminder, arrival information,
// thank-you, birthday greeting) in the three document languages.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace i18n {

// Booking messages and guest messages with their German titles, in display order.
const std::vector<std::pair<std::string, std::string>>& vorlagen_namen();
const std::vector<std::pair<std::string, std::string>>& gast_vorlagen();

// One entry of the message table: a pair (subject, body) for the messages and the
// persons texts (without, with children); a single text for the payment paragraphs.
struct VorlagenEintrag {
    std::string erster;
    std::string zweiter;
    bool paar = true;
};
// The built-in entry of a template name in a language, or nullptr.
const VorlagenEintrag* vorlage(std::string_view lang, std::string_view name);
// All template names (same in every language), table order.
const std::vector<std::string>& vorlagen_schluessel();

// Subject and body of message `name`, filled from `kontext`. The user's own texts
// win; one that cannot be filled gives way to the built-in pair. Throws Fehler for an
// unknown name and text::FormatError when the built-in text lacks a value.
std::pair<std::string, std::string> nachricht(std::string_view name, std::string_view lang,
                                              const nlohmann::ordered_json& kontext);

// Built-in wording of a text key or a "vorlage:<name>:<teil>" key, unfilled.
std::string standard(std::string_view lang, std::string_view key);

}  // namespace i18n
