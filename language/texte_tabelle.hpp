#pragma once
// The built-in document and mail texts, one row per key in the three languages.
#include <string>
#include <vector>

namespace i18n {

struct TextZeile {
    const char* key;
    const char* de;
    const char* nl;
    const char* en;
};

const std::vector<TextZeile>& text_tabelle();

}  // namespace i18n
