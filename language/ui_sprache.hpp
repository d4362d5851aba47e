#pragma once
// The interface in English or Dutch: the translating template loader, the translation of
// finished HTML answers and of flash messages, the template value UI_SPRACHE and the
// switch "/ui-sprache/<l>". German passes through unchanged.
#include <memory>
#include <string>
#include <vector>

#include "core/kern_fwd.hpp"
#include "language/ui_texte.hpp"
#include "lib/jinja/jinja.hpp"
#include "lib/web/app.hpp"

namespace ui_sprache {

// The interface language from the settings ("de", "en" or "nl"); "de" for a missing,
// empty or unknown value and when the settings cannot be read. Follows every change of
// the database.
std::string aktuell();

// Wraps the application's own loader; translates each source into the current language
// when it is loaded. A cached template stays valid while the language and the file stay.
// The values its expressions print into texts pass the filter `ui_wert`, which the
// environment must hold (`einrichten` installs it).
class Lader : public jinja::Loader {
  public:
    explicit Lader(std::shared_ptr<jinja::Loader> inner);
    jinja::Source get_source(const jinja::Environment& env, const std::string& name) const override;
    std::vector<std::string> list_templates() const override;

    const std::shared_ptr<jinja::Loader> inner;
};

// The language switch: stores a known code, then goes back to the page it came from.
web::Response ui_sprache(web::Request& req);

// HTML (or SVG) put together in code for a page, its texts in the interface language.
std::string html_in_sprache(std::string html);

// The framework's flash with the message translated into the interface language first.
void flash_uebersetzt(std::string_view msg, std::string_view cat = "message");

// Installs the loader, the hook, the context function, the switch and the translating flash.
void einrichten(kern::Kern& A);

}  // namespace ui_sprache
