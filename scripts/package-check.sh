#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a user
# meets it: exactly the files it should hold, its library dependencies, its
# menu entry, the program run from the unpacked package without a display,
# and its man page. Also checks the man-page generator on the text layouts
# that would break a page. Exits non-zero with the reason at the first fault.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh desktop-file-utils man-db

fail() {
  echo "package-check: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The generator, fed by stand-in programs. A line starting with "." or "'"
# would be taken for a roff request, a backslash for an escape; a failing
# or silent program must fail the build instead of shipping an empty page.
cat >"$scratch/usage.txt" <<'EOF'
Usage:
  tallyscope --odd PATH\TO  a backslash stays as it is
  tallyscope --next

                                   described on the lines below,
                                   .dot starts this line
'quote starts this note
.dot starts this note
EOF
printf '#!/bin/sh\ncat %q\n' "$scratch/usage.txt" >"$scratch/odd"
printf '#!/bin/sh\necho "Usage:"; exit 3\n' >"$scratch/failing"
printf '#!/bin/sh\n' >"$scratch/silent"
chmod +x "$scratch/odd" "$scratch/failing" "$scratch/silent"
sh packaging/make-manpage.sh "$scratch/odd" 0.0 "$scratch/odd.1.gz"
page=$(LC_ALL=C MANWIDTH=200 man --warnings -l "$scratch/odd.1.gz" 2>"$scratch/warnings")
[ ! -s "$scratch/warnings" ] || fail "the man-page generator made roff that warns: $(cat "$scratch/warnings")"
for want in 'tallyscope --odd PATH\TO' 'a backslash stays as it is' 'tallyscope --next' \
            'described on the lines below, .dot starts this line' \
            "'quote starts this note .dot starts this note"; do
  grep -qF -- "$want" <<<"$page" || fail "the man-page generator lost \"$want\"; the page reads:
$page"
done
for bad in failing silent; do
  if sh packaging/make-manpage.sh "$scratch/$bad" 0.0 "$scratch/$bad.1.gz" 2>/dev/null; then
    fail "the man-page generator accepted a $bad program"
  fi
  [ ! -e "$scratch/$bad.1.gz" ] || fail "the man-page generator left a page behind for a $bad program"
done

scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
deb=dist/tallyscope_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "$deb was not made (dist/ holds: $(ls dist))"
echo "$deb: $(stat -c %s "$deb") bytes"

echo "--- contents"
dpkg-deb -c "$deb" | tee "$scratch/contents"
# Only the program and what a desktop expects of it: no tests, benchmarks,
# generators or libraries.
files=$(awk '$1 !~ /^d/ { print $6 }' "$scratch/contents" | sort)
expected='./usr/bin/tallyscope
./usr/share/applications/tallyscope.desktop
./usr/share/doc/tallyscope/copyright
./usr/share/icons/hicolor/scalable/apps/tallyscope.svg
./usr/share/man/man1/tallyscope.1.gz'
[ "$files" = "$expected" ] || fail "the package holds other files than expected:
$(diff <(echo "$expected") <(echo "$files") || true)"
awk '$2 != "root/root" { exit 1 }' "$scratch/contents" || fail "a file in the package is not owned by root"
grep -q '^-rwxr-xr-x .* \./usr/bin/tallyscope$' "$scratch/contents" || fail "/usr/bin/tallyscope is not executable by all"

echo "--- control"
dpkg-deb -f "$deb" Package Version Architecture Depends Suggests
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "the package does not depend on $lib (Depends: $depends)"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"

echo "--- desktop entry"
desktop=$root/usr/share/applications/tallyscope.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
# What the entry names must be what the package installs.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "the desktop entry runs '$exec_line', which the package does not install"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the desktop entry's icon '$icon' is not in the package"
python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' \
  "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" || fail "the icon is not well-formed SVG"
echo "valid"

echo "--- the unpacked program, without a display"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/tallyscope" --help) ||
  fail "$root/usr/bin/tallyscope --help failed"
if ! grep -q '^Usage:' <<<"$help" || ! grep -q 'tallyscope --report FILE' <<<"$help"; then
  fail "tallyscope --help printed no usage text:
$help"
fi
head -3 <<<"$help"

echo "--- man page"
man_page=$root/usr/share/man/man1/tallyscope.1.gz
zcat "$man_page" >"$scratch/tallyscope.1" || fail "the man page is not gzip data"
grep -q '^\.SH NAME' "$scratch/tallyscope.1" || fail "the man page has no NAME section"
rendered=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$man_page" 2>"$scratch/warnings") || fail "man cannot show the man page"
[ ! -s "$scratch/warnings" ] || fail "the man page warns when shown: $(cat "$scratch/warnings")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS; do
  grep -q "^$section\$" <<<"$rendered" || fail "the man page has no $section section"
done
# Every option the program knows, as the page shows them.
while read -r option; do
  grep -qF -- "$option" <<<"$rendered" || fail "the man page does not show $option"
done < <(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u)
head -4 <<<"$rendered"
echo "package-check: $deb is fine"
