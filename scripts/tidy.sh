#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the core (common/, stats/,
# results/, tools/), using the compile commands of a configured build tree:
# tidy.sh [BUILD_DIR]   (default build/). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
start=$(date +%s)
# The compile commands come from GCC, whose warning options clang does not
# all know (-Wno-restrict); those are not findings.
"$tidy" -p "$dir" -j"$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option '/(common|stats|results|tools)/.*\.cpp$' > "$dir/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$dir/clang-tidy.log" || cat "$dir/clang-tidy.log"
  exit 1
}
echo "clang-tidy over the core: clean in $(( $(date +%s) - start )) s"
