#!/usr/bin/env bash
# Load figures of the web server: wrk with 8 keep-alive connections on "/__lebt", on a
# light page of the layout (the guest list of the empty database) and on the start page "/",
# then a fixed-rate run on the light page and the resident memory of the program.
# Usage: bench/web.sh [build-dir] [seconds of the fixed-rate run, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
DAUER=${2:-30}
BIN="$BUILD/tavelund"
[ -x "$BIN" ] || { echo "web.sh: $BIN fehlt"; exit 1; }

frei() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT=$(frei)
ICAL=$(frei)
DATEN=$(mktemp -d)
TAVELUND_DB="$DATEN/buchungen.db" TAVELUND_PORT=$PORT TAVELUND_ICAL_PORT=$ICAL TAVELUND_KEIN_FENSTER=1 \
  "$BIN" >/dev/null 2>&1 &
PID=$!
trap 'kill $PID 2>/dev/null || true; wait $PID 2>/dev/null || true; rm -rf "$DATEN"' EXIT
for _ in $(seq 200); do
  curl -fs "http://127.0.0.1:$PORT/__lebt" >/dev/null 2>&1 && break
  sleep 0.05
done
# a fresh data folder leads to the setup assistant until it is saved once
curl -fs -o /dev/null -d vermieter_name=Bench "http://127.0.0.1:$PORT/einrichtung"

LEICHT=/gaeste
for pfad in /__lebt $LEICHT /; do
  echo "-- wrk, 8 connections, 10 s: $pfad"
  wrk -t2 -c8 -d10s --latency "http://127.0.0.1:$PORT$pfad" | grep -E "Requests/sec|50%|99%|Non-2xx|Socket errors|requests in"
done

echo "-- fixed rate: 1000 requests/s for $DAUER s on $LEICHT, 8 connections"
/usr/bin/python3 bench/web_rate.py "127.0.0.1" "$PORT" $LEICHT 1000 "$DAUER" 8

echo "-- memory of the program"
grep -E "VmRSS|VmHWM" "/proc/$PID/status"
