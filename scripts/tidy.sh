#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the core (common/, stats/,
# results/, tools/) and the viewer (viewer/), using the compile commands of a
# built tree (the viewer's need its generated files):
# tidy.sh [BUILD_DIR]   (default build/). Fails on any finding.
# A source that once checked clean is not checked again until what clang-tidy
# would see of it changes (scripts/tidy_keys.py); those keys are kept in
# TALLY_CACHE (else ~/.cache/tallyscope/clang-tidy). TALLY_TIDY_CACHE=0
# checks everything.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
start=$(date +%s)
cache=${TALLY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallyscope}/clang-tidy
work=$dir/clang-tidy
rm -rf "$work"
mkdir -p "$work"
# The sources are named from the top of the repository, so that the build
# tree's generated files (moc output under build/viewer/) are not checked.
python3 scripts/tidy_keys.py "$dir" "^$(pwd -P)/(common|stats|results|tools|viewer)/.*\.cpp\$" "$tidy" > "$work/keys"
if [ "${TALLY_TIDY_CACHE:-1}" = 0 ] || ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=$work/nocache
  mkdir -p "$cache"
fi
: > "$work/todo"
while IFS=$'\t' read -r key file; do
  [ -e "$cache/$key" ] || printf '%s\t%s\n' "$key" "$file" >> "$work/todo"
done < "$work/keys"

# One clang-tidy per source, so that each clean one is known as such. The
# compile commands come from GCC, whose warning options clang does not all
# know (-Wno-restrict); those are not findings.
export tidy dir cache work
check() {
  local key=$1 file=$2 log
  log=$work/$key.log
  if "$tidy" -p "$dir" --quiet --extra-arg=-Wno-unknown-warning-option "$file" > "$log" 2>&1; then
    : > "$cache/$key"
  else
    echo "$file" >> "$work/failed"
  fi
}
export -f check
tr '\t' '\n' < "$work/todo" | xargs -r -d '\n' -n 2 -P "$(nproc)" bash -c 'check "$0" "$1"'
checked=$(wc -l < "$work/todo")
if [ -s "$work/failed" ]; then
  cat "$work"/*.log | grep -E 'warning:|error:' || cat "$work"/*.log
  echo "clang-tidy: findings in $(wc -l < "$work/failed") of $checked sources checked" >&2
  exit 1
fi
echo "clang-tidy over the core and the viewer: clean in $(($(date +%s) - start)) s" \
  "($checked of $(wc -l < "$work/keys") sources checked, the others unchanged since a clean check)"
