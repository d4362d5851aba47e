#pragma once
// Salutation lines of guest documents and the opening texts of the four document kinds.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace i18n {

// Letter salutation ("Lieber Herr Meier,"); the guest's own salutation wins and gets a
// comma unless it ends in "," or "!".
std::string briefanrede(std::string_view lang, std::string_view anrede, std::string_view name,
                        std::string_view eigene = "");
// Formal salutation ("Sehr geehrter Herr Meier,"); an own salutation is used as in briefanrede.
std::string briefanrede_formell(std::string_view lang, std::string_view anrede,
                                std::string_view name, std::string_view eigene = "");

using GeldFormat = std::function<std::string(double betrag, std::string_view lang)>;
using DatumFormat = std::function<std::string(std::string_view iso, std::string_view lang)>;

// Opening text of a document of kind `art` from its stored snapshot `x`.
std::string dokument_intro(std::string_view lang, std::string_view art,
                           const nlohmann::ordered_json& x, const GeldFormat& geld,
                           const DatumFormat& datum);
// The same with fmt_eur and fmt_date.
std::string dokument_intro(std::string_view lang, std::string_view art,
                           const nlohmann::ordered_json& x);

}  // namespace i18n
