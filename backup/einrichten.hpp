#pragma once
// The backup form on the web application.
namespace kern {
struct Kern;
}

namespace sicherung {

// Binds `backup_jetzt`.
void einrichten(kern::Kern& A);

}  // namespace sicherung
