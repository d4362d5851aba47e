/*
 * Ties the manual backup handler to its name in the web application.
 */
#include "backup/einrichten.hpp"

#include "backup/sicherung.hpp"
#include "core/kern.hpp"

namespace sicherung {

void einrichten(kern::Kern& A) {
    A.app.bind("backup_jetzt", backup_jetzt);
}

}  // namespace sicherung
