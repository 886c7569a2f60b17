#!/usr/bin/env bash
# Prints the folder of a static Qt 6 for 64-bit Windows (MinGW-w64), built
# from Debian's qt6-base source package of the same version as the build
# machine's Qt (whose tools, moc and rcc among them, the cross build uses).
#
# The build costs about half an hour on two cores, so its install is kept in
# the cache folder, keyed by the Qt version, the MinGW compiler's version and
# a hash of the configure line and toolchain file; a tar.zst of it beside
# lets another machine start from it (unpacked at the same path: the install
# records where its toolchain file was). Progress goes to stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cache=${TALLY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tallyscope}
mkdir -p "$cache"

# Only what the viewer uses: Core, Gui and Widgets with the windows,
# offscreen and minimal platform plugins, PNG, and bundled zlib, libpng,
# PCRE, FreeType and HarfBuzz, all static. Tablet events need wintab, which
# the Debian tarball leaves out; Direct2D stays, as the DirectWrite font
# database the windows plugin links lives under it.
configure_args=(-qt-host-path /usr -xplatform win32-g++ -release -static -static-runtime
  -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-zstd
  -qt-zlib -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz -no-libjpeg
  -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-printsupport
  -no-feature-concurrent -no-feature-xml -no-feature-vulkan -no-feature-tabletevent
  -feature-direct2d -no-feature-direct2d1_1
  -no-feature-androiddeployqt -no-feature-windeployqt)
toolchain=$root/cmake/mingw-w64-compilers.cmake

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
hash=$( { printf '%s\n' "${configure_args[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
key="qt-$qt_version-win64-gcc$(x86_64-w64-mingw32-g++-posix -dumpfullversion)-$gcc_version-$hash"
key=${key//[^A-Za-z0-9._+-]/_}
prefix=$cache/$key
archive=$cache/$key.tar.zst
done_mark=$prefix/.complete

exec 9>"$cache/qt.lock"
flock 9  # one build at a time; a second caller waits and then finds it done

if [ ! -e "$done_mark" ] && [ -e "$archive" ]; then
  echo "Unpacking the cached Qt for Windows: $archive" >&2
  rm -rf "$prefix"
  tar -C "$cache" --zstd -xf "$archive"
fi
if [ -e "$done_mark" ]; then
  echo "$prefix"
  exit 0
fi

start=$(date +%s)
work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/build" "$prefix"
# Its messages go with the others to stderr: stdout names the folder alone.
"$here/deb-src.sh" qt6-base >&2
echo "Fetching Debian's qt6-base $qt_version sources" >&2
(cd "$work" && apt-get source -qq "qt6-base=$qt_version" >/dev/null 2>"$work/source.log") || {
  cat "$work/source.log" >&2; exit 1; }
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)

# The toolchain file goes inside the install, since Qt's own toolchain file
# for programs loads it from the path it had when Qt was configured.
cp "$toolchain" "$prefix/mingw-w64-compilers.cmake"
echo "Configuring Qt for Windows (log: $work/configure.log)" >&2
(cd "$work/build" && nice -n 10 "$src/configure" -prefix "$prefix" "${configure_args[@]}" -- -G Ninja \
   -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-compilers.cmake" \
   -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work/configure.log" 2>&1 || {
  tail -40 "$work/configure.log" >&2; exit 1; }
configured=$(date +%s)
echo "Building Qt for Windows, niced (log: $work/build.log)" >&2
nice -n 10 cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 || {
  grep -B2 -A20 -m3 'FAILED:' "$work/build.log" >&2 || tail -40 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -20 "$work/install.log" >&2; exit 1; }

# What a copy of the program needs to say about the Qt inside it.
mkdir -p "$prefix/licenses"
cp "$src"/LICENSES/*.txt "$prefix/licenses/"
cp "$src/debian/copyright" "$prefix/licenses/debian-copyright.txt"
{ echo "Debian source package: qt6-base $qt_version (with Debian's patches)"
  echo "Configured: configure -prefix <prefix> ${configure_args[*]}"
  echo "  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE=mingw-w64-compilers.cmake"
} >"$prefix/licenses/qt-build.txt"
built=$(date +%s)
echo "Qt for Windows built: configure $((configured - start)) s, build and install $((built - configured)) s" >&2
echo "$((built - start))" >"$prefix/build-seconds"
touch "$done_mark"

tar -C "$cache" -I 'zstd -T0 -12' -cf "$archive.part" "$key" && mv "$archive.part" "$archive"
rm -rf "$work"
echo "$prefix"
