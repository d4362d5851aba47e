#include "core/konstanten.hpp"

namespace kern {

const text::Regex BLOCKIERUNG("blokkering|blocking|blockierung|geblokkeerd|eigen gebruik",
                              text::IGNORECASE);

}  // namespace kern
