#!/usr/bin/env bash
# Windows under Wine, installing whatever of that is missing: the whole
# program, the core's tests and the viewer's tests, built once against a
# static Qt for Windows (scripts/build-windows.sh, build-winqt/) and run on
# the offscreen platform, then the program's outputs compared with the Linux
# program's (scripts/compare-windows.sh). The core alone still builds
# without Qt (preset windows, build-win/) for machines without the cross Qt;
# it is the same code, so it is not built a second time here.
set -euo pipefail
cd "$(dirname "$0")/.."
# googletest: its sources, built for Windows in the cross builds.
scripts/setup.sh g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev \
  xvfb xauth imagemagick fonts-dejavu-core
start=$(date +%s)

# A Wine prefix of this build tree alone, so the user's own Wine is never
# touched; no Mono or Gecko installer is asked for, and Wine's own chatter
# stays out of the test output.
export WINEPREFIX=$PWD/build-winqt/wine
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
scripts/build-windows.sh
built=$(date +%s)
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
# Qt under Wine needs an X display even on the offscreen platform; Wine
# hands on no QT_ variable, but strips WINE from WINEQT_ ones. A fatal Qt
# error would wait on a message box: every run has a time limit.
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  set -e
  (cd build-winqt && ctest --output-on-failure -j2 --timeout 1200)
  timeout 1200 scripts/compare-windows.sh
  wineserver -k || true'
echo "Windows program: built in $((built - start)) s, tests and comparison under Wine in $(($(date +%s) - built)) s"
echo "Windows build and tests under Wine: $(($(date +%s) - start)) s"
