#!/usr/bin/env bash
# Builds the viewer and starts a live demo: a generator appends one test
# round (four lines) every second to demo/live.csv while the viewer follows
# the file with "Auto" ticked. Extra arguments go to the viewer instead
# (e.g. `scripts/run.sh some-results.csv`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --viewer
# Only the two programs the demo runs; the tests are built by scripts/test.sh.
# Their packages may not be here yet: the build leaves them out until they are.
tests=OFF
dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q "install ok installed" && tests=ON
cmake -S . -B build -G Ninja -DTALLY_TESTS=$tests >/dev/null
cmake --build build -j"$(nproc)" --target tallyscope gen_results

if [ $# -gt 0 ]; then
  exec build/tallyscope "$@"
fi

mkdir -p demo
demo=demo/live.csv
rm -f "$demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  build/gen_results --rounds 5 --out "$demo"
  echo "No display found (DISPLAY is not set): showing the demo file's report instead of the window."
  echo
  exec build/tallyscope --report "$demo"
fi

# One run: five rounds already done, stamped one second apart up to now,
# then one more every second.
build/gen_results --live --seed-rounds 5 --out "$demo" --interval-ms 1000 &
generator=$!
trap 'kill $generator 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -s "$demo" ] && break
  sleep 0.1
done
build/tallyscope --auto "$demo"
