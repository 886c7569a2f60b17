#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test,
# checks the core and the viewer with clang-tidy, fuzzes each fuzz target
# for a bounded time (clang + libFuzzer), runs the suite once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, and builds and runs the
# core's tests for Windows under Wine. Each build is a preset of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's wall time is printed at the end, passed or not, so that the
# command's own cost can be watched from any CI log.
steps=()
step_start=$(date +%s)
step() {
  local now
  now=$(date +%s)
  steps+=("$(printf '%5d s  %s' $((now - step_start)) "$1")")
  step_start=$now
}
total_start=$step_start
summary() {
  local rc=$?
  echo "== test command steps (wall)"
  printf '%s\n' "${steps[@]}"
  echo "$(printf '%5d s' $(($(date +%s) - total_start)))  in all, exit $rc"
}
trap summary EXIT

scripts/setup.sh clang-tidy
step "setup"

export QT_QPA_PLATFORM=offscreen
scripts/build.sh dev
step "build dev"
(cd build && ctest --output-on-failure -j2)
step "tests dev"
scripts/tidy.sh build
step "clang-tidy"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

scripts/build.sh fuzz
step "build fuzz"
(cd build-fuzz && ctest --output-on-failure -j2)
step "fuzz"

scripts/build.sh asan
step "build asan"
(cd build-asan && ctest --output-on-failure -j2)
step "tests asan"

scripts/test-windows.sh
step "windows"
scripts/package-check.sh
step "package"
