#pragma once
// What a reader of a finished page sees: its text nodes and the attribute texts a browser
// shows (title, placeholder, aria-label, alt, data-titel, button captions, option labels),
// and the links it offers. Script, style and text areas hold no visible program text; an
// element with a `lang` of another language (a letter in the guest's language) is left out.
#include <string>
#include <vector>

namespace rundgang {

struct Seite {
    std::vector<std::string> texte;  // entities decoded, white space as it stands
    std::vector<std::string> links;  // href values of <a>, entities decoded
};

Seite lesen(const std::string& html, const std::string& sprache);

}  // namespace rundgang
