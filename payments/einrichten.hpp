#pragma once
// The payments pages on the web application.
namespace kern {
struct Kern;
}

namespace zahlungen {

// Binds the payments endpoints and the greeting mark, and adds the page filter `geb`.
void einrichten(kern::Kern& A);

}  // namespace zahlungen
