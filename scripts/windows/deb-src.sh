#!/usr/bin/env bash
# Makes Debian's source packages reachable: adds a deb-src entry beside the
# deb entry of this release's main archive (same address, same keyring),
# unless apt already knows the source package named as argument.
set -euo pipefail
package=${1:?usage: deb-src.sh SOURCE-PACKAGE}
[ -n "$(apt-cache showsrc "$package" 2>/dev/null)" ] && exit 0

. /etc/os-release
target=/etc/apt/sources.list.d/tallyscope-deb-src.sources
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# deb822 stanzas first (Debian 12's default), then one-line entries.
entry=$(awk -v suite="$VERSION_CODENAME" '
  function flush() {
    if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && (" " comps " ") ~ / main /)
      { printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", uris, suite
        if (key != "") printf "Signed-By: %s\n", key
        found = 1; exit }
    types = uris = suites = comps = key = ""
  }
  /^[ \t]*$/ { flush(); next }
  /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
  /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
  /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
  /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
  /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); key = $0 }
  END { if (!found) flush() }
' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
if [ -z "$entry" ]; then
  line=$(grep -hE "^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+$VERSION_CODENAME[[:space:]].*\bmain\b" \
           /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -1 || true)
  [ -n "$line" ] || { echo "deb-src.sh: no deb entry for $VERSION_CODENAME main found" >&2; exit 1; }
  target=/etc/apt/sources.list.d/tallyscope-deb-src.list
  entry="deb-src${line#deb}"
fi
echo "Adding $target for Debian's source packages"
printf '%s\n' "$entry" | $sudo_cmd tee "$target" >/dev/null
$sudo_cmd apt-get update -qq
