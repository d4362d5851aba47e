#pragma once
// Text operations of the interface languages: the dictionaries in "sprachen", the
// translation of text pieces, of messages with "{}" gaps and of template or HTML sources.
// The interface is written in German; these turn its texts into English or Dutch.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui_sprache {

// The interface languages; "de" needs no translation.
inline const std::vector<std::string> SPRACHEN = {"de", "en", "nl"};

bool ist_sprache(std::string_view l);

// German interface text -> translation, in the order the entries were added.
class Woerterbuch {
  public:
    // Adds the entry unless the key is there already.
    void hinzu(std::string schluessel, std::string wert);
    const std::string* finde(std::string_view schluessel) const;
    const std::vector<std::pair<std::string, std::string>>& eintraege() const { return liste_; }
    size_t size() const { return liste_.size(); }

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::pair<std::string, std::string>> liste_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// Answer for one text piece: its translation, or nothing to leave the piece as it is.
using Nachschlag = std::function<std::optional<std::string>(const std::string& schluessel)>;

// The dictionary of a language: "<l>.json" completed by "zusatz.tsv" (column 1 English,
// column 2 Dutch), loaded once and kept. Codes outside SPRACHEN give an empty dictionary.
const Woerterbuch& woerterbuch(std::string_view lang);

// Folder of the dictionary files; by default "sprachen" in the program folder. Setting it
// forgets the dictionaries and message patterns loaded so far.
void woerterbuch_ordner(const std::filesystem::path& ordner);

// One piece translated, the border characters at its ends kept.
std::string stueck_uebersetzen(std::string_view s, const Nachschlag& fn);
// A text with placeholder marks and character references, translated piece by piece.
std::string text_stueckweise(std::string_view t, const Nachschlag& fn);

// A message translated: exact entry, else the first fitting "{}" pattern entry, else the
// message unchanged.
std::string hinweis(std::string_view msg, std::string_view l);

// The source with its visible texts (and, with `literale`, the single-quoted literals of
// template expressions) replaced through `fn`; template code, script, style and textarea
// stay as they are. Throws std::runtime_error for a stray placeholder mark in the source.
//
// With `literale` (a template source) also: the page title inside {% block titel %}; an
// element with a `lang` attribute (a letter in the guest's language) keeps its texts and
// template code untouched; and `im_text` rewrites each expression that prints into a
// translated text or attribute, so its value can be translated when the page is rendered.
using Einbettung = std::function<std::string(const std::string& ausdruck)>;
std::string bearbeiten(std::string_view quelle, const Nachschlag& fn, bool literale = false,
                       const Einbettung& im_text = {});
// One template-code stretch with its translatable literals replaced.
std::string literale_ersetzen(std::string_view ausdruck, const Nachschlag& fn);
// The texts that `bearbeiten` would offer for translation, in order, repeats included.
std::vector<std::string> texte(std::string_view quelle);

}  // namespace ui_sprache
