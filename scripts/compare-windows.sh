#!/usr/bin/env bash
# Checks the Windows program (build-winqt/tallyscope.exe, under Wine)
# against the Linux one (build/tallyscope) on the same files: the demo's,
# a large generated one and the demo under a name beyond any code page.
#   --report and --json  the same bytes, line ends aside
#   --export             PNGs of the same size that look alike (few pixels
#                        differ: the two systems rasterise text differently)
#   --follow             follows a file that a Linux process appends to
# Needs a display for Wine (run it under xvfb-run). Exits 1 on a mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
exe=$root/build-winqt/tallyscope.exe
[ -x build/tallyscope ] && [ -x build/gen_results ] ||
  cmake --build build --target tallyscope gen_results >/dev/null
work=$root/build-winqt/compare
rm -rf "$work"
mkdir -p "$work"
cd "$work"

export WINEDEBUG=${WINEDEBUG:--all}
# The same fonts and locale on both sides, so that only the systems differ:
# without fontconfig, Qt on Windows takes the first family of its folder for
# a family it lacks, so the folder holds only the one Linux uses (DejaVu Sans).
mkdir fonts
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf fonts/
export WINEQT_QPA_FONTDIR="Z:${work//\//\\}\\fonts"
export LC_ALL=C.UTF-8 LANG=C.UTF-8
failures=0
# A date with its time, as each system's locale writes it here: "1 Jan 2024
# 09:00:00" (Qt, C locale) and "1/1/2024 9:00:00 AM" (Windows, en-US).
dates_out() {
  sed -E -e 's#[0-9]{1,2} [A-Z][a-z]{2} [0-9]{4}( [0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?)?#<date>#g' \
         -e 's#[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}( [0-9]{1,2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)? [AP]M)?#<date>#g'
}
fail() { echo "MISMATCH: $*"; failures=$((failures + 1)); }
# Wine says on stderr that it cannot read the root volume's label: kept aside.
win() { timeout 300 wine "$exe" "$@" 2>>wine-stderr.txt; }

# The demo as scripts/run.sh starts it (live rounds stamped up to now),
# stopped after a few rounds, and a long generated run.
"$root/build/gen_results" --live --seed-rounds 5 --interval-ms 200 --out demo.csv &
demo_writer=$!
sleep 1.5
kill "$demo_writer"
wait "$demo_writer" 2>/dev/null || true
"$root/build/gen_results" --rounds 3000 --seed 11 --out generated.csv
unicode=$'r\u00e9sultat \u2713 \u65e5\u672c \U0001F6F0.csv'
cp demo.csv "$unicode"

for file in demo.csv generated.csv "$unicode"; do
  for mode in --report --json; do
    "$root/build/tallyscope" "$mode" "$file" >linux.out
    win "$mode" "$file" >windows.raw
    tr -d '\r' <windows.raw >windows.out
    if cmp -s linux.out windows.out; then
      echo "same: $mode $file ($(wc -c <linux.out) bytes; Windows line ends: $(grep -c $'\r$' windows.raw || true) CRLF)"
    elif cmp -s <(dates_out <linux.out) <(dates_out <windows.out); then
      # Dates and times are written in the system's locale format: Qt's own
      # tables on Linux, the Windows settings there.
      echo "same but for dates in each system's locale format: $mode $file ($(diff linux.out windows.out | grep -c '^<') lines)"
    else
      fail "$mode $file"
      diff -u linux.out windows.out | head -20 || true
    fi
  done
done

# Images: same names and sizes, and alike within the text's rasterising.
"$root/build/tallyscope" --export linux-png generated.csv
win --export windows-png generated.csv
for png in linux-png/*.png; do
  name=$(basename "$png")
  other=windows-png/$name
  [ -f "$other" ] || { fail "--export made no $name"; continue; }
  size=$(/usr/bin/identify -format '%wx%h' "$png")
  wsize=$(/usr/bin/identify -format '%wx%h' "$other")
  [ "$size" = "$wsize" ] || { fail "$name is $wsize on Windows, $size on Linux"; continue; }
  pixels=$((${size%x*} * ${size#*x}))
  # Glyphs a pixel wider or narrower can move a whole plot by a column
  # (the map's frame follows its tick labels): the best of the image as it
  # is and shifted one column either way counts.
  differ=""
  for shift in +0+0 +1+0 -1+0; do
    d=$(/usr/bin/convert "$other" -roll "$shift" png:- | /usr/bin/compare -metric AE -fuzz 5% "$png" - null: 2>&1 || true)
    d=${d%% *}
    if [ -z "$differ" ] || [ "$d" -lt "$differ" ]; then differ=$d; fi
  done
  # Text is most of what differs; 6 % of the pixels leaves room for it and
  # none for a missing curve, axis or legend.
  if [ "$((differ * 100))" -le "$((pixels * 6))" ]; then
    echo "alike: $name $size, $differ of $pixels pixels differ"
  else
    fail "$name $size: $differ of $pixels pixels differ"
    /usr/bin/compare "$png" "$other" "diff-$name" 2>/dev/null || true
  fi
done

# Following: a Linux process appends a round every 300 ms while the Windows
# program follows for 6 s; then it prints the report of the file as it stands.
"$root/build/gen_results" --live --seed-rounds 2 --interval-ms 300 --out follow.csv &
writer=$!
for _ in $(seq 50); do [ -s follow.csv ] && break; sleep 0.1; done
win --follow follow.csv --for 6 >follow.raw || fail "--follow exited with $?"
kill "$writer"
wait "$writer" 2>/dev/null || true
tr -d '\r' <follow.raw >follow.out
loads=$(grep -c '^follow.csv loaded: ' follow.out || true)
if [ "$loads" -ge 3 ] && grep -q 'Rover' follow.out; then
  echo "follows: $loads loads in 6 s while another process appended, then the report"
else
  fail "--follow saw $loads loads"
  head -20 follow.out
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures mismatches between the Windows and Linux programs (files in $work)"
  exit 1
fi
echo "The Windows program matches the Linux one"
