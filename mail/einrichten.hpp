#pragma once
// The mail pages on the web application.
namespace kern {
struct Kern;
}

namespace gast_mail {

// Binds the account test and the text page.
void einrichten(kern::Kern& A);

}  // namespace gast_mail
