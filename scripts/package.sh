#!/usr/bin/env bash
# Builds the Debian package dist/tallyscope_VERSION_ARCH.deb from the release
# preset (build-release/). Only what the package holds is built: the program
# and its man page, not the release tree's tests and benchmarks. What goes
# into the package: cmake/packaging.cmake. Under CI (CI=true) every compiler
# warning is an error, as in scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) works out the package's library dependencies.
scripts/setup.sh dpkg-dev

options=()
[ "${CI:-}" = true ] && options+=(-DTALLY_WERROR=ON)
cmake --preset release "${options[@]}" >/dev/null
cmake --build --preset release -j"$(nproc)" --target tallyscope tallyscope_man

# cpack writes the package into the build tree, next to its own scratch
# folder; dist/ gets the package alone. An older version's package is
# removed from both, so exactly one is there afterwards.
rm -f build-release/tallyscope_*.deb dist/tallyscope_*.deb
(cd build-release && cpack -G DEB >/dev/null)
debs=(build-release/tallyscope_*.deb)
[ -f "${debs[0]}" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
mkdir -p dist
mv "${debs[0]}" dist/
echo "dist/${debs[0]#build-release/}"
