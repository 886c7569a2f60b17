#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, but only
# what is missing, so a second run costs nothing. `--viewer` installs only
# what building and running the viewer and the demo generator need (the
# README's run command); the tests add the rest. Packages named as arguments
# are installed too (scripts/test-windows.sh names its cross compiler and Wine).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
          fonts-dejavu-core nlohmann-json3-dev)
if [ "${1:-}" = "--viewer" ]; then
  shift
else
  packages+=(libgtest-dev libgmock-dev clang libclang-rt-dev xvfb xauth
             chromium
             ccache  # a second run of the tests recompiles only what changed
             python3-pandas)  # the load benchmark's baseline
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
