#pragma once
// Passwords in the settings at rest: stored protected ("enc1:") under a key of this PC's user,
// so copies of the data folder carry no usable password. Old plain values still read.
#include <filesystem>
#include <string>
#include <string_view>

namespace kern {

// The per-user folder of the key: "Merinta" below LOCALAPPDATA, APPDATA or the home folder.
std::filesystem::path geheimnis_ordner();

// The text to store for a password typed in (the empty text stays empty).
std::string geheimnis_schuetzen(std::string_view klartext);

// The password of a stored value: a plain old value as it is; a protected one that cannot be
// opened on this PC gives the empty text.
std::string geheimnis_lesen(std::string_view gespeichert);

}  // namespace kern
