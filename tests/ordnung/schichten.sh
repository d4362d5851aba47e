#!/usr/bin/env bash
# The folder order of the program: a subsystem includes only itself, lib/ and the subsystems
# before it; lib/ includes only lib/. Prints every include that breaks it and fails; prints
# nothing when the tree keeps the order.
set -u
quelle=${1:?source folder}
ordnung="core language backup pricing layout mail payments cashbook documents guests \
calendar_feeds annual statistics bookings takeover calendar_view housekeeping setup launcher"
# The guest display name: a leaf helper that lies in documents/ and is used by pricing.
erlaubt="documents/gast_anzeige.hpp"
cd "$quelle" || exit 2
ordner=()
for o in lib $ordnung; do [ -d "$o" ] && ordner+=("$o"); done
grep -rnE --include='*.cpp' --include='*.hpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
  "${ordner[@]}" |
  awk -v ordnung="$ordnung" -v erlaubt="$erlaubt" '
    BEGIN {
      n = split(ordnung, o, " ")
      for (i = 1; i <= n; i++) rang[o[i]] = i
      rang["lib"] = 0
      split(erlaubt, e, " ")
      for (i in e) ausnahme[e[i]] = 1
    }
    {
      datei = $0; sub(/:.*/, "", datei)
      rest = substr($0, length(datei) + 2); zeile = rest; sub(/:.*/, "", zeile)
      ziel = rest; sub(/^[^"]*"/, "", ziel); sub(/".*/, "", ziel)
      von = datei; sub(/\/.*/, "", von)
      nach = ziel; sub(/\/.*/, "", nach)
      if (!(nach in rang) || nach == ziel || ziel in ausnahme) next
      if (von == "lib" ? nach != "lib" : rang[nach] > rang[von]) {
        print datei ":" zeile ": " von "/ includes " ziel
        falsch = 1
      }
    }
    END { exit falsch }'
