#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test,
# checks the core and the viewer with clang-tidy, fuzzes each fuzz target
# for a bounded time (clang + libFuzzer), runs the suite once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, and builds and runs the
# core's tests for Windows under Wine. Each build is a preset of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang-tidy

export QT_QPA_PLATFORM=offscreen
scripts/build.sh dev
(cd build && ctest --output-on-failure -j2)
scripts/tidy.sh build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

scripts/build.sh fuzz
(cd build-fuzz && ctest --output-on-failure -j2)

scripts/build.sh asan
(cd build-asan && ctest --output-on-failure -j2)

scripts/test-windows.sh
scripts/package-check.sh
