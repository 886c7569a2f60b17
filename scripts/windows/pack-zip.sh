#!/usr/bin/env bash
# Packs a Windows build tree into dist/:
#   tallyscope-VERSION-win64.zip          the program, ready where unpacked
#   tallyscope-VERSION-win64-relink.zip   its object files, to link it anew
#                                         against another Qt (the LGPL's offer)
# usage: pack-zip.sh BUILD-DIR QT-PREFIX
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:?usage: pack-zip.sh BUILD-DIR QT-PREFIX}
qt=${2:?usage: pack-zip.sh BUILD-DIR QT-PREFIX}
version=$(sed -n 's/^project(Tallyscope VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=tallyscope-$version-win64
stage=$build/pack/$name
rm -rf "$build/pack"
mkdir -p "$stage/licenses" dist

x86_64-w64-mingw32-strip -o "$stage/tallyscope.exe" "$build/tallyscope.exe"
# Self-contained: no MinGW runtime or Qt DLL may be asked for.
if x86_64-w64-mingw32-objdump -p "$stage/tallyscope.exe" | grep -iE 'DLL Name: (lib|Qt6)'; then
  echo "pack-zip.sh: tallyscope.exe needs a DLL that is not part of Windows (above)" >&2
  exit 1
fi

cp "$qt"/licenses/*GPL*.txt "$stage/licenses/"
cp "$qt/licenses/debian-copyright.txt" "$stage/licenses/Qt-copyright.txt"
cp "$qt/licenses/qt-build.txt" "$stage/licenses/Qt-build.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/MinGW-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/GCC-runtime.txt"
sed "s/@VERSION@/$version/g" scripts/windows/README-Windows.txt >"$stage/README.txt"

# The relink kit: the program's own objects and libraries, the link line,
# and how to use them.
kit=$build/pack/$name-relink
mkdir -p "$kit"
cp "$build"/viewer/libtallyviewer.a "$build"/libtallycore.a "$kit/"
find "$build/viewer/CMakeFiles/tallyscope.dir" \( -name '*.obj' -o -name '*.res' \) -exec cp {} "$kit/" \;
sed "s/@VERSION@/$version/g" scripts/windows/RELINK.txt >"$kit/RELINK.txt"
(cd "$build" && ninja -t commands tallyscope.exe | tail -1) >"$kit/link-line-as-built.txt"

for dir in "$name" "$name-relink"; do
  rm -f "dist/$dir.zip"
  (cd "$build/pack" && cmake -E tar cf "$OLDPWD/dist/$dir.zip" --format=zip "$dir")
done
ls -l "dist/$name.zip" "dist/$name-relink.zip"
