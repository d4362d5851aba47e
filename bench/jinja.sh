#!/usr/bin/env bash
# Page rendering: our engine against python3-jinja2 on the same templates and data.
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
JINJA_BENCH_DUMP="$tmp/ours.html" "$BUILD/bench_jinja" --benchmark_min_time=1 \
  --benchmark_format=json >"$tmp/ours.json"
/usr/bin/python3 bench/jinja_referenz.py --html >"$tmp/ref.html"
ref_ms=$(/usr/bin/python3 bench/jinja_referenz.py)
/usr/bin/python3 - "$tmp/ours.json" "$ref_ms" "$tmp/ours.html" "$tmp/ref.html" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
ours = b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1000.0
ref = float(sys.argv[2])
same = open(sys.argv[3], "rb").read() == open(sys.argv[4], "rb").read()
print("render page (%d bytes): ours %.3f ms, python3-jinja2 %.3f ms, %.1fx faster, same output: %s"
      % (b["bytes"], ours, ref, ref / ours, "yes" if same else "NO"))
PY
