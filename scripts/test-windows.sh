#!/usr/bin/env bash
# Builds the core and its tests for 64-bit Windows with MinGW-w64 and runs
# them under Wine, installing whatever of that is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
# googletest: its sources, built for Windows in the cross build.
scripts/setup.sh g++-mingw-w64-x86-64 wine wine64 googletest nlohmann-json3-dev
start=$(date +%s)

# A Wine prefix of this build tree alone, so the user's own Wine is never
# touched; no Mono or Gecko installer is asked for, and Wine's own chatter
# stays out of the test output.
export WINEPREFIX=$PWD/build-win/wine
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
scripts/build.sh windows
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
(cd build-win && ctest --output-on-failure)
echo "Windows build and tests under Wine: $(( $(date +%s) - start )) s"
