#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test,
# fuzzes each fuzz target for a bounded time (clang + libFuzzer), then runs
# the suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
scripts/build.sh build
(cd build && ctest --output-on-failure -j2)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALLY_FUZZ=ON -DTALLY_SANITIZE=ON -DTALLY_VIEWER=OFF
(cd build-fuzz && ctest --output-on-failure -j2)

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTALLY_SANITIZE=ON
cd build-asan && ctest --output-on-failure -j2
