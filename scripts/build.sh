#!/usr/bin/env bash
# Configures and builds one build tree:
#   build.sh PRESET [cmake options...]  a preset of CMakePresets.json:
#                                       dev, release, asan, fuzz, windows
#                                       or windows-viewer
#   build.sh DIR [cmake options...]     any other folder, set up by the options
# Under CI (CI=true) every compiler warning is an error. Compiles go through
# ccache when it is installed (scripts/compiler-cache.sh; TALLY_CCACHE=0
# turns it off).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/compiler-cache.sh
where=${1:?usage: build.sh PRESET|DIR [cmake options...]}
shift
options=("${launcher[@]}" "$@")
[ "${CI:-}" = true ] && options+=(-DTALLY_WERROR=ON)
case $where in
  dev|release|asan|fuzz|windows|windows-viewer)
    cmake --preset "$where" "${options[@]}" >/dev/null
    cmake --build --preset "$where" -j"$(nproc)" ;;
  *)
    cmake -S . -B "$where" -G Ninja "${options[@]}" >/dev/null
    cmake --build "$where" -j"$(nproc)" ;;
esac
