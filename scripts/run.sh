#!/usr/bin/env bash
# Builds the viewer and starts a live demo: a generator appends one test
# round (four lines) every second to demo/live.csv while the viewer follows
# the file with "Auto" ticked. Extra arguments go to the viewer instead
# (e.g. `scripts/run.sh some-results.csv`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build

if [ $# -gt 0 ]; then
  exec build/tallyscope "$@"
fi

mkdir -p demo
demo=demo/live.csv
rm -f "$demo"
build/gen_results --rounds 5 --out "$demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set): showing the demo file's report instead of the window."
  echo
  exec build/tallyscope --report "$demo"
fi

build/gen_results --live --out "$demo" --interval-ms 1000 &
generator=$!
trap 'kill $generator 2>/dev/null || true' EXIT
build/tallyscope --auto "$demo"
