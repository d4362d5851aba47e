#!/usr/bin/env bash
# Compiles tests/kompilieren/ansicht.cc with each compiler given: case 0 must compile, every
# other case must be refused because it calls a deleted overload.
set -u
quelle=$1
shift
fehler=0
for cxx in "$@"; do
  uebersetzen() { "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -I"$quelle" -DFALL="$1" \
    "$quelle/tests/kompilieren/ansicht.cc" 2>&1; }
  if ! aus=$(uebersetzen 0); then
    echo "$cxx: the safe uses do not compile:"; echo "$aus"; fehler=1
  fi
  for fall in 1 2 3 4 5 6 7; do
    if aus=$(uebersetzen "$fall"); then
      echo "$cxx: case $fall compiles, a view into a temporary string"; fehler=1
    elif ! grep -q "deleted" <<<"$aus"; then
      echo "$cxx: case $fall refused for another reason:"; echo "$aus"; fehler=1
    fi
  done
done
exit $fehler
