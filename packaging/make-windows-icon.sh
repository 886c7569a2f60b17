#!/usr/bin/env bash
# Remakes packaging/tallyscope.ico, the icon Explorer and the taskbar show
# for tallyscope.exe, from the one drawing every desktop uses
# (packaging/tallyscope.svg). ImageMagick's own SVG reader loses the dish,
# so librsvg draws each size and ImageMagick only packs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --viewer librsvg2-bin imagemagick
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for s in 256 64 48 32 16; do
  rsvg-convert -w "$s" -h "$s" packaging/tallyscope.svg -o "$work/$s.png"
  pngs+=("$work/$s.png")
done
convert "${pngs[@]}" packaging/tallyscope.ico
