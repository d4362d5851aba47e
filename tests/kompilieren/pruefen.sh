#!/usr/bin/env bash
# Compiles tests/kompilieren/ansicht.cc with each compiler given, all at once: the safe uses must
# compile; with UNSICHER every line marked "// fall N" must be refused because it calls a deleted
# overload, and nothing else may be refused.
set -u
quelle=$1
shift
datei=$quelle/tests/kompilieren/ansicht.cc
aus=$(mktemp -d)
trap 'rm -rf "$aus"' EXIT
i=0
for cxx in "$@"; do
  for art in sicher unsicher; do
    schalter=()
    [ "$art" = unsicher ] && schalter=(-DUNSICHER)
    ( "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -I"$quelle" "${schalter[@]}" "$datei" \
        >"$aus/$i.$art" 2>&1
      echo $? >"$aus/$i.$art.status" ) &
  done
  i=$((i + 1))
done
wait
faelle=$(grep -n '// fall [0-9]' "$datei")
[ "$(wc -l <<<"$faelle")" -ge 7 ] || { echo "ansicht.cc: marked cases missing"; exit 1; }
fehler=0
i=0
for cxx in "$@"; do
  if [ "$(cat "$aus/$i.sicher.status")" != 0 ]; then
    echo "$cxx: the safe uses do not compile:"; cat "$aus/$i.sicher"; fehler=1
  fi
  meldungen=$(grep -E "^[^ ]*ansicht\.cc:[0-9]+:[0-9]+: (fatal )?error:" "$aus/$i.unsicher")
  while IFS=: read -r zeile rest; do
    fall=${rest##*// }
    treffer=$(grep -E "ansicht\.cc:$zeile:" <<<"$meldungen")
    if [ -z "$treffer" ]; then
      echo "$cxx: $fall compiles, a view into a temporary string"; fehler=1
    elif ! grep -q "deleted" <<<"$treffer"; then
      echo "$cxx: $fall refused for another reason:"; echo "$treffer"; fehler=1
    fi
  done <<<"$faelle"
  zeilen=$(cut -d: -f1 <<<"$faelle" | paste -sd'|')
  if [ -n "$meldungen" ] && fremd=$(grep -vE "ansicht\.cc:($zeilen):" <<<"$meldungen"); then
    echo "$cxx: refused beyond the marked cases:"; echo "$fremd"; fehler=1
  fi
  if [ "$(cat "$aus/$i.unsicher.status")" = 0 ]; then
    echo "$cxx: the unsafe uses compile"; fehler=1
  fi
  i=$((i + 1))
done
exit $fehler
