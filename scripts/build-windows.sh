#!/usr/bin/env bash
# The whole program for 64-bit Windows: builds (once, then from its cache)
# a static Qt for Windows from Debian's qt6-base sources, cross-builds the
# program and the tests against it (preset windows-viewer, build-winqt/),
# and packs dist/tallyscope-VERSION-win64.zip: one self-contained
# tallyscope.exe with the licence texts of what it links, beside a relink
# kit (the program's object files) for the LGPL's sake. Installs whatever of
# that is missing from Debian's packages.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)
# googletest: its sources, built for Windows with the tests; dpkg-dev
# unpacks and patches Debian's Qt sources; zstd packs Qt's cache.
scripts/setup.sh g++-mingw-w64-x86-64-posix qt6-base-dev-tools googletest nlohmann-json3-dev \
  dpkg-dev zstd mingw-w64-common gcc-mingw-w64-base

TALLY_QT_WIN=$(scripts/windows/cross-qt.sh)
export TALLY_QT_WIN
qt_ready=$(date +%s)

# Outputs and tests are checked under Wine, which must never reach a user's
# own Wine prefix.
export WINEPREFIX=${WINEPREFIX:-$PWD/build-winqt/wine}
# The program and both test programs, run by scripts/test-windows.sh. Under
# CI (CI=true) every compiler warning is an error, as in scripts/build.sh.
. scripts/compiler-cache.sh
options=("${launcher[@]}")
[ "${CI:-}" = true ] && options+=(-DTALLY_WERROR=ON)
cmake --preset windows-viewer "${options[@]}" >/dev/null
nice -n 10 cmake --build --preset windows-viewer -j"$(nproc)" --target tallyscope core_tests viewer_tests
built=$(date +%s)
scripts/windows/pack-zip.sh build-winqt "$TALLY_QT_WIN"
echo "Windows program: Qt ready in $((qt_ready - start)) s, program built in $((built - qt_ready)) s," \
  "packed in $(($(date +%s) - built)) s"
