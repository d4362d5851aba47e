#!/usr/bin/env bash
# The folder-order check finds what breaks the order, and only that, in a small tree.
set -u
pruefer=${1:?schichten.sh}
baum=$(mktemp -d)
trap 'rm -rf "$baum"' EXIT
datei() { mkdir -p "$baum/$(dirname "$1")"; printf '%s\n' "${@:2}" >"$baum/$1"; }
datei lib/web/app.hpp '#include "lib/text/unicode.hpp"' '#include <string>'
datei lib/pdf/doc.cpp '  #  include "core/kern.hpp"'
datei pricing/preise.cpp '#include "pricing/preise.hpp"' '#include "language/texte.hpp"' \
  '#include "documents/gast_anzeige.hpp"' '#include "bookings/formular.hpp"'
datei mail/versand.hpp '#include "payments/fristen.hpp"'
datei payments/mail.cpp '#include "mail/versand.hpp"' '#include "eigen.hpp"'
datei launcher/main.cpp '#include "setup/einrichtung.hpp"' '#include "lib/web/app.hpp"'
erwartet='lib/pdf/doc.cpp:1: lib/ includes core/kern.hpp
mail/versand.hpp:1: mail/ includes payments/fristen.hpp
pricing/preise.cpp:4: pricing/ includes bookings/formular.hpp'
aus=$(bash "$pruefer" "$baum")
rc=$?
if [ "$rc" = 0 ] || [ "$(sort <<<"$aus")" != "$erwartet" ]; then
  echo "exit $rc, expected 1; output:"; echo "$aus"; echo "expected:"; echo "$erwartet"; exit 1
fi
