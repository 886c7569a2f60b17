#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the core (common/, stats/,
# results/, tools/) and the viewer (viewer/), using the compile commands of a
# built tree (the viewer's need its generated files):
# tidy.sh [BUILD_DIR]   (default build/). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy)
start=$(date +%s)
# The compile commands come from GCC, whose warning options clang does not
# all know (-Wno-restrict); those are not findings. The sources are named
# from the top of the repository, so that the build tree's generated files
# (moc output under build/viewer/) are not checked.
"$tidy" -p "$dir" -j"$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option "^$(pwd -P)/(common|stats|results|tools|viewer)/.*\.cpp\$" > "$dir/clang-tidy.log" 2>&1 || {
  grep -E 'warning:|error:' "$dir/clang-tidy.log" || cat "$dir/clang-tidy.log"
  exit 1
}
echo "clang-tidy over the core and the viewer: clean in $(( $(date +%s) - start )) s"
