#pragma once
// The built-in guest message texts of the three languages.
#include <string>
#include <vector>

#include "language/vorlagen.hpp"

namespace i18n {

struct VorlagenZeile {
    std::string name;
    std::string erster, zweiter;
    bool paar;
};

struct VorlagenSprache {
    std::string lang;
    std::vector<VorlagenZeile> zeilen;
};

const std::vector<VorlagenSprache>& vorlagen_texte();

}  // namespace i18n
