#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, but only
# what is missing, so a second run costs nothing. Packages named as arguments
# are installed too (scripts/test-windows.sh names its cross compiler and Wine).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
          libgtest-dev libgmock-dev clang libclang-rt-dev xvfb xauth
          fonts-dejavu-core nlohmann-json3-dev
          chromium
          python3-pandas)  # the load benchmark's baseline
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
