#pragma once
// The cash book on the web application.
namespace kern {
struct Kern;
}

namespace kassenbuch {

// Fixes the receipts folder, creates the tables and settings, and adds the cash book's
// routes and the global that shows its link.
void einrichten(kern::Kern& A);

}  // namespace kassenbuch
