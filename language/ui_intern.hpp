#pragma once
// Shared between the dictionary and the message translation of the interface languages.
#include <cstdint>
#include <string>
#include <string_view>

#include "language/ui_texte.hpp"
#include "lib/jinja/jinja.hpp"
#include "lib/web/request.hpp"
#include "lib/web/response.hpp"

namespace ui_sprache::intern {

// While set, `stueck_uebersetzen` offers each piece only in its lookup form, without the longer
// forms that keep border characters (for `texte`).
extern thread_local bool nur_kerne;

// Counts how often the dictionary folder was set; caches built under an older count are
// dropped.
uint64_t stand();

// `hinweis` with the dictionary of `l` at hand (many texts of one page in a row).
std::string hinweis_mit(const Woerterbuch& wb, std::string_view msg, std::string_view l);

}  // namespace ui_sprache::intern

namespace ui_sprache {

// After-request hook: HTML answers once more through the message translation, except
// pass-through files, other media types and the document page.
web::Response nachuebersetzen(web::Request& req, web::Response resp);

// Filter: a text value through the message translation of the language given as argument;
// other values (numbers, safe markup made by templates) as they are.
jinja::Value ui_wert(const jinja::Value& v, const jinja::Args& args);

// Context function: {"UI_SPRACHE": aktuell()}.
jinja::Context ui_kontext();

}  // namespace ui_sprache
