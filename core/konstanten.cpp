#include "core/konstanten.hpp"

namespace kern {

const text::Regex BLOCKIERUNG("blokkering|blocking|blockierung|geblokkeerd|eigen gebruik",
                              text::IGNORECASE);

const char* const UID_DOMAIN = "tavelund.invalid";

}  // namespace kern
