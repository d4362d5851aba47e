#include "bookings/einrichten.hpp"

#include "bookings/formular.hpp"
#include "bookings/seite.hpp"
#include "core/kern.hpp"

namespace buchungen {

void einrichten(kern::Kern& A) {
    A.app.bind("buchung_neu", buchung_neu);
    A.app.bind("buchung", buchung);
}

}  // namespace buchungen
